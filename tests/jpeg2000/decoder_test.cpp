// Our decoder on our own files.
#include <gtest/gtest.h>

#include "jpeg2000/codec_support.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

TEST(Decoding, OurLosslessFilesReadBackExactly) {
  struct Case {
    const char* name;
    Samples samples;
    uint32_t maxLevels = 5;
  };
  const std::vector<Case> cases = {
      {"grey8", NoiseSamples(JP2FormatGrey8, 37, 29)},
      {"rgb8", TexturedSamples(JP2FormatRGB8, 45, 38)},
      {"grey16 signed", NoiseSamples(JP2FormatGrey16Signed, 31, 30, 5)},
      {"rgb16", NoiseSamples(JP2FormatRGB16, 20, 21, 6)},
      {"grey16", TexturedSamples(JP2FormatGrey16, 50, 41)},
      {"no levels", NoiseSamples(JP2FormatGrey8, 70, 66), 0},
      {"1 x 1", NoiseSamples(JP2FormatRGB8, 1, 1)},
      {"1 x 40", NoiseSamples(JP2FormatGrey8, 1, 40)},
      {"40 x 1", NoiseSamples(JP2FormatGrey16, 40, 1)},
      {"20 x 3", NoiseSamples(JP2FormatRGB8, 20, 3)},
      {"33000 x 4", NoiseSamples(JP2FormatGrey8, 33000, 4)},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    JP2EncodeParams params;
    params.maxLevels = c.maxLevels;
    EncodeFile(c.samples, dir / "ours.jp2", params);
    const Samples decoded = OurDecode(dir / "ours.jp2");
    EXPECT_EQ(decoded.format, c.samples.format) << c.name;
    EXPECT_TRUE(decoded.values == c.samples.values) << c.name;
  }
}

}  // namespace
}  // namespace qz::test
