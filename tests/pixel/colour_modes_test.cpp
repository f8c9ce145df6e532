/*
 * Pins the colour conversions in two ways: tables of worked values for the forward and inverse
 * functions, and sweeps that compare results with a plain atan2 formula or with OpenCV. A hue byte
 * counts 256 steps to the turn, so OpenCV's degrees are rescaled first and the difference is taken
 * the shorter way round the circle. The sweeps over all 2^24 colours gather a count or the worst
 * difference and check it once at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "pixel/colour/colour_modes.h"
#include "qzocore/qzocore.h"

namespace qz {
namespace {

// The expected triples hold hue, saturation and a third value, which is what sets the models apart
// most: for {10, 20, 30} it is the weighted luminance 18 in HSL, the maximum 30 in HSV and the
// midpoint (10 + 30) / 2 = 20 in HSI.
struct ForwardCase {
  Rgb rgb;
  HueSaturation hsl, hsv, hsi;
};

TEST(ColourModes, ForwardConversionsGiveTheWorkedValues) {
  const ForwardCase cases[] = {
      {{255, 0, 0}, {0, 255, 76}, {0, 255, 255}, {0, 255, 127}},
      {{0, 255, 0}, {85, 255, 150}, {85, 255, 255}, {85, 255, 127}},
      {{0, 0, 255}, {171, 255, 29}, {170, 255, 255}, {170, 255, 127}},
      {{255, 255, 0}, {43, 255, 226}, {42, 255, 255}, {42, 255, 127}},
      {{0, 255, 255}, {128, 255, 179}, {127, 255, 255}, {127, 255, 127}},
      {{255, 0, 255}, {213, 255, 105}, {213, 255, 255}, {213, 255, 127}},
      {{128, 128, 128}, {0, 0, 128}, {0, 0, 128}, {0, 0, 128}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{255, 255, 255}, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}},
      {{255, 0, 1}, {255, 255, 76}, {255, 255, 255}, {255, 255, 127}},  // hue capped, not wrapped
      {{10, 20, 30}, {149, 128, 18}, {149, 128, 30}, {149, 128, 20}},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.rgb.red) << "," << int(c.rgb.green) << "," << int(c.rgb.blue));
    EXPECT_EQ(RgbToHsl(c.rgb), c.hsl);
    EXPECT_EQ(RgbToHsv(c.rgb), c.hsv);
    EXPECT_EQ(RgbToHsi(c.rgb), c.hsi);
  }
}

TEST(ColourModes, InverseConversionsGiveTheWorkedValues) {
  // HSL: (luminance, saturation, hue).
  EXPECT_EQ(HslToRgb(76, 255, 0), (Rgb{254, 0, 0}));
  EXPECT_EQ(HslToRgb(128, 255, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(HslToRgb(0, 200, 77), (Rgb{0, 0, 0}));
  EXPECT_EQ(HslToRgb(255, 0, 99), (Rgb{255, 255, 255}));
  // Grey of luminance 1 to 113 comes back one less; the rescaling rounds its factor.
  EXPECT_EQ(HslToRgb(100, 0, 30), (Rgb{99, 99, 99}));
  EXPECT_EQ(HslToRgb(128, 0, 30), (Rgb{128, 128, 128}));

  EXPECT_EQ(HsvToRgb({85, 255, 255}), (Rgb{0, 255, 0}));
  EXPECT_EQ(HsvToRgb({0, 0, 128}), (Rgb{128, 128, 128}));
  // At full saturation the channels spread as far as the nearer end allows: 128 - 127 = 1 and 128
  // + 127 = 255 here. Intensity 255 leaves no room and gives white, and 127 spreads to 0 and 254.
  EXPECT_EQ(HsiToRgb({0, 255, 128}), (Rgb{255, 1, 1}));
  EXPECT_EQ(HsiToRgb({0, 255, 255}), (Rgb{255, 255, 255}));
  EXPECT_EQ(HsiToRgb({0, 255, 127}), (Rgb{254, 0, 0}));
  // HSV keeps the saturation of the lightness model, so bright colours lose it.
  EXPECT_EQ(HsvToRgb(RgbToHsv({251, 251, 255})), (Rgb{0, 0, 255}));
}

// The hue as a plain angle, from atan2 and exact constants.
uint8_t ReferenceHue(int r, int g, int b) {
  const double angle = std::atan2(std::sqrt(3.0) * (g - b), 2.0 * r - g - b);
  // atan2 gives -pi to pi, so blue, at -120 degrees, becomes 240.
  const double turn = angle < 0 ? angle + 2 * std::numbers::pi : angle;
  // 240 degrees are 170.67 steps of 256, and adding 0.5 before the cast rounds to 171. The cap at
  // 255 keeps a hue just below a full turn from wrapping to 0.
  return static_cast<uint8_t>(std::min(turn * 128 / std::numbers::pi + 0.5, 255.0));
}

TEST(ColourModes, HslHueAgreesWithTheAngleForEveryColour) {
  int differences = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const Rgb c{uint8_t(r), uint8_t(g), uint8_t(b)};
        differences += HslHue(c) != ReferenceHue(r, g, b);
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

// OpenCV's float HLS has the hue, lightness and saturation of mode 3. The sextants of mode 3 are 10922 steps
// of 65536 wide, not 10922.67, which moves a hue by up to 1.5 bytes; near white, the saturation's divisor
// 131072 - max - min differs from 2 - max - min.
TEST(ColourModes, HsiAgreesWithOpenCvHls) {
  cv::Mat rgb(256 * 256, 256, CV_8UC3);
  // Row i holds red i >> 8 and green i & 255, so the rows and columns together cover each colour
  // once.
  for (int i = 0; i < rgb.rows; ++i) {
    for (int b = 0; b < 256; ++b) rgb.at<cv::Vec3b>(i, b) = {uint8_t(i >> 8), uint8_t(i), uint8_t(b)};
  }
  cv::Mat floats, hls;
  rgb.convertTo(floats, CV_32FC3, 1 / 255.0);
  cv::cvtColor(floats, hls, cv::COLOR_RGB2HLS);
  double worstHue = 0, worstSaturation = 0, worstIntensity = 0;
  for (int i = 0; i < rgb.rows; ++i) {
    for (int b = 0; b < 256; ++b) {
      const cv::Vec3b c = rgb.at<cv::Vec3b>(i, b);
      const cv::Vec3f peer = hls.at<cv::Vec3f>(i, b);
      const HueSaturation ours = RgbToHsi({c[0], c[1], c[2]});
      // Greys have saturation 0 and no meaningful hue, so they are left out.
      if (peer[2] > 0) {
        const double hue = std::abs(ours.hue - peer[0] * 256 / 360.0);
        // Hues lie on a circle: 255 and 1 are 2 steps apart, not 254.
        worstHue = std::max(worstHue, std::min(hue, 256 - hue));
      }
      if (peer[1] < 0.98)
        worstSaturation = std::max(worstSaturation, std::abs(ours.saturation - peer[2] * 255.0));
      worstIntensity = std::max(worstIntensity, std::abs(ours.third - peer[1] * 255.0));
    }
  }
  EXPECT_LT(worstHue, 1.5);
  EXPECT_LT(worstSaturation, 1.0);
  // A dropped half costs 0.5, as for pure red with 127 against 127.5; the last 0.01 leaves room
  // for float error.
  EXPECT_LT(worstIntensity, 0.51);
}

TEST(ColourModes, XyzAndLabAgreeWithOpenCv) {
  cv::Mat rgb(1, 256 * 8, CV_32FC3);
  for (int i = 0; i < rgb.cols; ++i)
    rgb.at<cv::Vec3f>(i) = {float(i % 256), float((i * 7) % 256), float((i * 13) % 256)};
  cv::Mat xyz, lab;
  cv::cvtColor(rgb / 255.0, xyz, cv::COLOR_RGB2XYZ);
  // The linear variant, because the functions under test apply no gamma curve to the bytes.
  cv::cvtColor(rgb / 255.0, lab, cv::COLOR_LRGB2Lab);
  for (int i = 0; i < rgb.cols; ++i) {
    const cv::Vec3f c = rgb.at<cv::Vec3f>(i);
    double x, y, z, l, a, bStar;
    ConvertRGBValueToCIEXYZ(int(c[0]), int(c[1]), int(c[2]), &x, &y, &z);
    EXPECT_NEAR(x, xyz.at<cv::Vec3f>(i)[0], 2e-7);
    EXPECT_NEAR(y, xyz.at<cv::Vec3f>(i)[1], 2e-7);
    EXPECT_NEAR(z, xyz.at<cv::Vec3f>(i)[2], 2e-7);
    ConvertRGBValueToCIELab(int(c[0]), int(c[1]), int(c[2]), 0.950456, 1.0, 1.088754, &l, &a, &bStar);
    // Here l runs to 255 for white, and OpenCV's L to 100.
    EXPECT_NEAR(l / 2.55, lab.at<cv::Vec3f>(i)[0], 0.01);
    EXPECT_NEAR(a, lab.at<cv::Vec3f>(i)[1], 0.01);
    EXPECT_NEAR(bStar, lab.at<cv::Vec3f>(i)[2], 0.01);
  }
}

TEST(ColourModes, LabKeepsTheWorkedValuesAndLimitsTheWhite) {
  double x, y, z;
  ConvertRGBValueToCIEXYZ(255, 255, 255, &x, &y, &z);
  EXPECT_EQ(x, 0.950456);
  EXPECT_EQ(y, 1.0);
  EXPECT_EQ(z, 1.088754);
  double l, a, b;
  ConvertRGBValueToCIELab(255, 255, 255, 0.950456, 1.0, 1.088754, &l, &a, &b);
  EXPECT_NEAR(l, 255, 1e-9);
  EXPECT_NEAR(a, 0, 1e-9);
  EXPECT_NEAR(b, 0, 1e-9);
  ConvertRGBValueToCIELab(255, 0, 0, 0.950456, 1.0, 1.088754, &l, &a, &b);
  EXPECT_NEAR(l, 135.76, 0.01);
  EXPECT_NEAR(a, 80.09, 0.01);
  EXPECT_NEAR(b, 67.20, 0.01);
  // A white above D65, or not above 0, is D65's.
  for (const double white : {2.0, 0.0, -1.0, std::nan("")}) {
    // NaN is not above 0 either, as an ordered comparison with it is false.
    double l2, a2, b2;
    ConvertRGBValueToCIELab(200, 100, 50, white, white, white, &l2, &a2, &b2);
    ConvertRGBValueToCIELab(200, 100, 50, 0.950456, 1.0, 1.088754, &l, &a, &b);
    EXPECT_EQ(l2, l) << white;
    EXPECT_EQ(a2, a) << white;
    EXPECT_EQ(b2, b) << white;
  }
}

TEST(ConvertHSLtoRGB, WritesColourAndKeepsTheFourthByte) {
  const QzPixelHSL32 hsl = {76, 255, 0, 9};
  QzPixelRGB32 rgb = {1, 2, 3, 0x44};
  // The colour is written blue first, and the fourth byte stays the destination's 0x44 instead of
  // taking the source's 9.
  ConvertHSLtoRGB(&hsl, &rgb);
  EXPECT_EQ(rgb, (QzPixelRGB32{0, 0, 254, 0x44}));
}

}  // namespace
}  // namespace qz
