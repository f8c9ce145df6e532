/*
 * Checks splitting colour images into planes and putting planes back. ExtractColorPlanes and
 * ExtractSingleColorPlane are compared with hand-worked pixels and with cv::split, and
 * ReplaceColorPlane with hand-worked pixels and cv::merge. RGB32 and RGBU64 pixels hold blue,
 * green, red and a fourth member in that order, whereas plane arguments run red, green, blue or
 * hue, saturation and the third component. The refusal tests also look at the widths afterwards,
 * to pin down which checks run before a destination is resized.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "support/images.h"

namespace qz {
namespace {

using test::AsMat;
using test::ImageOf;
using test::SamePixels;
using test::TestImage;

std::vector<PixelU8> Bytes(const Image* image) { return test::PixelValues<PixelU8>(image); }

TEST(ExtractColorPlanes, GivesTheComponentsOfEachMode) {
  const TestImage rgb = ImageOf<PixelRGB32>({{{30, 20, 10, 0}, {0, 0, 255, 0}}});
  const TestImage first(QZ_IMAGE_U8), second(QZ_IMAGE_U8), third(QZ_IMAGE_U8);
  // The rows are indexed by the number of the mode. Row 0 is red, green, blue. The others share
  // hue and saturation: the first pixel has a hue of 210 degrees, and 210 / 360 * 255 = 148.75
  // gives 149. The third component differs: a weighted sum, 0.299 * 10 + 0.587 * 20 + 0.114 * 30 =
  // 18.15, gives 18; the largest channel gives 30; and the middle of largest and smallest, (30 +
  // 10) / 2, gives 20.
  const std::vector<std::vector<PixelU8>> expected[] = {{{10, 255}, {20, 0}, {30, 0}},
                                                        {{149, 0}, {128, 255}, {18, 76}},
                                                        {{149, 0}, {128, 255}, {30, 255}},
                                                        {{149, 0}, {128, 255}, {20, 127}}};
  for (uint32_t mode = 0; mode < 4; ++mode) {
    ASSERT_EQ(ExtractColorPlanes(rgb, first, second, third, ColorMode(mode)), QZ_OK);
    EXPECT_EQ(Bytes(first), expected[mode][0]) << mode;
    EXPECT_EQ(Bytes(second), expected[mode][1]) << mode;
    EXPECT_EQ(Bytes(third), expected[mode][2]) << mode;
  }
  // Any subset, with the same values.
  const TestImage hueOnly(QZ_IMAGE_U8);
  ASSERT_EQ(ExtractColorPlanes(rgb, hueOnly, nullptr, nullptr, QZ_COLOR_HSL), QZ_OK);
  EXPECT_EQ(Bytes(hueOnly), (std::vector<PixelU8>{149, 0}));
}

TEST(ExtractColorPlanes, SplitsLikeOpenCv) {
  // Wide enough for whole vectors and a scalar tail.
  const TestImage rgb(QZ_IMAGE_RGB32, 71, 9, 2, 5), hsl(QZ_IMAGE_HSL32, 71, 9, 1, 6);
  const TestImage red(QZ_IMAGE_U8), green(QZ_IMAGE_U8), blue(QZ_IMAGE_U8, 3, 3, 4);
  ASSERT_EQ(ExtractColorPlanes(rgb, red, green, blue, QZ_COLOR_RGB), QZ_OK);
  cv::Mat channels[4];
  cv::split(AsMat(rgb), channels);
  // cv::split returns the channels in memory order, so red is channel 2 and blue is channel 0.
  EXPECT_TRUE(SamePixels(AsMat(red), channels[2]));
  EXPECT_TRUE(SamePixels(AsMat(green), channels[1]));
  EXPECT_TRUE(SamePixels(AsMat(blue), channels[0]));
  // The blue plane grew from 3x3 to 71x9 but kept its own border of 4.
  EXPECT_EQ(blue->border, 4);
  // HSL32 in its own mode is its stored bytes.
  ASSERT_EQ(ExtractColorPlanes(hsl, red, green, blue, QZ_COLOR_HSL), QZ_OK);
  cv::split(AsMat(hsl), channels);
  // HSL32 stores luminance first and hue third, so the image named red now holds hue and the one
  // named blue holds luminance.
  EXPECT_TRUE(SamePixels(AsMat(red), channels[2]));
  EXPECT_TRUE(SamePixels(AsMat(blue), channels[0]));
}

TEST(ExtractColorPlanes, WidensOrCapsSixteenBitChannels) {
  const TestImage wide = ImageOf<PixelRGBU64>({{{1, 2, 40000, 9}}});
  const TestImage i16(QZ_IMAGE_I16), u16(QZ_IMAGE_U16), floats(QZ_IMAGE_SGL);
  ASSERT_EQ(ExtractColorPlanes(wide, i16, nullptr, nullptr, QZ_COLOR_RGB), QZ_OK);
  // The red value 40000 does not fit a signed 16-bit pixel and stops at its maximum, while U16 and
  // float destinations take it whole.
  EXPECT_EQ(i16.at<PixelI16>(0, 0), 32767);
  ASSERT_EQ(ExtractColorPlanes(wide, u16, nullptr, nullptr, QZ_COLOR_RGB), QZ_OK);
  EXPECT_EQ(u16.at<PixelU16>(0, 0), 40000);
  ASSERT_EQ(ExtractColorPlanes(wide, floats, nullptr, nullptr, QZ_COLOR_RGB), QZ_OK);
  EXPECT_EQ(floats.at<PixelFloat32>(0, 0), 40000.0f);
}

TEST(ExtractColorPlanes, RefusesInTheOrderOfItsChecks) {
  const TestImage rgb(QZ_IMAGE_RGB32, 4, 3), wide(QZ_IMAGE_RGBU64, 4, 3), grey(QZ_IMAGE_U8, 4, 3);
  const TestImage a(QZ_IMAGE_U8, 1, 1), b(QZ_IMAGE_U8, 1, 1), floats(QZ_IMAGE_SGL, 1, 1),
      i16(QZ_IMAGE_I16, 1, 1), u16(QZ_IMAGE_U16, 1, 1);
  EXPECT_EQ(ExtractColorPlanes(grey, a, nullptr, nullptr, QZ_COLOR_RGB), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(ExtractColorPlanes(wide, i16, nullptr, nullptr, QZ_COLOR_HSL),
            QZ_ERROR_COLOR_MODE_NOT_YET_SUPPORTED);
  // The mode is refused for 64-bit pixels before the destination is resized.
  EXPECT_EQ(i16->width, 1);
  // The same image may not be given for two planes, even when they are not neighbours in the
  // argument list.
  EXPECT_EQ(ExtractColorPlanes(rgb, a, b, a, QZ_COLOR_RGB), QZ_ERROR_IMAGES_MUST_DIFFER);
  EXPECT_EQ(a->width, 1);
  EXPECT_EQ(ExtractColorPlanes(rgb, nullptr, nullptr, nullptr, QZ_COLOR_RGB), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(ExtractColorPlanes(rgb, a, nullptr, nullptr, ColorMode(7)), QZ_ERROR_UNSUPPORTED_COLOR_MODE);
  EXPECT_EQ(a->width, 4);  // prepared before the mode was refused
  // I16 and float are both accepted alone for this source, but the planes of one call must share a
  // type. The first plane is already resized when the second is refused, which is why floats has
  // width 4 and i16 still 1.
  EXPECT_EQ(ExtractColorPlanes(wide, floats, i16, nullptr, QZ_COLOR_RGB), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(floats->width, 4);
  EXPECT_EQ(i16->width, 1);
  EXPECT_EQ(ExtractColorPlanes(wide, i16, u16, nullptr, QZ_COLOR_RGB), QZ_ERROR_INVALID_IMAGE_TYPE);
}

TEST(ExtractSingleColorPlane, ReplacesTheSourceWhenAskedInPlace) {
  const TestImage rgb(QZ_IMAGE_RGB32, 5, 4, 3, 2);
  const TestImage luminance(QZ_IMAGE_U8);
  // This has to run first, because the next call replaces the colour pixels it reads.
  ASSERT_EQ(ExtractColorPlanes(rgb, nullptr, nullptr, luminance, QZ_COLOR_HSL), QZ_OK);
  ASSERT_EQ(ExtractSingleColorPlane(rgb, rgb, QZ_PLANE_LUMINANCE), QZ_OK);
  EXPECT_EQ(rgb->pixelType, QZ_IMAGE_U8);
  EXPECT_EQ(rgb->border, 3);
  EXPECT_TRUE(SamePixels(rgb, luminance));

  const TestImage wide = ImageOf<PixelRGBU64>({{{1, 2, 40000, 9}}});
  // These three refusals leave the image as it was, so the RGBU64 pixels are still there for the
  // in-place extraction below.
  EXPECT_EQ(ExtractSingleColorPlane(wide, wide, QZ_PLANE_SATURATION), QZ_ERROR_COLOR_MODE_NOT_YET_SUPPORTED);
  EXPECT_EQ(ExtractSingleColorPlane(wide, wide, ColorPlane(8)), QZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ExtractSingleColorPlane(wide, wide, ColorPlane(-1)), QZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(wide->pixelType, QZ_IMAGE_RGBU64);
  const TestImage floats(QZ_IMAGE_SGL);
  // A float destination is refused here, although ExtractColorPlanes fills one from the same
  // source.
  EXPECT_EQ(ExtractSingleColorPlane(wide, floats, QZ_PLANE_RED), QZ_ERROR_INVALID_IMAGE_TYPE);
  ASSERT_EQ(ExtractSingleColorPlane(wide, wide, QZ_PLANE_RED), QZ_OK);
  // In place, a 64-bit image becomes I16 and not U16, so 40000 is capped at 32767.
  EXPECT_EQ(wide->pixelType, QZ_IMAGE_I16);
  EXPECT_EQ(wide.at<PixelI16>(0, 0), 32767);
}

TEST(ReplaceColorPlane, RgbPlanesMergeLikeOpenCv) {
  const TestImage red(QZ_IMAGE_U8, 71, 7, 0, 1), green(QZ_IMAGE_U8, 71, 7, 2, 2),
      blue(QZ_IMAGE_U8, 71, 7, 1, 3);
  const TestImage destination(QZ_IMAGE_RGB32, 2, 2, 0, 4);
  // With three planes given, no source is needed. The destination takes the 71x7 size of the
  // planes, and its fourth byte becomes 0.
  ASSERT_EQ(ReplaceColorPlane(nullptr, destination, red, green, blue, QZ_COLOR_RGB), QZ_OK);
  const cv::Mat channels[] = {AsMat(blue), AsMat(green), AsMat(red), cv::Mat::zeros(7, 71, CV_8U)};
  cv::Mat expected;
  cv::merge(channels, 4, expected);
  EXPECT_TRUE(SamePixels(AsMat(destination), expected));
}

TEST(ReplaceColorPlane, KeepsTheOtherComponentsAndTheFourthByte) {
  const TestImage source = ImageOf<PixelRGB32>({{{128, 128, 128, 0x11}, {50, 100, 200, 0x22}}});
  const TestImage saturation = ImageOf<PixelU8>({{255, 0}}), hue = ImageOf<PixelU8>({{0, 14}});
  const TestImage destination(QZ_IMAGE_RGB32);
  ASSERT_EQ(ReplaceColorPlane(source, destination, nullptr, saturation, nullptr, QZ_COLOR_HSV), QZ_OK);
  // Grey 128 has hue 0, which is red. At full saturation HSV keeps the largest channel, so red
  // stays 128 and the others drop to 0.
  EXPECT_EQ(destination.at<PixelRGB32>(0, 0), (PixelRGB32{0, 0, 128, 0x11}));
  ASSERT_EQ(ReplaceColorPlane(source, destination, nullptr, saturation, nullptr, QZ_COLOR_HSI), QZ_OK);
  // HSI keeps the middle of the largest and smallest channel instead: (255 + 1) / 2 = 128.
  EXPECT_EQ(destination.at<PixelRGB32>(0, 0), (PixelRGB32{1, 1, 255, 0x11}));
  // A pixel need not survive a replacement by its own hue; in mode RGB it always does.
  const PixelRGB32 expected[] = {
      {50, 99, 200, 0x22}, {49, 100, 198, 0x22}, {50, 99, 200, 0x22}, {50, 99, 200, 0x22}};
  // The second pixel has a hue of 20 degrees, stored as 14, which reads back as about 19.8
  // degrees. That small loss turns green from 100 into 99. The expected array is indexed by the
  // mode's number.
  for (const ColorMode mode : {QZ_COLOR_HSV, QZ_COLOR_HSL, QZ_COLOR_HSI}) {
    ASSERT_EQ(ReplaceColorPlane(source, destination, hue, nullptr, nullptr, mode), QZ_OK);
    EXPECT_EQ(destination.at<PixelRGB32>(1, 0), expected[mode]) << mode;
  }
  const TestImage green = ImageOf<PixelU8>({{128, 100}});
  // A null destination writes the result into the source.
  ASSERT_EQ(ReplaceColorPlane(source, nullptr, nullptr, green, nullptr, QZ_COLOR_RGB), QZ_OK);
  EXPECT_EQ(source.at<PixelRGB32>(1, 0), (PixelRGB32{50, 100, 200, 0x22}));
}

TEST(ReplaceColorPlane, AllThreePlanesZeroTheFourthByte) {
  const TestImage hue = ImageOf<PixelU8>({{0}}), saturation = ImageOf<PixelU8>({{255}}),
                  intensity = ImageOf<PixelU8>({{127}});
  TestImage destination = ImageOf<PixelRGB32>({{{9, 9, 9, 9}}});
  // The fourth byte goes from 9 to 0 even though a source is given, unlike a replacement of one
  // plane, which keeps it.
  ASSERT_EQ(ReplaceColorPlane(destination, destination, hue, saturation, intensity, QZ_COLOR_HSI), QZ_OK);
  // Full saturation at hue 0 leaves green and blue at 0, so red must be 254 for the middle value
  // to be 127.
  EXPECT_EQ(destination.at<PixelRGB32>(0, 0), (PixelRGB32{0, 0, 254, 0}));
  TestImage hsl = ImageOf<PixelHSL32>({{{9, 9, 9, 9}}});
  ASSERT_EQ(ReplaceColorPlane(nullptr, hsl, hue, saturation, intensity, QZ_COLOR_HSL), QZ_OK);
  EXPECT_EQ(hsl.at<PixelHSL32>(0, 0), (PixelHSL32{127, 255, 0, 0}));
}

TEST(ReplaceColorPlane, SixteenBitPlanesBecomeChannels) {
  TestImage wide = ImageOf<PixelRGBU64>({{{1, 2, 3, 77}, {4, 5, 6, 88}}});
  const TestImage i16 = ImageOf<PixelI16>({{-5, 300}}), u16 = ImageOf<PixelU16>({{65535, 7}});
  ASSERT_EQ(ReplaceColorPlane(wide, nullptr, i16, nullptr, nullptr, QZ_COLOR_RGB), QZ_OK);
  // The channel is unsigned, so -5 becomes 0, while 300 is stored unscaled. The other channels and
  // the fourth member stay.
  EXPECT_EQ(test::PixelValues<PixelRGBU64>(wide), (std::vector<PixelRGBU64>{{1, 2, 0, 77}, {4, 5, 300, 88}}));
  ASSERT_EQ(ReplaceColorPlane(wide, nullptr, nullptr, nullptr, u16, QZ_COLOR_RGB), QZ_OK);
  // This call builds on the one before, so red is still 0 while blue takes the full 65535.
  EXPECT_EQ(wide.at<PixelRGBU64>(0, 0), (PixelRGBU64{65535, 2, 0, 77}));
  EXPECT_EQ(ReplaceColorPlane(wide, nullptr, i16, u16, nullptr, QZ_COLOR_RGB), QZ_ERROR_INVALID_IMAGE_TYPE);
  const TestImage floats = ImageOf<PixelFloat32>({{1, 2}});
  EXPECT_EQ(ReplaceColorPlane(wide, nullptr, floats, nullptr, nullptr, QZ_COLOR_RGB),
            QZ_ERROR_INVALID_IMAGE_TYPE);
}

TEST(ReplaceColorPlane, RefusesInTheOrderOfItsChecks) {
  const TestImage rgb(QZ_IMAGE_RGB32, 4, 3), wide(QZ_IMAGE_RGBU64, 4, 3), hsl(QZ_IMAGE_HSL32, 1, 1);
  const TestImage plane(QZ_IMAGE_U8, 4, 3), small(QZ_IMAGE_U8, 2, 2), smallWide(QZ_IMAGE_U16, 2, 2);
  // With a single plane the other components must come from a source, so a null source is refused
  // here.
  EXPECT_EQ(ReplaceColorPlane(nullptr, nullptr, plane, nullptr, nullptr, QZ_COLOR_RGB),
            QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(ReplaceColorPlane(rgb, nullptr, nullptr, nullptr, nullptr, QZ_COLOR_RGB), QZ_ERROR_NOT_AN_IMAGE);
  // Both the size and the mode are wrong, and the size is reported. The next call has a matching
  // size and gets as far as the mode.
  EXPECT_EQ(ReplaceColorPlane(rgb, nullptr, small, nullptr, nullptr, ColorMode(4)),
            QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(ReplaceColorPlane(rgb, nullptr, plane, nullptr, nullptr, ColorMode(4)),
            QZ_ERROR_UNSUPPORTED_COLOR_MODE);
  // For 64-bit pixels the order is the other way round: the size is wrong here too, but the mode
  // is reported.
  EXPECT_EQ(ReplaceColorPlane(wide, nullptr, smallWide, nullptr, nullptr, QZ_COLOR_HSL),
            QZ_ERROR_COLOR_MODE_NOT_YET_SUPPORTED);
  EXPECT_EQ(ReplaceColorPlane(rgb, hsl, plane, nullptr, nullptr, QZ_COLOR_RGB), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(ReplaceColorPlane(plane, nullptr, plane, nullptr, nullptr, QZ_COLOR_RGB),
            QZ_ERROR_INVALID_IMAGE_TYPE);
}

}  // namespace
}  // namespace qz
