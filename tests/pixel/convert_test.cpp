/*
 * Checks Convert and ConvertComplexToRGBDisplay by comparing their output with literal values,
 * with formulas restated in the tests, or with OpenCV's own conversion. The pairwise tests pass
 * one pixel through ConvertedPixel, which builds a source, optionally gives it a bit depth,
 * converts and reads the result back. The other tests work on whole images, because size, border,
 * attributes and pixel positions matter there. For complex images the expected picture is computed
 * first in plain order and then rearranged by Shifted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "support/images.h"

namespace qz {
namespace {

using test::ImageOf;
using test::PixelValues;
using test::TestImage;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One pixel of `From`, converted into `To` at `bitDepth`.
template <class To, class From>
To ConvertedPixel(From value, uint32_t bitDepth = 0) {
  // The source is 1 x 1 while the destination starts as 3 x 3 with a border, so the width check
  // below also proves that Convert resizes what it is given.
  const TestImage source = ImageOf<From>({{value}});
  // A depth of 0 means that SetBitDepth is not called at all, so the image keeps the depth it was
  // created with.
  if (bitDepth != 0) {
    EXPECT_EQ(SetBitDepth(source, bitDepth), QZ_OK);
  }
  const TestImage destination(kImageTypeOf<To>, 3, 3, 1);
  EXPECT_EQ(Convert(source, destination), QZ_OK);
  EXPECT_EQ(destination->width, 1);
  return destination.at<To>(0, 0);
}

TEST(Convert, GreyPairsFollowTheirRules) {
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelU16{65535}), 255);
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelU16{65535}, 16), 255);
  // Reduction to 8 bits rounds: (0x7F80 + 128) >> 8 is 128, where plain truncation would give 127.
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelU16{0x7F80}), 128);
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelU16{256}, 8), 255);
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelI16{-5}), 0);
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelI16{-5}, 12), 0);
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelI16{300}), 255);
  // With 12 bits the value is scaled, (300 + 8) >> 4 = 19; without a depth, in the line before,
  // the same 300 is only clamped to 255.
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelI16{300}, 12), 19);
  // Floats are cut off, not rounded, and then clamped to the target's range. NaN has no place in
  // that range and becomes 0.
  EXPECT_EQ(ConvertedPixel<PixelU8>(254.9f), 254);
  EXPECT_EQ(ConvertedPixel<PixelU8>(255.9f), 255);
  EXPECT_EQ(ConvertedPixel<PixelU8>(-0.5f), 0);
  EXPECT_EQ(ConvertedPixel<PixelU8>(kNaN), 0);
  EXPECT_EQ(ConvertedPixel<PixelU8>(kInfinity), 255);
  // A complex pixel counts as its magnitude, here the 3-4-5 triangle.
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelComplex64{3, 4}), 5);
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelComplex64{kNaN, 0}), 0);
  EXPECT_EQ(ConvertedPixel<PixelI16>(40000.7f), 32767);
  EXPECT_EQ(ConvertedPixel<PixelI16>(-40000.0f), -32768);
  EXPECT_EQ(ConvertedPixel<PixelI16>(-kInfinity), -32768);
  EXPECT_EQ(ConvertedPixel<PixelI16>(PixelU16{40000}), 32767);
  EXPECT_EQ(ConvertedPixel<PixelI16>(PixelU8{200}), 200);
  EXPECT_EQ(ConvertedPixel<PixelU16>(40000.7f), 40000);
  EXPECT_EQ(ConvertedPixel<PixelU16>(PixelI16{-1}), 0);
  EXPECT_EQ(ConvertedPixel<PixelU16>(PixelU8{200}), 200);
  EXPECT_EQ(ConvertedPixel<PixelFloat32>(PixelI16{-7}), -7.0f);
  EXPECT_EQ(ConvertedPixel<PixelFloat32>(PixelComplex64{3, 4}), 5.0f);
  EXPECT_EQ(ConvertedPixel<PixelComplex64>(PixelU16{65535}), (PixelComplex64{65535, 0}));
  EXPECT_EQ(ConvertedPixel<PixelComplex64>(-2.5f), (PixelComplex64{-2.5f, 0}));
}

TEST(Convert, ColourPairsFollowTheirRules) {
  const PixelRGB32 bgr{1, 1, 2, 9};
  // Grey is the mean of the three colours without the fourth byte: (1 + 1 + 2) / 3 = 1.33, cut to
  // 1 for integers. Including the 9 would give 3.
  EXPECT_EQ(ConvertedPixel<PixelU8>(bgr), 1);
  EXPECT_EQ(ConvertedPixel<PixelFloat32>(bgr), 1.3333334f);
  EXPECT_EQ(ConvertedPixel<PixelComplex64>(bgr), (PixelComplex64{1.3333334f, 0}));
  EXPECT_EQ(ConvertedPixel<PixelI16>(PixelRGBU64{65535, 65535, 65535, 0}), 32767);
  EXPECT_EQ(ConvertedPixel<PixelU16>(PixelRGBU64{65535, 65535, 65532, 0}), 65534);
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelRGBU64{0x0100, 0x0200, 0x0300, 0}), 2);
  // The grey value goes into the first HSL field after reduction to 8 bits, (40000 + 128) >> 8 =
  // 156; the other fields stay 0.
  EXPECT_EQ(ConvertedPixel<PixelHSL32>(PixelU16{40000}), (PixelHSL32{156, 0, 0, 0}));
  EXPECT_EQ(ConvertedPixel<PixelRGB32>(PixelU8{7}), (PixelRGB32{7, 7, 7, 0}));
  EXPECT_EQ(ConvertedPixel<PixelRGBU64>(PixelI16{-3}), (PixelRGBU64{0, 0, 0, 0}));
  EXPECT_EQ(ConvertedPixel<PixelRGBU64>(70000.0f), (PixelRGBU64{65535, 65535, 65535, 0}));
  EXPECT_EQ(ConvertedPixel<PixelU8>(PixelHSL32{77, 1, 2, 3}), 77);
  // Colour modes: the alpha byte travels as the spare byte and back.
  EXPECT_EQ(ConvertedPixel<PixelHSL32>(PixelRGB32{30, 20, 10, 0x44}), (PixelHSL32{18, 128, 149, 0x44}));
  EXPECT_EQ(ConvertedPixel<PixelRGB32>(PixelHSL32{76, 255, 0, 0x55}), (PixelRGB32{0, 0, 254, 0x55}));
  // Going to 16-bit channels keeps the 8-bit numbers as they are: 254 stays 254 and is not
  // stretched towards 65535.
  EXPECT_EQ(ConvertedPixel<PixelRGBU64>(PixelHSL32{76, 255, 0, 0x55}), (PixelRGBU64{0, 0, 254, 0x55}));
  // Each channel is reduced to 8 bits before the colour conversion: 7710, 5140 and 2570 become 30,
  // 20 and 10, so the result matches the RGB32 case above.
  EXPECT_EQ(ConvertedPixel<PixelHSL32>(PixelRGBU64{7710, 5140, 2570, 0x2000}),
            (PixelHSL32{18, 128, 149, 0x20}));
}

TEST(Convert, Rgb32ToRgbU64AndBackDividesBy256) {
  // The round trip loses data, since widening keeps the numbers but narrowing divides with
  // rounding: (128 + 128) >> 8 is 1, while (127 + 128) >> 8 is 0.
  const PixelRGBU64 wide = ConvertedPixel<PixelRGBU64>(PixelRGB32{255, 128, 127, 200});
  EXPECT_EQ(wide, (PixelRGBU64{255, 128, 127, 200}));
  EXPECT_EQ(ConvertedPixel<PixelRGB32>(wide), (PixelRGB32{1, 1, 0, 1}));
}

TEST(Convert, ReductionRoundsHalfAStepUpAndCapsForEveryValueAndDepth) {
  TestImage source(QZ_IMAGE_U16, 256, 256);
  // Value v sits at column v % 256 and row v / 256, so one image holds all 16-bit values and the
  // check below can find each again.
  for (int i = 0; i < 65536; ++i) source.at<PixelU16>(i % 256, i / 256) = static_cast<uint16_t>(i);
  const TestImage grey(QZ_IMAGE_U8), colour(QZ_IMAGE_RGBU64), reduced(QZ_IMAGE_RGB32);
  ASSERT_EQ(Convert(source, colour), QZ_OK);
  for (uint32_t depth = 8; depth <= 16; ++depth) {
    SCOPED_TRACE(depth);
    ASSERT_EQ(SetBitDepth(source, depth), QZ_OK);
    ASSERT_EQ(SetBitDepth(colour, depth), QZ_OK);
    ASSERT_EQ(Convert(source, grey), QZ_OK);
    ASSERT_EQ(Convert(colour, reduced), QZ_OK);
    // Half of one output step: 128 at depth 16, 1 at depth 9. Depth 8 drops no bits and needs its
    // own case, because depth - 9 would wrap around as an unsigned shift count.
    const uint32_t half = depth == 8 ? 0 : 1u << (depth - 9);
    // Mismatches are counted and checked once per depth, so a broken rule gives one failure
    // instead of thousands.
    int wrong = 0;
    for (uint32_t v = 0; v < 65536; ++v) {
      const auto expected = static_cast<uint8_t>(std::min<uint32_t>(255, (v + half) >> (depth - 8)));
      wrong += grey.at<PixelU8>(v % 256, v / 256) != expected;
      wrong += reduced.at<PixelRGB32>(v % 256, v / 256) != PixelRGB32{expected, expected, expected, 0};
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Convert, DestinationTakesAttributesBorderAndSizeButNotTheBorderPixels) {
  const TestImage source(QZ_IMAGE_U8, 5, 3, 2, 7);
  ASSERT_EQ(SetOffset(source, 4, -2), QZ_OK);
  const TestImage destination(QZ_IMAGE_SGL, 1, 1, 0);
  ASSERT_EQ(Convert(source, destination), QZ_OK);
  EXPECT_EQ(destination->border, 2);
  EXPECT_EQ(destination->width, 5);
  EXPECT_EQ(destination->offsetX, 4);
  cv::Mat expected;
  test::AsMat(source).convertTo(expected, CV_32F);
  EXPECT_TRUE(test::SamePixels(test::AsMat(destination), expected));

  // An empty source is valid input: the destination shrinks to width 0 and still takes over the
  // border.
  const TestImage empty(QZ_IMAGE_U8, 0, 0, 3);
  EXPECT_EQ(Convert(empty, destination), QZ_OK);
  EXPECT_EQ(destination->width, 0);
  EXPECT_EQ(destination->border, 3);
}

TEST(Convert, SameTypeDuplicatesAndSameImageIsLeftAlone) {
  const TestImage source(QZ_IMAGE_RGBU64, 4, 4, 1, 3), destination(QZ_IMAGE_RGBU64);
  EXPECT_EQ(Convert(source, destination), QZ_OK);
  EXPECT_TRUE(test::SamePixels(destination, source));
  EXPECT_EQ(Convert(source, source), QZ_OK);
  EXPECT_EQ(Convert(nullptr, destination), QZ_ERROR_NULL_POINTER);
}

// numpy.fft.fftshift of a matrix with even sides: the quadrants exchange diagonally.
cv::Mat Shifted(const cv::Mat& m) {
  cv::Mat out(m.size(), m.type());
  const int w = m.cols / 2, h = m.rows / 2;
  // Each target rectangle already has the size and type of its source, so copyTo writes into out
  // itself instead of allocating a new matrix.
  m(cv::Rect(0, 0, w, h)).copyTo(out(cv::Rect(w, h, w, h)));
  m(cv::Rect(w, h, w, h)).copyTo(out(cv::Rect(0, 0, w, h)));
  m(cv::Rect(w, 0, w, h)).copyTo(out(cv::Rect(0, h, w, h)));
  m(cv::Rect(0, h, w, h)).copyTo(out(cv::Rect(w, 0, w, h)));
  return out;
}

TEST(ConvertComplexToRGBDisplay, ScalesTheMagnitudeAndCentresFrequencyZero) {
  const TestImage source(QZ_IMAGE_COMPLEX, 8, 6, 1, 5);
  const TestImage destination(QZ_IMAGE_RGB32);
  ASSERT_EQ(Convert(source, destination), QZ_OK);
  cv::Mat expected(6, 8, CV_8UC4);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const PixelComplex64 z = source.at<PixelComplex64>(x, y);
      // The scale is 128 divided by the pixel count, 8 x 6 = 48. The cap at 255 has to come before
      // the cast, since a double too large for uint8_t has no defined conversion.
      const auto c =
          static_cast<uint8_t>(std::min(std::hypot(double(z.real), double(z.imaginary)) * 128 / 48, 255.0));
      expected.at<cv::Vec4b>(y, x) = {c, c, c, 0};
    }
  }
  EXPECT_TRUE(test::SamePixels(test::AsMat(destination), Shifted(expected)));
}

TEST(ConvertComplexToRGBDisplay, OddSidesKeepTheirLastRowAndColumn) {
  TestImage source(QZ_IMAGE_COMPLEX, 3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) source.at<PixelComplex64>(x, y) = {float(9 * (1 + x + 3 * y)), 0};
  const TestImage destination(QZ_IMAGE_RGB32);
  ASSERT_EQ(ConvertComplexToRGBDisplay(source, destination), QZ_OK);
  std::vector<int> reds;
  for (const PixelRGB32 p : PixelValues<PixelRGB32>(destination)) reds.push_back(p.red);
  // Values 128 x (1 .. 9): (0,0) and (1,1) exchange, row and column 2 stay; NaN would give 255.
  EXPECT_EQ(reds, (std::vector<int>{255, 255, 255, 255, 128, 255, 255, 255, 255}));

  // With four pixels the scale is 32, so magnitude 4 becomes 128 and moves from (0,0) to (1,1).
  // The NaN moves the other way and shows as 255, unlike in the conversion to U8, where it gives
  // 0.
  const TestImage two = ImageOf<PixelComplex64>({{{4, 0}, {0, 0}}, {{0, 0}, {kNaN, 0}}});
  ASSERT_EQ(ConvertComplexToRGBDisplay(two, destination), QZ_OK);
  EXPECT_EQ(destination.at<PixelRGB32>(1, 1).red, 128);
  EXPECT_EQ(destination.at<PixelRGB32>(0, 0).red, 255);
  EXPECT_EQ(destination.at<PixelRGB32>(1, 0).red, 0);

  EXPECT_EQ(ConvertComplexToRGBDisplay(destination, destination), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
}

}  // namespace
}  // namespace qz
