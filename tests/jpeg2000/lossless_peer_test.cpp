// Our lossless files against the independent encoders and decoder.
#include <gtest/gtest.h>

#include "jpeg2000/codec_support.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

// The test below unpacks this by position as name and samples, so the order of the members
// matters.
struct ImageCase {
  const char* name;
  Samples samples;
};

// These are unsigned grey and RGB images, the kinds that a PGM or PPM file can carry to the peers'
// command lines.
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
    // Tile data is compared instead of whole files, since boxes and header segments may differ
    // between encoders that code the samples identically.
    const std::string ours = TileData(ReadFile(dir / "ours.jp2"));
    // Two empty strings would compare equal, so a file without tile data has to fail here.
    ASSERT_FALSE(ours.empty()) << name;
    for (const std::string program : {"opj_compress", "grk_compress"}) {
      const CommandResult result =
          RunCommand(program + " -i '" + pnm + "' -o '" + dir / "peer.jp2" + "' 2>&1");
      ASSERT_EQ(result.exitCode, 0) << program << ": " << result.output;
      EXPECT_TRUE(ours == TileData(ReadFile(dir / "peer.jp2"))) << name << " against " << program;
    }
  }
}

// Reading the same cases with an independent decoder exposes an error that our encoder and decoder
// share and that would cancel out in a round trip.
TEST(LosslessEncoding, PeerDecodesEveryTypeAndSizeExactly) {
  for (const LosslessCase& c : LosslessCases()) {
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
  const std::vector<JP2PaletteEntry> palette = RampPalette();
  EncodeFile(indices, dir / "ours.jp2", {}, palette);
  // The peer applies the palette: three planes of colours.
  const Samples colours = PeerDecode(dir / "ours.jp2", JP2FormatRGB8, 24, 18);
  for (uint32_t y = 0; y < 18; ++y) {
    for (uint32_t x = 0; x < 24; ++x) {
      // The index comes from the source, not from the file, so a wrong index and a wrong palette
      // entry both show up as a wrong colour. The palette needs an entry for every index that
      // occurs, as the access is unchecked.
      const JP2PaletteEntry& entry = palette[indices.at(0, x, y)];
      // ASSERT stops at the first wrong colour; a broken palette could otherwise report up to 24 x
      // 18 x 3 = 1296 failures.
      ASSERT_EQ(colours.at(0, x, y), entry.red);
      ASSERT_EQ(colours.at(1, x, y), entry.green);
      ASSERT_EQ(colours.at(2, x, y), entry.blue);
    }
  }
}

}  // namespace
}  // namespace qz::test
