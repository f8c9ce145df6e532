/*
 * Checks the tables that turn a raw Bayer sample into a colour byte, and the decoder that reads
 * through them. Tables are built with Gen_CalculateBayerColorLUT and first looked at entry by
 * entry, along with the gains, pointers and depths that it refuses. They then go into
 * Gen_BayerColorDecode, whose pixels must equal those of Gen_BayerColorDecode2 with unit gains.
 * The instruction set mask is state outside the tests: the comparison sets it to 0 and puts all
 * its bits back at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "qzocore/qzocore.h"

namespace qz {
namespace {

struct Tables {
  // Depths above 8 get one entry per 16-bit value, the others one per byte. green and blue take
  // their size from red, which works because members are initialized in the order of their
  // declaration, so red has to stay first.
  explicit Tables(uint32_t bitDepth) : red(bitDepth > 8 ? 65536 : 256), green(red.size()), blue(red.size()) {}
  std::vector<uint32_t> red, green, blue;
};

TEST(BayerColorLUT, ScalesTheBitDepthToEightBitsInEachChannelsByte) {
  struct Case {
    uint32_t bitDepth;
    double gain;
    uint32_t sample;
    uint32_t value;
  };
  // The values follow sample x gain x 2^(8 - depth), truncated and held at 255, with depth 0
  // acting as 8. At 12 bits 1000 / 16 = 62.5 gives 62; at 4 bits 15 x 16 = 240, while 16 x 16 =
  // 256 becomes 255; 63 x 3.999 = 251.9 gives 251.
  const Case cases[] = {
      {8, 1.0, 200, 200},   {0, 1.0, 77, 77},    {12, 1.0, 4095, 255}, {12, 1.0, 1000, 62},
      {12, 1.0, 4096, 255}, {4, 1.0, 15, 240},   {4, 1.0, 16, 255},    {8, 3.999, 255, 255},
      {8, 3.999, 64, 255},  {8, 3.999, 63, 251}, {8, 0.0, 255, 0},     {16, 1.0, 65535, 255},
  };
  for (const Case& c : cases) {
    Tables t(c.bitDepth);
    ASSERT_EQ(Gen_CalculateBayerColorLUT(c.gain, c.gain, c.gain, t.red.data(), t.green.data(), t.blue.data(),
                                         c.bitDepth),
              QZ_OK);
    EXPECT_EQ(t.red[c.sample], c.value << 16) << c.bitDepth << " " << c.sample;
    EXPECT_EQ(t.green[c.sample], c.value << 8) << c.bitDepth << " " << c.sample;
    EXPECT_EQ(t.blue[c.sample], c.value) << c.bitDepth << " " << c.sample;
  }
}

TEST(BayerColorLUT, ChecksGainsBeforeTables) {
  Tables t(8);
  // Two bad arguments at once show the order of the checks: the gain of 4.0 is reported although
  // green's table is null.
  EXPECT_EQ(Gen_CalculateBayerColorLUT(4.0, 1, 1, t.red.data(), nullptr, t.blue.data(), 8),
            QZ_ERROR_RED_GAIN_OUT_OF_RANGE);
  EXPECT_EQ(Gen_CalculateBayerColorLUT(1, -0.1, 5, t.red.data(), t.green.data(), t.blue.data(), 8),
            QZ_ERROR_GREEN_GAIN_OUT_OF_RANGE);
  EXPECT_EQ(Gen_CalculateBayerColorLUT(1, 1, std::numeric_limits<double>::quiet_NaN(), t.red.data(),
                                       t.green.data(), t.blue.data(), 8),
            QZ_ERROR_BLUE_GAIN_OUT_OF_RANGE);
  EXPECT_EQ(Gen_CalculateBayerColorLUT(1, 1, 1, t.red.data(), nullptr, t.blue.data(), 8),
            QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(Gen_CalculateBayerColorLUT(1, 1, 1, t.red.data(), t.green.data(), t.blue.data(), 17),
            QZ_ERROR_UNSUPPORTED_BIT_DEPTH);
}

TEST(BayerColorDecode, WithUnitTablesEqualsTheScalarBilinearDecode) {
  GetNumCores();
  SetInstructionSetMask(0);
  std::mt19937 random(11);
  for (uint32_t bitDepth : {8U, 16U}) {
    Tables t(bitDepth);
    // Built for depth 8 in both rounds; the 16-bit round then replaces all 65536 entries below.
    ASSERT_EQ(Gen_CalculateBayerColorLUT(1, 1, 1, t.red.data(), t.green.data(), t.blue.data(), 8), QZ_OK);
    if (bitDepth > 8) {
      // Tables of 65536 entries that keep each value, for a comparison with the 8-bit result.
      for (uint32_t n = 0; n < 65536; ++n)
        t.red[n] = (n & 0xFF) << 16, t.green[n] = (n & 0xFF) << 8, t.blue[n] = n & 0xFF;
    }
    for (uint32_t width : {2U, 3U, 6U, 33U}) {
      for (uint32_t height : {2U, 3U, 9U}) {
        for (uint32_t pattern = 0; pattern < 4; ++pattern) {
          std::vector<uint8_t> samples(size_t{width} * height);
          for (uint8_t& s : samples) s = static_cast<uint8_t>(random());
          std::vector<uint16_t> words(samples.begin(), samples.end());
          std::vector<uint32_t> byTables(size_t{width} * height), decoded(byTables.size());
          const void* source = bitDepth > 8 ? static_cast<const void*>(words.data()) : samples.data();
          ASSERT_EQ(Gen_BayerColorDecode(byTables.data(), source, height, width, width, width, t.red.data(),
                                         t.green.data(), t.blue.data(), pattern, bitDepth),
                    QZ_OK);
          // The reference reads the bytes in both rounds, because words holds the same values,
          // only widened.
          ASSERT_EQ(Gen_BayerColorDecode2(decoded.data(), samples.data(), height, width, width, width,
                                          pattern, 8, 0, 1, QZ_IMAGE_RGB32, 1, 1, 1),
                    QZ_OK);
          EXPECT_EQ(byTables, decoded) << width << " x " << height << " pattern " << pattern;
        }
      }
    }
  }
  SetInstructionSetMask(0xFFFFFFFF);
}

TEST(BayerColorDecode, RefusesWhatHasNoNeighbours) {
  Tables t(8);
  uint8_t source[16] = {};
  uint32_t destination[16] = {};
  // Both line widths are fixed at 4, so a width of 5 does not fit a line and is refused, as a
  // single row or column is.
  auto decode = [&](uint32_t height, uint32_t width, uint32_t pattern, uint32_t bitDepth,
                    const uint32_t* green) {
    return Gen_BayerColorDecode(destination, source, height, width, 4, 4, t.red.data(), green, t.blue.data(),
                                pattern, bitDepth);
  };
  EXPECT_EQ(decode(4, 4, 0, 8, nullptr), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(decode(0, 4, 0, 8, t.green.data()), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(decode(1, 4, 0, 8, t.green.data()), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(decode(4, 1, 0, 8, t.green.data()), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(decode(4, 5, 0, 8, t.green.data()), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(decode(4, 4, 4, 8, t.green.data()), QZ_ERROR_UNSUPPORTED_BAYER_PATTERN);
  EXPECT_EQ(decode(4, 4, 3, 17, t.green.data()), QZ_ERROR_UNSUPPORTED_BIT_DEPTH);
}

}  // namespace
}  // namespace qz
