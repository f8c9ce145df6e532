// The irreversible path, quantisation and rate control, judged by what the independent decoder makes of
// our files, against the source.
#include <gtest/gtest.h>

#include "jpeg2000/codec_support.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

// Samples that use fewer bits than their type are measured against their own range: 10 bits give
// 1023. Taking 65535 for them would raise the PSNR by about 36 dB. A bitsUsed of 0 stands for the
// full range of the type.
double PeakOf(const Samples& samples, uint32_t bitsUsed) {
  if (bitsUsed) return (1 << bitsUsed) - 1;
  return JP2FormatBytesPerSample(samples.format) == 1 ? 255 : 65535;
}

TEST(IrreversibleEncoding, FineStepAndNoStepStayCloseToTheSource) {
  struct Case {
    const char* name;
    Samples samples;
    float step;
    int32_t tolerance;
  };
  // A step of 1/256 leaves errors far below half a grey level, so rounding restores the 8-bit
  // samples exactly and the tolerance is 0.
  const Case cases[] = {
      {"grey8, step 1/256", TexturedSamples(JP2FormatGrey8, 120, 90), 1.0f / 256, 0},
      {"grey16, no step", TexturedSamples(JP2FormatGrey16, 100, 80), 0, 10},
      {"rgb16, no step", TexturedSamples(JP2FormatRGB16, 90, 70), 0, 10},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    EncodeIrreversibleFile(c.samples, dir / "x.jp2", c.step);
    const Samples decoded = PeerDecode(dir / "x.jp2", c.samples.format, c.samples.width, c.samples.height);
    EXPECT_LE(LargestDifference(decoded, c.samples), c.tolerance) << c.name;
  }
}

// The packet bytes of a file of ours: the tile-part less its SOT, SOD and the final EOC.
uint64_t PacketBytes(const std::string& file) { return TileData(file).size() - 4; }

TEST(RateControl, MeetsItsTargetAsWellAsThePeer) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t bitsUsed;
  };
  const Case images[] = {{"grey8", JP2FormatGrey8, 0}, {"10 bits in 16", JP2FormatGrey16, 10}};
  for (const Case& image : images) {
    const Samples source = TexturedSamples(image.format, 512, 512, image.bitsUsed);
    const double peak = PeakOf(source, image.bitsUsed);
    const TempDir dir;
    // The input is written once per image; ours.jp2 and peer.jp2 are overwritten for each ratio
    // and filter.
    WritePnm(source, dir / "in.pgm");
    for (const int ratio : {4, 20, 50}) {
      for (const uint8_t reversible : {1, 0}) {
        const std::string label =
            std::string(image.name) + " ratio " + std::to_string(ratio) + (reversible ? " 5/3" : " 9/7");
        JP2EncodeParams params;
        params.reversible = reversible;
        params.compressionRatio = ratio;
        EncodeFile(source, dir / "ours.jp2", params);
        // The target counts the bytes that the samples occupy in memory, so 10 bits in 16 count as
        // two bytes: 512 x 2 x 512 / 20 gives 26214, against 13107 for grey8.
        const double target = std::floor(double(JP2FormatRowStride(source.format, 512)) * 512 / ratio);
        const uint64_t bytes = PacketBytes(ReadFile(dir / "ours.jp2"));
        EXPECT_LE(bytes, target) << label;
        // The upper bound alone would accept a file that wastes most of its budget. For grey8 at
        // ratio 20 at least 11797 of the 13107 bytes have to be used.
        EXPECT_GE(bytes, 0.9 * target) << label;
        const double ours = Psnr(PeerDecode(dir / "ours.jp2", source.format, 512, 512), source, peak);

        // The peer gets the same source, ratio and choice of filter, where -I selects the
        // irreversible one. Both files go through the same decoder, so the difference in PSNR
        // reflects the encoders.
        const CommandResult peer =
            RunCommand("opj_compress -i '" + dir / "in.pgm" + "' -o '" + dir / "peer.jp2" + "' -r " +
                       std::to_string(ratio) + (reversible ? "" : " -I") + " 2>&1");
        ASSERT_EQ(peer.exitCode, 0) << peer.output;
        const double theirs = Psnr(PeerDecode(dir / "peer.jp2", source.format, 512, 512), source, peak);
        EXPECT_GE(ours, theirs - 1.0) << label;
      }
    }
  }
}

TEST(RateControl, FlatImageAtRatio2IsExactAndBlackNeverWraps) {
  const TempDir dir;
  JP2EncodeParams params;
  params.compressionRatio = 2;
  // A flat image codes to far less than the 2048 bytes that ratio 2 allows, so rate control has
  // nothing to cut and the result has to be exact.
  const Samples flat = FlatSamples(JP2FormatGrey8, 64, 64, 200);
  EncodeFile(flat, dir / "flat.jp2", params);
  EXPECT_TRUE(PeerDecode(dir / "flat.jp2", flat.format, 64, 64).values == flat.values);

  Samples black = FlatSamples(JP2FormatGrey16, 96, 96, 0);
  for (uint32_t y = 30; y < 60; ++y) {
    for (uint32_t x = 20; x < 70; ++x) black.at(0, x, y) = 60000;
  }
  // The parameters are reused from the flat image, so both the filter and the ratio are replaced
  // here.
  params.reversible = 0;
  params.compressionRatio = 50;
  EncodeFile(black, dir / "black.jp2", params);
  const Samples decoded = PeerDecode(dir / "black.jp2", black.format, 96, 96);
  // Both corners lie at least 20 samples away from the bright rectangle. Slight ringing may lift
  // them a little, but a negative value that wrapped would read near 65535.
  EXPECT_LT(decoded.at(0, 0, 0), 1000);
  EXPECT_LT(decoded.at(0, 95, 95), 1000);
}

TEST(RateControl, TinyTargetGivesAValidFileOfEmptyBlocks) {
  const TempDir dir;
  JP2EncodeParams params;
  // The 64 x 48 x 3 = 9216 bytes of samples divided by a million leave less than one byte for the
  // packets, so no coding pass fits.
  params.compressionRatio = 1e6;
  const Samples samples = TexturedSamples(JP2FormatRGB8, 64, 48);
  EncodeFile(samples, dir / "x.jp2", params);
  const Samples decoded = PeerDecode(dir / "x.jp2", samples.format, 64, 48);
  // With no coefficients coded, the transforms yield 0 throughout, and the level shift of 8-bit
  // samples adds 128, giving mid-grey in all three components.
  for (int32_t value : decoded.values) ASSERT_EQ(value, 128);
}

}  // namespace
}  // namespace qz::test
