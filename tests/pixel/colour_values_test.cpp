/*
 * Calls the library's colour functions through their status codes and output pointers: palettes,
 * single colours converted by mode, colours packed into integers, and an image rectangle copied to
 * an array. Several outputs are filled with a marker first, such as 0xAB or 77, so a check can
 * tell a written value from one left alone. The array tests call SetThreadCore(0) before they make
 * an array, and ask for its size and pointer again after a call, since the call can resize it.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/images.h"

namespace qz {
namespace {

using test::ImageOf;
using test::TestImage;

using Palette = std::array<std::array<uint8_t, 3>, 256>;

// Fills the entries with 0xAB before the call, so that entries the function skips can be seen. The
// function gets one pointer to 256 * 3 = 768 packed bytes.
Palette PaletteOf(PaletteType kind) {
  Palette palette;
  for (auto& entry : palette) entry = {0xAB, 0xAB, 0xAB};
  EXPECT_EQ(GetPalette(kind, palette[0].data()), QZ_OK);
  return palette;
}

TEST(GetPalette, GivesTheWorkedEntriesOfEachKind) {
  struct Entry {
    PaletteType kind;
    int index;
    std::array<uint8_t, 3> rgb;
  };
  // Binary indices 1, 16 and 241 lie multiples of 15 apart and share one red. Index 255 is 240
  // above 15, yet it is white and not the colour of 15.
  const Entry entries[] = {
      {QZ_PALETTE_GRAYSCALE, 0, {0, 0, 0}},
      {QZ_PALETTE_GRAYSCALE, 77, {77, 77, 77}},
      {QZ_PALETTE_BINARY, 0, {0, 0, 0}},
      {QZ_PALETTE_BINARY, 1, {255, 0, 0}},
      {QZ_PALETTE_BINARY, 16, {255, 0, 0}},
      {QZ_PALETTE_BINARY, 241, {255, 0, 0}},
      {QZ_PALETTE_BINARY, 15, {127, 127, 255}},
      {QZ_PALETTE_BINARY, 254, {127, 255, 127}},
      {QZ_PALETTE_BINARY, 255, {255, 255, 255}},
      {QZ_PALETTE_GRADIENT, 47, {238, 0, 0}},
      {QZ_PALETTE_GRADIENT, 48, {240, 0, 0}},
      {QZ_PALETTE_GRADIENT, 255, {239, 240, 239}},
      {QZ_PALETTE_RAINBOW, 0, {0, 0, 255}},
      {QZ_PALETTE_RAINBOW, 100, {0, 255, 111}},
      {QZ_PALETTE_RAINBOW, 255, {255, 3, 0}},
      {QZ_PALETTE_TEMPERATURE, 104, {104, 0, 0}},
      {QZ_PALETTE_TEMPERATURE, 141, {141, 62, 0}},
      {QZ_PALETTE_TEMPERATURE, 142, {142, 64, 0}},
      {QZ_PALETTE_TEMPERATURE, 255, {255, 255, 255}},
  };
  for (const Entry& e : entries) EXPECT_EQ(PaletteOf(e.kind)[e.index], e.rgb) << e.kind << " " << e.index;
}

TEST(GetPalette, UnknownKindsSetOnlyBlackAndWhite) {
  // An unknown kind still returns QZ_OK, which PaletteOf checks, so the status does not reveal it.
  const Palette palette = PaletteOf(PaletteType(7));
  EXPECT_EQ(palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(palette[255], (std::array<uint8_t, 3>{255, 255, 255}));
  for (int i = 1; i < 255; ++i) ASSERT_EQ(palette[i], (std::array<uint8_t, 3>{0xAB, 0xAB, 0xAB})) << i;
}

TEST(GetPaletteInArray1D, ResizesTheArrayToTheWholePalette) {
  SetThreadCore(0);  // arrays of the library's own
  Array1D_struct* array = nullptr;
  ASSERT_EQ(NewArray1D(&array), QZ_OK);
  ASSERT_EQ(GetPaletteInArray1D(QZ_PALETTE_RAINBOW, array), QZ_OK);
  uint32_t count = 0;
  void* data = nullptr;
  GetArray1DSize(array, &count);
  GetArray1DPtr(array, &data);
  ASSERT_EQ(count, 256u);
  const Palette expected = PaletteOf(QZ_PALETTE_RAINBOW);
  EXPECT_EQ(std::memcmp(data, expected.data(), sizeof(expected)), 0);
  DisposeArray1D(array);
  EXPECT_EQ(GetPaletteInArray1D(QZ_PALETTE_RAINBOW, nullptr), QZ_ERROR_NULL_POINTER);
}

// Expects QZ_OK for whatever mode it is given, so the calls below with modes 9 and -1 also show
// that these are not errors.
std::array<uint8_t, 3> ColourOf(int32_t mode, uint8_t red, uint8_t green, uint8_t blue, double shift = 0) {
  std::array<uint8_t, 3> c = {};
  EXPECT_EQ(RGBToColor(mode, red, green, blue, shift, &c[0], &c[1], &c[2]), QZ_OK);
  return c;
}

TEST(RGBToColor, GivesTheComponentsOfEachModeAndShiftsHue) {
  using C = std::array<uint8_t, 3>;
  EXPECT_EQ(ColourOf(0, 1, 2, 3), (C{1, 2, 3}));
  EXPECT_EQ(ColourOf(1, 255, 0, 0), (C{0, 255, 76}));
  // The shift is in degrees and a turn has 256 steps. -10 is -7.1 steps from red's 0, which comes
  // round to 249; 718 is 510.6 steps, which gives 254 after one turn is taken off; 360 ends at 255
  // and does not return to 0.
  EXPECT_EQ(ColourOf(1, 255, 0, 0, 359.0)[0], 255);
  EXPECT_EQ(ColourOf(1, 255, 0, 0, 360.0)[0], 255);
  EXPECT_EQ(ColourOf(1, 255, 0, 0, -10.0)[0], 249);
  EXPECT_EQ(ColourOf(1, 255, 0, 0, 718.0)[0], 254);
  EXPECT_EQ(ColourOf(1, 255, 0, 0, NAN)[0], 0);
  EXPECT_EQ(ColourOf(1, 255, 0, 0, 1e300)[0], 0);
  // Mode 2 ignores the shift: blue keeps hue 170.
  EXPECT_EQ(ColourOf(2, 0, 0, 255, 90.0), (C{170, 255, 255}));
  for (const int32_t other : {3, 9, -1}) EXPECT_EQ(ColourOf(other, 0, 0, 255), (C{170, 255, 127})) << other;
}

TEST(RGBToColorV2, AddsLabAndXyzAndIgnoresHigherModes) {
  double c[3] = {-1, -1, -1};
  ASSERT_EQ(RGBToColor_v2(5, 255, 255, 255, 0, 0, 0, 0, &c[0], &c[1], &c[2]), QZ_OK);
  EXPECT_DOUBLE_EQ(c[0], 0.950456);
  EXPECT_DOUBLE_EQ(c[1], 1.0);
  EXPECT_DOUBLE_EQ(c[2], 1.088754);
  // Whites of 2 are above D65's and so count as D65's, which puts white at 255.
  ASSERT_EQ(RGBToColor_v2(4, 255, 255, 255, 0, 2, 2, 2, &c[0], &c[1], &c[2]), QZ_OK);
  EXPECT_DOUBLE_EQ(c[0], 255.0);
  EXPECT_NEAR(c[1], 0.0, 1e-9);
  ASSERT_EQ(RGBToColor_v2(1, 255, 0, 0, -10.0, 0, 0, 0, &c[0], &c[1], &c[2]), QZ_OK);
  EXPECT_EQ(c[0], 249.0);
  double untouched[3] = {7, 7, 7};
  // RGBToColor treats modes 9 and -1 as mode 3, but this function returns QZ_OK for mode 6 and
  // leaves the output alone.
  EXPECT_EQ(RGBToColor_v2(6, 255, 0, 0, 0, 0, 0, 0, &untouched[0], &untouched[1], &untouched[2]), QZ_OK);
  EXPECT_EQ(untouched[0], 7.0);
}

TEST(ColorToInteger, PacksEachModeAndEveryArray) {
  const ColorValue orange = {255, 128, 0}, green = {85, 255, 255}, red = {0, 255, 76};
  uint32_t integer = 1;
  ASSERT_EQ(ColorToInteger(&orange, nullptr, nullptr, QZ_COLOR_RGB, &integer, nullptr, nullptr), QZ_OK);
  // Red is in bits 16 to 23, green in bits 8 to 15 and blue in the lowest byte, so 255, 128, 0
  // packs to 0xFF8000.
  EXPECT_EQ(integer, 0x00FF8000u);
  ASSERT_EQ(ColorToInteger(&green, nullptr, nullptr, QZ_COLOR_HSV, &integer, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(integer, 0x0000FF00u);
  ASSERT_EQ(ColorToInteger(&red, nullptr, nullptr, QZ_COLOR_HSL, &integer, nullptr, nullptr), QZ_OK);
  // FE and not FF, because HSL luminance 76 converts back to red 254.
  EXPECT_EQ(integer, 0x00FE0000u);
  ASSERT_EQ(ColorToInteger(nullptr, nullptr, nullptr, QZ_COLOR_HSI, &integer, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(integer, 0u);

  SetThreadCore(0);  // arrays of the library's own
  Array1D_struct *values = nullptr, *integers = nullptr;
  Array2D_struct *values2D = nullptr, *integers2D = nullptr;
  NewArray1D(&values), NewArray1D(&integers), NewArray2D(&values2D), NewArray2D(&integers2D);
  ResizeArray1D(values, sizeof(ColorValue), 2);
  ResizeArray2D(values2D, sizeof(ColorValue), 2, 1);
  void *data = nullptr, *data2D = nullptr;
  GetArray1DPtr(values, &data), GetArray2DPtr(values2D, &data2D);
  static_cast<ColorValue*>(data)[0] = orange, static_cast<ColorValue*>(data)[1] = {1, 2, 3};
  static_cast<ColorValue*>(data2D)[0] = {4, 5, 6}, static_cast<ColorValue*>(data2D)[1] = orange;
  // The single value may be null next to the arrays. The new integer arrays take the shape of
  // their values: 2 elements, and 2 rows by 1 column.
  ASSERT_EQ(ColorToInteger(nullptr, values, values2D, QZ_COLOR_RGB, &integer, integers, integers2D), QZ_OK);
  uint32_t count = 0, rows = 0, columns = 0;
  GetArray1DSize(integers, &count), GetArray2DSize(integers2D, &rows, &columns);
  ASSERT_EQ(count, 2u);
  ASSERT_EQ(rows, 2u);
  ASSERT_EQ(columns, 1u);
  GetArray1DPtr(integers, &data), GetArray2DPtr(integers2D, &data2D);
  EXPECT_EQ(static_cast<uint32_t*>(data)[1], 0x010203u);
  EXPECT_EQ(static_cast<uint32_t*>(data2D)[0], 0x040506u);
  EXPECT_EQ(static_cast<uint32_t*>(data2D)[1], 0x00FF8000u);

  // An empty array of values makes an empty array of integers.
  ResizeArray1D(values, sizeof(ColorValue), 0);
  ASSERT_EQ(ColorToInteger(nullptr, values, nullptr, QZ_COLOR_RGB, &integer, integers, nullptr), QZ_OK);
  GetArray1DSize(integers, &count);
  EXPECT_EQ(count, 0u);

  // A mode outside 0 to 3 writes nothing.
  ResizeArray1D(values, sizeof(ColorValue), 2);
  integer = 77;
  // The call before left integers empty and values now holds 2 elements, so a count of 0
  // afterwards shows that a refused mode does not resize the output.
  EXPECT_EQ(ColorToInteger(&orange, values, nullptr, ColorMode(4), &integer, integers, nullptr),
            QZ_ERROR_UNSUPPORTED_COLOR_MODE);
  EXPECT_EQ(integer, 77u);
  GetArray1DSize(integers, &count);
  EXPECT_EQ(count, 0u);
  // With nothing to convert, any mode gives 0.
  for (const ColorMode mode : {ColorMode(4), ColorMode(0xFFFFFFFF), QZ_COLOR_HSI}) {
    integer = 77;
    EXPECT_EQ(ColorToInteger(nullptr, nullptr, nullptr, mode, &integer, nullptr, nullptr), QZ_OK) << mode;
    EXPECT_EQ(integer, 0u) << mode;
  }
  EXPECT_EQ(ColorToInteger(nullptr, values, nullptr, QZ_COLOR_RGB, &integer, nullptr, nullptr),
            QZ_ERROR_NULL_POINTER);
  DisposeArray1D(values), DisposeArray1D(integers), DisposeArray2D(values2D), DisposeArray2D(integers2D);
}

// The array's elements, row by row.
std::vector<uint32_t> Elements(Array2D_struct* array, uint32_t& rows, uint32_t& columns) {
  void* data = nullptr;
  GetArray2DSize(array, &rows, &columns);
  GetArray2DPtr(array, &data);
  const auto* words = static_cast<const uint32_t*>(data);
  // Copies the words, so the result stays valid when a later call resizes the array. rows is
  // widened to size_t first, or the product could overflow 32 bits.
  return std::vector<uint32_t>(words, words + size_t{rows} * columns);
}

TEST(ColorImageToArray, CopiesTheClippedAndOrderedRectangle) {
  SetThreadCore(0);  // arrays of the library's own
  const TestImage image(QZ_IMAGE_RGB32, 6, 5, 2, 9);
  Array2D_struct* array = nullptr;
  NewArray2D(&array);
  const auto word = [&](int x, int y) { return std::bit_cast<uint32_t>(image.at<PixelRGB32>(x, y)); };
  uint32_t rows = 0, columns = 0;

  // The rectangle is clipped to the image, 6 wide and 5 high, so the last word is at 4 * 6 + 5 =
  // 29.
  const QzRect everything = {0, 0, INT_MAX, INT_MAX};
  ASSERT_EQ(ColorImageToArray(image, &everything, array), QZ_OK);
  std::vector<uint32_t> words = Elements(array, rows, columns);
  ASSERT_EQ(rows, 5u);
  ASSERT_EQ(columns, 6u);
  EXPECT_EQ(words[4 * 6 + 5], word(5, 4));

  // Left 5 and right 2 are swapped, as are top 5 and bottom 1. The far edges are exclusive, which
  // leaves columns 2 to 4 and rows 1 to 4, with (4, 4) last.
  const QzRect reversed = {5, 5, 2, 1};
  ASSERT_EQ(ColorImageToArray(image, &reversed, array), QZ_OK);
  words = Elements(array, rows, columns);
  ASSERT_EQ(rows, 4u);
  ASSERT_EQ(columns, 3u);
  EXPECT_EQ(words[0], word(2, 1));
  EXPECT_EQ(words[3 * 3 + 2], word(4, 4));

  // Lies wholly left of the image, which gives an empty array and QZ_OK.
  const QzRect left = {-9, 0, -2, 3};
  ASSERT_EQ(ColorImageToArray(image, &left, array), QZ_OK);
  Elements(array, rows, columns);
  EXPECT_EQ(rows * columns, 0u);

  const TestImage grey(QZ_IMAGE_U8, 3, 3);
  // Fills the array again, so the empty result below must come from the refused grey image and not
  // from the rectangle before.
  ASSERT_EQ(ColorImageToArray(image, &everything, array), QZ_OK);
  EXPECT_EQ(ColorImageToArray(grey, &everything, array), QZ_ERROR_INVALID_IMAGE_TYPE);
  Elements(array, rows, columns);
  EXPECT_EQ(rows * columns, 0u);
  DisposeArray2D(array);
}

}  // namespace
}  // namespace qz
