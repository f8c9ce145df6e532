// Our lossless files against the independent encoders and decoder.
#include <gtest/gtest.h>

#include "jpeg2000/codec_support.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

struct ImageCase {
  const char* name;
  Samples samples;
};

std::vector<ImageCase> PeerComparableImages() {
  return {
      {"grey8 noise", NoiseSamples(JP2FormatGrey8, 67, 45)},
      {"grey8 flat", FlatSamples(JP2FormatGrey8, 32, 32, 200)},
      {"grey16 noise", NoiseSamples(JP2FormatGrey16, 40, 33, 2)},
      {"grey16 textured", TexturedSamples(JP2FormatGrey16, 130, 70)},
      {"rgb8 noise", NoiseSamples(JP2FormatRGB8, 33, 50, 3)},
      {"rgb8 textured", TexturedSamples(JP2FormatRGB8, 150, 97)},
      {"rgb16 noise", NoiseSamples(JP2FormatRGB16, 35, 36, 4)},
  };
}

TEST(LosslessEncoding, TileDataEqualsThePeers) {
  for (const auto& [name, samples] : PeerComparableImages()) {
    const TempDir dir;
    const std::string pnm = dir / (samples.components() == 3 ? "in.ppm" : "in.pgm");
    WritePnm(samples, pnm);
    EncodeFile(samples, dir / "ours.jp2");
    const std::string ours = TileData(ReadFile(dir / "ours.jp2"));
    ASSERT_FALSE(ours.empty()) << name;
    for (const std::string program : {"opj_compress", "grk_compress"}) {
      const CommandResult result =
          RunCommand(program + " -i '" + pnm + "' -o '" + dir / "peer.jp2" + "' 2>&1");
      ASSERT_EQ(result.exitCode, 0) << program << ": " << result.output;
      EXPECT_TRUE(ours == TileData(ReadFile(dir / "peer.jp2"))) << name << " against " << program;
    }
  }
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

using namespace jp2;

TEST(LosslessEncoding, PeerDecodesEveryTypeAndSizeExactly) {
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
      {"blue square on green", BlueSquareOnGreen(), 1},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    JP2EncodeParams params;
    params.maxLevels = c.maxLevels;
    EncodeFile(c.samples, dir / "ours.jp2", params);
    const Samples decoded = PeerDecode(dir / "ours.jp2", c.samples.format, c.samples.width, c.samples.height);
    EXPECT_TRUE(decoded.values == c.samples.values) << c.name;
  }
}

TEST(LosslessEncoding, PaletteImageCarriesItsIndicesAndColours) {
  const TempDir dir;
  const Samples indices = NoiseSamples(JP2FormatGrey8, 24, 18);
  std::vector<JP2PaletteEntry> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  EncodeFile(indices, dir / "ours.jp2", {}, palette);
  // The peer applies the palette: three planes of colours.
  const Samples colours = PeerDecode(dir / "ours.jp2", JP2FormatRGB8, 24, 18);
  for (uint32_t y = 0; y < 18; ++y) {
    for (uint32_t x = 0; x < 24; ++x) {
      const JP2PaletteEntry& entry = palette[indices.at(0, x, y)];
      ASSERT_EQ(colours.at(0, x, y), entry.red);
      ASSERT_EQ(colours.at(1, x, y), entry.green);
      ASSERT_EQ(colours.at(2, x, y), entry.blue);
    }
  }
}

}  // namespace
}  // namespace qz::test
