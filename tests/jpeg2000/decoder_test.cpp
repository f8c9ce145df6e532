// Our decoder on our own files.
#include <gtest/gtest.h>

#include "jpeg2000/codec_support.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

// Each case is written and read back in a temporary directory of its own, with the case's own
// limit on decomposition levels. Lossless coding leaves no tolerance, so a single differing sample
// fails the case.
TEST(Decoding, OurLosslessFilesReadBackExactly) {
  for (const LosslessCase& c : LosslessCases()) {
    const TempDir dir;
    JP2EncodeParams params;
    params.maxLevels = c.maxLevels;
    EncodeFile(c.samples, dir / "ours.jp2", params);
    const Samples decoded = OurDecode(dir / "ours.jp2");
    // Equal values could still come back under another format, signed instead of unsigned for
    // example, so the format is compared on its own.
    EXPECT_EQ(decoded.format, c.samples.format) << c.name;
    // EXPECT_TRUE on the comparison keeps a mismatch from printing the sample vectors.
    EXPECT_TRUE(decoded.values == c.samples.values) << c.name;
  }
}

TEST(Decoding, IrreversibleFilesStayCloseToTheSource) {
  const struct {
    const char* name;
    Samples samples;
    float step;
    // Largest accepted difference of a single sample, in sample units; 20 on a 16-bit scale is
    // about 0.03 percent of the range.
    int32_t tolerance;
  } cases[] = {
      {"grey8, step 1/256", TexturedSamples(JP2FormatGrey8, 64, 48), 1.0f / 256, 1},
      {"grey16, no step", TexturedSamples(JP2FormatGrey16, 64, 48), 0, 20},
      {"rgb16, no step", TexturedSamples(JP2FormatRGB16, 40, 37), 0, 20},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    EncodeIrreversibleFile(c.samples, dir / "x.jp2", c.step);
    EXPECT_LE(LargestDifference(OurDecode(dir / "x.jp2"), c.samples), c.tolerance) << c.name;
  }
}

TEST(Decoding, RateControlledFilesReadAboutAsWellAsInThePeer) {
  for (const uint8_t reversible : {1, 0}) {
    const TempDir dir;
    const Samples source = TexturedSamples(JP2FormatGrey8, 256, 256);
    JP2EncodeParams params;
    params.reversible = reversible;
    params.compressionRatio = 20;
    EncodeFile(source, dir / "x.jp2", params);
    // Both decoders read the same file, so the gap between the two figures comes from decoding
    // alone.
    const double ours = Psnr(OurDecode(dir / "x.jp2"), source, 255);
    const double peer = Psnr(PeerDecode(dir / "x.jp2", JP2FormatGrey8, 256, 256), source, 255);
    // The peer reconstructs in the middle of what the bits leave open; we truncate.
    EXPECT_GT(ours, peer - 1.5) << int(reversible);
    // The relative check would still pass if the encoder spoiled the file for both decoders; this
    // floor catches that.
    EXPECT_GT(ours, 30) << int(reversible);
  }
}

TEST(Decoding, SixteenBitRingingIsClampedNotWrapped) {
  Samples source = FlatSamples(JP2FormatGrey16, 128, 128, 0);
  for (uint32_t y = 40; y < 80; ++y) {
    for (uint32_t x = 30; x < 90; ++x) source.at(0, x, y) = 65535;
  }
  const TempDir dir;
  JP2EncodeParams params;
  params.reversible = 0;
  params.compressionRatio = 50;
  EncodeFile(source, dir / "x.jp2", params);
  const Samples decoded = OurDecode(dir / "x.jp2");
  size_t wrapped = 0;
  // Undershoot beside the bright rectangle goes below 0. Stored in 16 bits without clamping, -5
  // would become 65531, so a black source sample that reads above 32768 counts as wrapped, while
  // ordinary ringing above 0 stays far below that.
  for (size_t i = 0; i < decoded.values.size(); ++i)
    wrapped += source.values[i] == 0 && decoded.values[i] > 32768;
  EXPECT_EQ(wrapped, 0u);
}

}  // namespace
}  // namespace qz::test
