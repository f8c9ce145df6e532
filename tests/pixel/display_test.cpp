/*
 * Checks how 16-bit, float, complex and colour pixels become 8-bit display data. The Map16To8
 * tests write into a buffer of their own, mostly through Mapped, with a mapping built by Record.
 * The later tests call functions that return a pointer to a display buffer, whose row length comes
 * from GetDisplayBufferLineBytes; DisplayBytes copies the useful part out before another call can
 * overwrite it. Expected bytes come from integer quotients, shifts or RangeByte, which follows the
 * float arithmetic of a given range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pixel/every_target.h"
#include "qzocore/qzocore.h"

namespace qz {
namespace {

// One row of 16-bit values, mapped with `mapping`.
std::vector<uint8_t> Mapped(const std::vector<uint16_t>& values, const DisplayMapping* mapping,
                            bool isSigned = false, int32_t* status = nullptr) {
  // The fill value 0xAB shows whether the call wrote anything: tests of refused mappings expect to
  // find it unchanged.
  std::vector<uint8_t> out(values.size(), 0xAB);
  const auto columns = static_cast<int32_t>(values.size());
  const int32_t result = Map16To8(values.data(), out.data(), columns, 1, columns, columns, isSigned, mapping);
  if (status) *status = result;
  return out;
}

std::vector<uint16_t> EveryValue() {
  std::vector<uint16_t> values(65536);
  for (int v = 0; v < 65536; ++v) values[v] = static_cast<uint16_t>(v);
  return values;
}

// Keeps the bit patterns of signed values in unsigned words, as Map16To8 takes one pointer type
// and learns the signedness from a flag.
std::vector<uint16_t> Signed(std::initializer_list<int16_t> values) {
  std::vector<uint16_t> bits;
  for (const int16_t v : values) bits.push_back(static_cast<uint16_t>(v));
  return bits;
}

DisplayMapping Record(int32_t method, int32_t minimum = 0, int32_t maximum = 0, int32_t shift = 0,
                      DisplaySampleCache* cache = nullptr) {
  // The leading 6 is fieldCount, which covers the whole record including the cache pointer; a test
  // below lowers it to 5 to make the record incomplete.
  return {6, method, minimum, maximum, shift, cache};
}

// The mapping of a given range, from its own formula.
uint8_t RangeByte(int32_t v, int32_t low, int32_t high) {
  // Limits in reverse order mean the same range. If both are equal, one of the two returns below
  // is always taken, so the division by a range of 0 is never reached.
  if (low > high) std::swap(low, high);
  const int32_t range = high - low;
  if (v < low) return 0;
  if (v >= low + range) return 255;
  // The factor is rounded to float before the multiplication and the product is cut off. Rewriting
  // this as integer arithmetic could change single bytes and break the exact comparison. For 100
  // to 300, the value 200 gives 100 * 1.275 = 127.5, so 127.
  return static_cast<uint8_t>(static_cast<float>(v - low) * static_cast<float>(255.0 / range));
}

TEST(Map16To8, FullDynamicSpreadsTheBlocksOwnRange) {
  // A block with a single value has no range to spread and maps to 0.
  EXPECT_EQ(Mapped({700, 700, 700}, nullptr), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(Mapped({100, 200, 300}, nullptr), (std::vector<uint8_t>{0, 127, 255}));
  const DisplayMapping full = Record(QZ_DISPLAY_FULL_DYNAMIC);
  EXPECT_EQ(Mapped(Signed({-100, 0, 100}), &full, true), (std::vector<uint8_t>{0, 127, 255}));
  // Every value of a row long enough for whole vectors.
  std::vector<uint16_t> values = EveryValue();
  // One more value makes the length 65537, so an odd element is left over after any whole vectors.
  values.push_back(3);
  test::ForEveryTarget([&] {
    const std::vector<uint8_t> out = Mapped(values, nullptr);
    for (size_t v = 0; v < values.size(); ++v) ASSERT_EQ(out[v], values[v] * 255 / 65535) << v;
    const std::vector<uint8_t> signedOut = Mapped(values, nullptr, true);
    for (size_t v = 0; v < values.size(); ++v) {
      ASSERT_EQ(signedOut[v], (int16_t(values[v]) + 32768) * 255 / 65535) << v;
    }
    // Every span: the values 0 to span map to their own quotients.
    for (int32_t span = 1; span < 65536; span += span < 600 ? 1 : 97) {
      std::vector<uint16_t> ramp(span + 1);
      for (int32_t v = 0; v <= span; ++v) ramp[v] = static_cast<uint16_t>(v);
      const std::vector<uint8_t> mapped = Mapped(ramp, nullptr);
      for (int32_t v = 0; v <= span; ++v) ASSERT_EQ(mapped[v], v * 255 / span) << span << ": " << v;
    }
  });
}

TEST(Map16To8, ShiftCapsAndDropsNegativeValues) {
  const DisplayMapping byFour = Record(QZ_DISPLAY_SHIFT, 0, 0, 4);
  // The shift cuts off and does not round: 4079 >> 4 is 254, while adding half a step first would
  // give 255. Results above 255 are capped, as with 40000 >> 4 = 2500.
  EXPECT_EQ(Mapped({4095, 4080, 4079, 40000}, &byFour), (std::vector<uint8_t>{255, 255, 254, 255}));
  EXPECT_EQ(Mapped(Signed({-1, 17}), &byFour, true), (std::vector<uint8_t>{0, 1}));
  const DisplayMapping bySixteen = Record(QZ_DISPLAY_SHIFT, 0, 0, 16),
                       negative = Record(QZ_DISPLAY_SHIFT, 0, 0, -3);
  EXPECT_EQ(Mapped({65535}, &bySixteen), (std::vector<uint8_t>{0}));
  // A negative shift acts as no shift, leaving only the cap: 200 stays and 300 becomes 255.
  EXPECT_EQ(Mapped({200, 300}, &negative), (std::vector<uint8_t>{200, 255}));
  uint8_t out[2] = {9, 9};
  const uint16_t in[2] = {0x1234, 0x0100};
  // This function takes the destination before the source, the reverse of Map16To8.
  Shift16To8_PlatformIndependent(out, 2, in, 2, 1, 2, 8, 0);
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 1);
}

TEST(Map16To8, GivenRangeFollowsItsFormulaForEveryValue) {
  struct Case {
    int32_t minimum, maximum;
    bool isSigned;
    // The limits after clamping to what the pixel type can hold and after ordering: -50 becomes 0
    // for unsigned pixels, and 40000 becomes 32767 for signed ones.
    int32_t low, high;  // as used
  };
  const Case cases[] = {
      {100, 300, false, 100, 300}, {300, 100, false, 100, 300},  {1000, 1000, false, 1000, 1000},
      {-50, 900, false, 0, 900},   {-7, 40000, true, -7, 32767}, {-40000, 5, true, -32768, 5},
  };
  const std::vector<uint16_t> values = EveryValue();
  for (const Case& c : cases) {
    const DisplayMapping range = Record(QZ_DISPLAY_RANGE, c.minimum, c.maximum);
    const std::vector<uint8_t> out = Mapped(values, &range, c.isSigned);
    for (int v = 0; v < 65536; ++v) {
      // The index is the raw bit pattern; for signed cases 65535 has to be compared as -1.
      const int32_t value = c.isSigned ? int16_t(v) : v;
      ASSERT_EQ(out[v], RangeByte(value, c.low, c.high)) << c.minimum << ".." << c.maximum << ": " << value;
    }
  }
}

TEST(Map16To8, PercentilesComeFromASampleThatTheCacheKeeps) {
  // A ramp of 40000 values: the 5th and 95th percentiles lie near 2000 and 38000.
  std::vector<uint16_t> ramp(40000);
  for (int v = 0; v < 40000; ++v) ramp[v] = static_cast<uint16_t>(v);
  // The cache starts zeroed, and the checks after the first call show that the call fills in the
  // dimensions and allocates the positions.
  DisplaySampleCache cache = {};
  const DisplayMapping fixed = Record(QZ_DISPLAY_PERCENTILES, 0, 0, 0, &cache);
  std::vector<uint8_t> out(40000);
  ASSERT_EQ(Map16To8(ramp.data(), out.data(), 200, 200, 200, 200, 0, &fixed), QZ_OK);
  EXPECT_EQ(cache.rows, 200u);
  EXPECT_EQ(cache.columns, 200u);
  ASSERT_NE(cache.positions, nullptr);
  EXPECT_EQ(out[1500], 0);
  EXPECT_EQ(out[38500], 255);
  // The middle of the ramp lies near the middle of the percentile range. The tolerance is needed
  // because the limits come from a sample and not from all pixels.
  EXPECT_NEAR(out[20000], 127, 6);
  // The kept positions give the same bytes as new ones.
  std::vector<uint8_t> again(40000);
  ASSERT_EQ(Map16To8(ramp.data(), again.data(), 200, 200, 200, 200, 0, &fixed), QZ_OK);
  EXPECT_EQ(again, out);
  // A second, empty cache must lead to the same bytes, so the choice of sample positions has to be
  // repeatable.
  DisplaySampleCache fresh = {};
  const DisplayMapping anew = Record(QZ_DISPLAY_PERCENTILES, 0, 0, 0, &fresh);
  ASSERT_EQ(Map16To8(ramp.data(), again.data(), 200, 200, 200, 200, 0, &anew), QZ_OK);
  EXPECT_EQ(again, out);
  // Given percentages: 0 to 100 span the sample's own extremes.
  const DisplayMapping all = Record(QZ_DISPLAY_GIVEN_PERCENTILES, 0, 100, 0, &cache);
  ASSERT_EQ(Map16To8(ramp.data(), again.data(), 200, 200, 200, 200, 0, &all), QZ_OK);
  // The sample may miss the ramp's true ends, so these are bounds and not exact bytes; over the
  // full ramp 300 would map to 300 * 255 / 39999 = 1.
  EXPECT_LE(again[300], 3);
  EXPECT_GE(again[39700], 252);
  // Percentages far below 0 are taken as 0, with no overflow on the way.
  const DisplayMapping none = Record(QZ_DISPLAY_GIVEN_PERCENTILES, 0, 0, 0, &cache);
  // This overwrites out with the result for 0 and 0 percent, which is the reference for the
  // extreme percentages in the loop.
  ASSERT_EQ(Map16To8(ramp.data(), out.data(), 200, 200, 200, 200, 0, &none), QZ_OK);
  for (const auto& [low, high] : {std::pair{INT32_MIN, INT32_MIN}, std::pair{0, INT32_MIN + 65}}) {
    const DisplayMapping extreme = Record(QZ_DISPLAY_GIVEN_PERCENTILES, low, high, 0, &cache);
    ASSERT_EQ(Map16To8(ramp.data(), again.data(), 200, 200, 200, 200, 0, &extreme), QZ_OK);
    EXPECT_EQ(again, out);
  }
  // The positions outlive the calls that made them and belong to the holder of the cache, who
  // releases them with DisposeMemory.
  DisposeMemory(cache.positions);
  DisposeMemory(fresh.positions);
}

TEST(Map16To8, TooFewPixelsForASampleMapTheTypesWholeRange) {
  DisplaySampleCache cache = {};
  const DisplayMapping fixed = Record(QZ_DISPLAY_PERCENTILES, 0, 0, 0, &cache);
  EXPECT_EQ(Mapped({0, 32768, 65535}, &fixed), (std::vector<uint8_t>{0, RangeByte(32768, 0, 65535), 255}));
  EXPECT_EQ(Mapped(Signed({-32768, 0, 32767}), &fixed, true),
            (std::vector<uint8_t>{0, RangeByte(0, -32768, 32767), 255}));
  // With three pixels no sample is drawn, so nothing was allocated and there is nothing to
  // release.
  EXPECT_EQ(cache.positions, nullptr);
}

TEST(Map16To8, RefusesIncompleteRecordsAndIgnoresUnknownMethods) {
  int32_t status = 0;
  DisplaySampleCache cache = {};
  DisplayMapping shortRecord = Record(QZ_DISPLAY_PERCENTILES, 0, 0, 0, &cache);
  shortRecord.fieldCount = 5;
  EXPECT_EQ(Mapped({1, 2}, &shortRecord, false, &status), (std::vector<uint8_t>{0xAB, 0xAB}));
  EXPECT_EQ(status, QZ_ERROR_INTERNAL);
  const DisplayMapping noCache = Record(QZ_DISPLAY_GIVEN_PERCENTILES, 10, 90);
  Mapped({1, 2}, &noCache, false, &status);
  EXPECT_EQ(status, QZ_ERROR_SYSTEM);
  const DisplayMapping unknown = Record(20);
  // An unknown method reports QZ_OK but writes nothing, so the status alone does not tell a caller
  // that the output was filled.
  EXPECT_EQ(Mapped({1, 2}, &unknown, false, &status), (std::vector<uint8_t>{0xAB, 0xAB}));
  EXPECT_EQ(status, QZ_OK);
}

// The display buffer's first `width` bytes of each row.
std::vector<uint8_t> DisplayBytes(const uint8_t* buffer, int width, int height) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < height; ++y) {
    // Rows lie GetDisplayBufferLineBytes apart, which can be more than width. The value is read
    // after the image was created, because it depends on that image.
    bytes.insert(bytes.end(), buffer + y * GetDisplayBufferLineBytes(),
                 buffer + y * GetDisplayBufferLineBytes() + width);
  }
  return bytes;
}

TEST(Create8BitImageFrom16Bit, TranslatesTheHostsMethods) {
  const uint16_t values[4] = {100, 200, 4095, 0x0180};
  const auto display = [&](DisplayMapping* mapping, uint32_t bitDepth, bool isSigned = false) {
    return DisplayBytes(Create8BitImageFrom16Bit(values, 4, 1, 4, isSigned, mapping, bitDepth), 4, 1);
  };
  // The four values span 100 to 4095, so 200 maps to 100 * 255 / 3995 = 6 in full; the other lists
  // are the values shifted right by 4, 8 and 7.
  const std::vector<uint8_t> full = {0, 6, 255, 18}, byFour = {6, 12, 255, 24}, byEight = {0, 0, 15, 1},
                             bySeven = {0, 1, 31, 3};
  EXPECT_EQ(display(nullptr, 0), full);
  DisplayMapping host = Record(0);
  EXPECT_EQ(display(&host, 12), byFour);  // a bit depth wins over host methods 0 to 4
  // The same record without a bit depth gives the full range again, so the call before has not
  // left its shift behind.
  EXPECT_EQ(display(&host, 0), full);
  host = Record(1, 0, 0, 8);
  EXPECT_EQ(display(&host, 0), byEight);
  host = Record(10);
  EXPECT_EQ(display(&host, 0), full);
  EXPECT_EQ(display(&host, 12), byFour);
  host = Record(11);
  // Without a bit depth this method shifts by 8 for unsigned pixels and by 7 for signed ones,
  // whose largest value, 32767, has one bit less.
  EXPECT_EQ(display(&host, 0), byEight);
  EXPECT_EQ(display(&host, 0, true), bySeven);
  // A record with one field is read for its five words only.
  host = {1, 3, 0, 0, 0, nullptr};
  EXPECT_EQ(Create8BitImageFrom16Bit(values, 4, 1, 4, 0, &host, 0), nullptr);
}

TEST(DisplayImages, FloatsSpreadTheirRangeAndComplexIsCentred) {
  // The NaN must not disturb the range, which stays -1 to 1, and is itself shown as 0; the value 0
  // lands at 127.5, cut to 127.
  const float flat[3] = {3.5f, 3.5f, 3.5f}, ramp[4] = {-1, 0, std::nanf(""), 1};
  EXPECT_EQ(DisplayBytes(Create8BitImageFrom32BitFloating(flat, 3, 1, 3), 3, 1),
            (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(DisplayBytes(Create8BitImageFrom32BitFloating(ramp, 4, 1, 4), 4, 1),
            (std::vector<uint8_t>{0, 127, 0, 255}));

  std::vector<QzPixelComplex64> spectrum(16, QzPixelComplex64{0, 0});
  spectrum[0] = {16, 0};
  spectrum[1] = {std::nanf(""), 0};
  const uint8_t* centred = Create8BitImageFrom32BitComplex(spectrum.data(), 4, 4, 4);
  ASSERT_NE(centred, nullptr);
  std::vector<uint8_t> expected(16, 0);
  // The scale is 128 / 16 pixels = 8, so magnitude 16 gives 128, moved from (0,0) to (2,2). The
  // NaN shows as 0 here, whereas ConvertComplexToRGBDisplay gives 255.
  expected[2 * 4 + 2] = 128;
  EXPECT_EQ(DisplayBytes(centred, 4, 4), expected);
}

TEST(DisplayImages, ColourImagesWriteAZeroFourthByte) {
  // Leave stale bytes in the buffer first.
  const float bright[8] = {0, 1, 1, 1, 1, 1, 1, 1};
  Create8BitImageFrom32BitFloating(bright, 8, 1, 8);

  const QzPixelHSL32 hsl[2] = {{76, 255, 0, 9}, {128, 0, 30, 9}};
  const auto* rgb = static_cast<const QzPixelRGB32*>(CreateRGBFromHSLImage(hsl, 2, 1, 2));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb[0], (QzPixelRGB32{0, 0, 254, 0}));
  // With saturation 0 the hue of 30 has no effect, and the pixel is grey at its luminance.
  EXPECT_EQ(rgb[1], (QzPixelRGB32{128, 128, 128, 0}));

  Create8BitImageFrom32BitFloating(bright, 8, 1, 8);
  const QzPixelRGBU64 wide[2] = {{0x0FFF, 0x0FEF, 0x1000, 0xFFFF}, {0x0180, 0, 0, 0}};
  const auto* reduced = static_cast<const QzPixelRGB32*>(CreateRGBFromRGBU64Image(wide, 2, 1, 2, 12));
  ASSERT_NE(reduced, nullptr);
  // At 12 bits each channel is shifted by 4: 0x0FEF gives 254, and 0x1000 gives 256, which is
  // capped.
  EXPECT_EQ(reduced[0], (QzPixelRGB32{255, 254, 255, 0}));
  reduced = static_cast<const QzPixelRGB32*>(CreateRGBFromRGBU64Image(wide, 2, 1, 2, 0));
  // Depth 0 shifts by 8 without rounding: 0x0180 gives 1, where Convert's rounding would give 2.
  EXPECT_EQ(reduced[1], (QzPixelRGB32{1, 0, 0, 0}));
}

TEST(DisplayImages, RowsArePaddedAndOversizedBuffersRefused) {
  const float one[5] = {1, 2, 3, 4, 5};
  ASSERT_NE(Create8BitImageFrom32BitFloating(one, 5, 1, 5), nullptr);
  // Five bytes are padded to the next multiple of 4.
  EXPECT_EQ(GetDisplayBufferLineBytes(), 8u);
  // 50000 rows of 50000 pixels pass 2^31 bytes; the source is never read.
  EXPECT_EQ(Create8BitImageFrom32BitFloating(one, 50000, 50000, 5), nullptr);
  EXPECT_EQ(Create8BitImageFrom32BitFloating(nullptr, 5, 1, 5), nullptr);
}

}  // namespace
}  // namespace qz
