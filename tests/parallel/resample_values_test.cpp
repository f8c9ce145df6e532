// The pixels that each resampling method gives, against closed formulas and worked examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "pixel/every_target.h"
#include "support/images.h"

namespace qz {
namespace {

using test::ImageOf;
using test::PixelValues;
using test::TestImage;

// Resamples a whole image given as rows and returns the destination's pixels row after row, so
// that pixel (x, y) is at y * width + x. The image type follows from Pixel.
template <class Pixel>
std::vector<Pixel> Resampled(const std::vector<std::vector<Pixel>>& rows, int width, int height,
                             InterpolationMethod method) {
  const TestImage source = ImageOf<Pixel>(rows);
  const TestImage destination(source->pixelType);
  EXPECT_EQ(ResampleImpl(source, destination, nullptr, width, height, method), QZ_OK);
  return PixelValues<Pixel>(destination);
}

using Bytes = std::vector<uint8_t>;

TEST(ResampleZeroOrder, TakesTheNearestPixelAndReplicatesWholeFactors) {
  EXPECT_EQ(Resampled<uint8_t>({{1, 2}, {3, 4}, {5, 6}}, 4, 6, QZ_INTERPOLATE_ZERO_ORDER),
            (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4, 5, 5, 6, 6, 5, 5, 6, 6}));
  // Positions are i x (3 - 1) / (7 - 1), that is 0, 0.33, 0.67, 1, 1.33, 1.67 and 2, and the
  // nearest pixels are 0, 0, 1, 1, 1, 2 and 2. The ends of both rows coincide.
  EXPECT_EQ(Resampled<uint8_t>({{0, 1, 2}}, 7, 1, QZ_INTERPOLATE_ZERO_ORDER), (Bytes{0, 0, 1, 1, 1, 2, 2}));
  // With one destination pixel there is no step, and zero order takes the first source pixel.
  // Bilinear and the spline take the last one instead.
  EXPECT_EQ(Resampled<uint8_t>({{0, 1, 2, 3, 4}}, 1, 1, QZ_INTERPOLATE_ZERO_ORDER), Bytes{0});
  EXPECT_EQ(Resampled<uint8_t>({{0}, {1}, {2}, {3}, {4}}, 1, 3, QZ_INTERPOLATE_ZERO_ORDER), (Bytes{0, 2, 4}));
  // Floats are moved as words, payloads and all.
  const float quiet = std::bit_cast<float>(0x7FC01234u);
  const std::vector<float> floats = Resampled<float>({{quiet, -0.0f, 1.5f}}, 5, 2, QZ_INTERPOLATE_ZERO_ORDER);
  // Indices 0 and 5 are the first pixels of the two rows. The comparison uses bits because a NaN
  // is unequal even to itself, and because -0.0 == 0.0 would hide a lost sign.
  for (int i : {0, 5}) EXPECT_EQ(std::bit_cast<uint32_t>(floats[i]), 0x7FC01234u);
  EXPECT_EQ(std::bit_cast<uint32_t>(floats[2]), 0x80000000u);
}

TEST(ResampleBilinear, RoundsHalvesUpAndGoesRoundTheHueCircle) {
  // The middle of 1 and 0 is 1 + floor(-0.5 + 0.5) = 1, and that of 0 and 1 is 0 + floor(0.5 +
  // 0.5) = 1. A half thus goes up whichever way the values run.
  EXPECT_EQ(Resampled<uint8_t>({{1, 0}}, 3, 1, QZ_INTERPOLATE_BILINEAR), (Bytes{1, 1, 0}));
  EXPECT_EQ(Resampled<uint8_t>({{0, 1}}, 3, 1, QZ_INTERPOLATE_BILINEAR), (Bytes{0, 1, 1}));
  EXPECT_EQ(Resampled<uint8_t>({{0, 1, 2, 3, 9}}, 1, 1, QZ_INTERPOLATE_BILINEAR), Bytes{9});

  const PixelHSL32 a = {10, 20, 250, 0}, b = {30, 40, 4, 100};
  const std::vector<PixelHSL32> hsl = Resampled<PixelHSL32>({{a, b}}, 3, 1, QZ_INTERPOLATE_BILINEAR);
  // From hue 250 to hue 4 the short way is +10 and not -246, so the middle is 255. The RGB pixel
  // below holds the same bytes and has no circle: its middle is 127. The fourth byte is mixed like
  // the others.
  EXPECT_EQ(hsl[1], (PixelHSL32{20, 30, 255, 50}));
  const std::vector<PixelRGB32> rgb =
      Resampled<PixelRGB32>({{{10, 20, 250, 0}, {30, 40, 4, 100}}}, 3, 1, QZ_INTERPOLATE_BILINEAR);
  EXPECT_EQ(rgb[1], (PixelRGB32{20, 30, 127, 50}));
}

// With steps of one half every weight is exact: a = p + round(d / 2), then the same down the columns.
TEST(ResampleBilinear, EqualsTheFixedPointFormulaOnHalfSteps) {
  const TestImage source(QZ_IMAGE_U16, 5, 4, 0, 8);
  const TestImage destination(QZ_IMAGE_U16);
  ASSERT_EQ(ResampleImpl(source, destination, nullptr, 9, 7, QZ_INTERPOLATE_BILINEAR), QZ_OK);
  // floor and not a cast, which would round negative differences toward zero: from 5 to 2, half of
  // -3 plus 0.5 is -1, which gives 4. From 5 to 0 it is floor(-2.0) = -2 and gives 3, where a cast
  // agrees; from 5 to 1 both give 3.
  const auto half = [](int p, int q) { return p + static_cast<int>(std::floor((q - p) / 2.0 + 0.5)); };
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 9; ++i) {
      const auto at = [&](int x, int y) -> int { return source.at<uint16_t>(x, y); };
      // Even columns lie on a source pixel and read it alone, so column 8 takes source column 4
      // and does not look for a column 5.
      const auto row = [&](int y) { return i % 2 ? half(at(i / 2, y), at(i / 2 + 1, y)) : at(i / 2, y); };
      const int expected = j % 2 ? half(row(j / 2), row(j / 2 + 1)) : row(j / 2);
      EXPECT_EQ(destination.at<uint16_t>(i, j), expected) << i << ", " << j;
    }
  }
}

// Bilinear as a plain per-pixel rule: positions i x step with the step truncated to 31 fractional bits, and
// each mix a + round(d x fraction), halves up; the last row and column take the last source row and column.
template <class Element, int channels>
void ExpectBilinearModel(ImageType type, int width, int height, int newWidth, int newHeight) {
  const TestImage source(type, width, height, 0, static_cast<uint32_t>(width * 31 + newWidth));
  const TestImage destination(type);
  ASSERT_EQ(ResampleImpl(source, destination, nullptr, newWidth, newHeight, QZ_INTERPOLATE_BILINEAR), QZ_OK);
  // The step in units of 2^-31, cut and not rounded. For 40 to 23 it is 39 / 22 = 1.7727: the
  // whole 1 and the fraction are converted separately and added. The maximum keeps a destination
  // of one pixel from dividing by zero.
  const auto fixed = [](int from, int to) {
    const double step = (from - 1.0) / std::max(to - 1, 1);
    return static_cast<int64_t>(step) * (int64_t{1} << 31) +
           static_cast<int64_t>((step - static_cast<int64_t>(step)) * 0x1p31);
  };
  const int64_t stepX = fixed(width, newWidth), stepY = fixed(height, newHeight);
  const bool hue = type == QZ_IMAGE_HSL32;
  const auto mix = [&](int channel, int64_t a, int64_t b, int64_t fraction) {
    int64_t d = b - a;
    const bool circular = hue && channel == 2;
    // Takes the shorter way round the circle: 4 - 250 = -246 becomes 10. A difference of exactly
    // 128 becomes -128, and -128 becomes 128.
    if (circular) d = d > 127 ? d - 256 : d < -127 ? d + 256 : d;
    const int64_t mixed =
        a + static_cast<int64_t>(std::floor(static_cast<double>(d * fraction) / 0x1p31 + 0.5));
    // The sum can leave 0..255 in either direction. Three quarters of the way from 250 to 4 it is
    // 250 + 8 = 258, which wraps to 2; adding 256 before the remainder does the same for negative
    // sums.
    return circular ? (mixed + 256) % 256 : mixed;
  };
  const auto sample = [&](int x, int y, int k) -> int64_t {
    // lineWidth counts pixels, not bytes, so the channel count multiplies the whole pixel index.
    return static_cast<const Element*>(source->pixels)[(int64_t{y} * source->lineWidth + x) * channels + k];
  };
  for (int j = 0; j < newHeight; ++j) {
    const int64_t row = j * stepY;
    const int upper = j == newHeight - 1 ? height - 1 : static_cast<int>(row >> 31);
    // The last row mixes a source row with itself, so its fraction has no effect. Without this
    // case a whole step, such as 28 / 2 = 14 for 29 rows to 3, would land on the last source row
    // and read the one after it.
    const int lower = j == newHeight - 1 ? upper : upper + 1;
    for (int i = 0; i < newWidth; ++i) {
      const int64_t column = newWidth == width ? int64_t{i} << 31 : i * stepX;
      const int c = static_cast<int>(column >> 31);
      for (int k = 0; k < channels; ++k) {
        const auto along = [&](int y) {
          // Has to come before the mix: in the last column the cut step may end just short of the
          // last pixel, or land on it, where c + 1 lies outside the row.
          if (i == newWidth - 1) return sample(width - 1, y, k);
          if (newWidth == width) return sample(i, y, k);
          return mix(k, sample(c, y, k), sample(c + 1, y, k), column & 0x7FFFFFFF);
        };
        // The row mixes are already rounded to whole values before the column mix. One rounding at
        // the end would give other results in places.
        const int64_t expected = mix(k, along(upper), along(lower), row & 0x7FFFFFFF);
        const Element actual = static_cast<const Element*>(
            destination->pixels)[(int64_t{j} * destination->lineWidth + i) * channels + k];
        ASSERT_EQ(actual, expected) << "type " << type << ", " << width << " x " << height << " to "
                                    << newWidth << " x " << newHeight << ", pixel " << i << ", " << j
                                    << ", channel " << k;
      }
    }
  }
}

// On every instruction set: a strong reduction takes the gathering road of the byte mixes.
TEST(ResampleBilinear, EqualsThePerPixelRuleOfEveryIntegerType) {
  test::ForEveryTarget([] {
    // The steps along x run from 36 / 1099, many outputs between two pixels, over 699 / 456 = 1.5
    // and 1299 / 210 = 6.2 to 39 / 2 = 19.5. The last two sizes keep the width or the height, so
    // that only one direction is resampled.
    for (const auto& [width, height, newWidth, newHeight] :
         {std::tuple(37, 29, 1100, 3), std::tuple(1300, 5, 611, 17), std::tuple(1300, 4, 211, 5),
          std::tuple(700, 6, 457, 4), std::tuple(9, 40, 9, 23), std::tuple(40, 9, 3, 9)}) {
      ExpectBilinearModel<uint8_t, 1>(QZ_IMAGE_U8, width, height, newWidth, newHeight);
      ExpectBilinearModel<int16_t, 1>(QZ_IMAGE_I16, width, height, newWidth, newHeight);
      ExpectBilinearModel<uint16_t, 1>(QZ_IMAGE_U16, width, height, newWidth, newHeight);
      ExpectBilinearModel<uint8_t, 4>(QZ_IMAGE_RGB32, width, height, newWidth, newHeight);
      ExpectBilinearModel<uint8_t, 4>(QZ_IMAGE_HSL32, width, height, newWidth, newHeight);
    }
  });
}

TEST(ResampleBilinear, FollowsTheBilinearSurfaceOnFloats) {
  const TestImage source(QZ_IMAGE_SGL, 11, 9, 0, 6);
  const TestImage destination(QZ_IMAGE_SGL);
  ASSERT_EQ(ResampleImpl(source, destination, nullptr, 17, 13, QZ_INTERPOLATE_BILINEAR), QZ_OK);
  for (int j = 0; j < 13; ++j) {
    for (int i = 0; i < 17; ++i) {
      const double x = i * 10.0 / 16, y = j * 8.0 / 12;
      // Held at the last interval, so that the final node is its right end: x = 10 gives c = 9 and
      // s = 1, and column 11 is not read.
      const int c = std::min(static_cast<int>(x), 9), r = std::min(static_cast<int>(y), 7);
      const double s = x - c, t = y - r;
      const auto at = [&](int dx, int dy) -> double { return source.at<float>(c + dx, r + dy); };
      const double expected =
          (at(0, 0) * (1 - s) + at(1, 0) * s) * (1 - t) + (at(0, 1) * (1 - s) + at(1, 1) * s) * t;
      EXPECT_NEAR(destination.at<float>(i, j), expected, 1e-3) << i << ", " << j;
    }
  }
}

// A position on a node takes the node's value, so an infinity beside it does not spread into the row.
TEST(ResampleBilinear, FloatNodesTakeTheirValueWhateverLiesBesideThem) {
  const float inf = INFINITY, nan = NAN;
  // The values are compared with ==, under which infinities of one sign match, and a NaN is
  // allowed to match a NaN. std::ranges::equal also fails when the lengths differ.
  const auto expect = [](const std::vector<float>& got, const std::vector<float>& want, uint32_t cores) {
    const bool same = std::ranges::equal(
        got, want, [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); });
    EXPECT_TRUE(same) << testing::PrintToString(got) << " on " << cores << " cores";
  };
  const uint32_t all = SetNumCores(0);
  for (uint32_t cores : {1u, all}) {
    SetNumCores(cores);
    // Between an infinity and a finite value lies a NaN; on the nodes beside it lie their own values.
    expect(Resampled<float>({{1, 2, 3}, {4, inf, 6}, {7, 8, 9}}, 5, 3, QZ_INTERPOLATE_BILINEAR),
           {1, 1.5, 2, 2.5, 3, 4, inf, inf, nan, 6, 7, 7.5, 8, 8.5, 9}, cores);
    // The same source stretched downwards. Going from 2 to infinity the middle is infinite, but
    // from infinity to 8 it is inf + (8 - inf) / 2, which is a NaN.
    expect(Resampled<float>({{1, 2, 3}, {4, inf, 6}, {7, 8, 9}}, 3, 5, QZ_INTERPOLATE_BILINEAR),
           {1, 2, 3, 2.5, inf, 4.5, 4, inf, 6, 5.5, nan, 7.5, 7, 8, 9}, cores);
    // The last column and the last row.
    expect(Resampled<float>({{1, 2, 3}, {4, 5, inf}}, 5, 2, QZ_INTERPOLATE_BILINEAR),
           {1, 1.5, 2, 2.5, 3, 4, 4.5, 5, inf, inf}, cores);
    // A last row that falls between source rows still takes the last one alone.
    expect(Resampled<float>({{5, 4}, {5, 4}, {inf, 4}}, 2, 4, QZ_INTERPOLATE_BILINEAR),
           {5, 4, 5, 4, inf, 4, inf, 4}, cores);
  }
  // These tests have no fixture that would restore the core count.
  SetNumCores(0);
}

// Three-point interpolation is exact for a surface that is quadratic along each direction.
TEST(ResampleQuadratic, ReproducesAParabola) {
  const auto surface = [](double x, double y) {
    return 0.5 * x * x - 3 * x + 2 + 0.25 * y * y + y - 0.1 * x * y;
  };
  for (ImageType type : {QZ_IMAGE_SGL, QZ_IMAGE_U16}) {
    // The surface falls to -2.5 at x = 3, y = 0. Scaled by 100 and shifted, that sample is -250 +
    // 1000 = 750 and fits an unsigned type, and the scale keeps two decimals.
    const double offset = type == QZ_IMAGE_U16 ? 1000 : 0;
    const TestImage source(type, 12, 10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        if (type == QZ_IMAGE_SGL)
          source.at<float>(x, y) = static_cast<float>(surface(x, y));
        else
          source.at<uint16_t>(x, y) = static_cast<uint16_t>(std::lround(surface(x, y) * 100 + offset));
      }
    }
    const TestImage destination(type);
    ASSERT_EQ(ResampleImpl(source, destination, nullptr, 23, 7, QZ_INTERPOLATE_QUADRATIC), QZ_OK);
    for (int j = 0; j < 7; ++j) {
      for (int i = 0; i < 23; ++i) {
        // Destination pixel i lies at i x 11 / 22 on the source, and row j at j x 9 / 6, so the
        // columns have steps of 0.5 and the rows of 1.5.
        const double exact = surface(i * 11.0 / 22, j * 9.0 / 6);
        if (type == QZ_IMAGE_SGL) {
          EXPECT_NEAR(destination.at<float>(i, j), exact, 1e-4) << i << ", " << j;
        } else {
          // Integer samples are rounded, then the result truncated.
          EXPECT_NEAR(destination.at<uint16_t>(i, j), exact * 100 + offset - 0.5, 1.6) << i << ", " << j;
        }
      }
    }
  }
}

// The parabola through three samples weighs them 0.375, 0.75 and -0.125 half a step off its middle
// one. At 0.5 the int16 row gives -11250 - 22500 - 3750 = -37500, held at -32768. At 1.5 the
// middle sample is number 2, and -11250 + 22500 - 3750 = 7500; for bytes the same place gives
// 159.375, cut to 159.
TEST(ResampleQuadratic, ClampsOvershootToTheRange) {
  EXPECT_EQ(Resampled<uint8_t>({{0, 0, 255, 255}}, 7, 1, QZ_INTERPOLATE_QUADRATIC),
            (Bytes{0, 0, 0, 159, 255, 255, 255}));
  EXPECT_EQ(Resampled<int16_t>({{-30000, -30000, 30000, 30000}}, 7, 1, QZ_INTERPOLATE_QUADRATIC),
            (std::vector<int16_t>{-30000, -32768, -30000, 7500, 30000, 32767, 30000}));
  // A single destination pixel takes the first sample here, as in zero order.
  EXPECT_EQ(Resampled<uint8_t>({{7, 1, 2, 3, 9}}, 1, 1, QZ_INTERPOLATE_QUADRATIC), Bytes{7});
}

// The natural cubic spline through four samples at 0, 1, 2, 3, its second derivatives M1 and M2 from
// M0 + 4 M1 + M2 = 6 (y0 - 2 y1 + y2) and M1 + 4 M2 + M3 = 6 (y1 - 2 y2 + y3), with M0 = M3 = 0.
double NaturalSpline(const double (&y)[4], double x) {
  const double d1 = 6 * (y[0] - 2 * y[1] + y[2]), d2 = 6 * (y[1] - 2 * y[2] + y[3]);
  // The two equations solved for M1 and M2. For -7, 10, -25, 20 the right sides are -312 and 480,
  // so M1 = -115.2 and M2 = 148.8, and 4 x -115.2 + 148.8 is -312 again.
  const double m[4] = {0, (4 * d1 - d2) / 15, (4 * d2 - d1) / 15, 0};
  // At x = 3 the last interval is used with b = 1, which gives y[3]; k = 3 would read past both
  // arrays.
  const int k = std::min(static_cast<int>(x), 2);
  const double b = x - k, a = 1 - b;
  return m[k] * a * a * a / 6 + m[k + 1] * b * b * b / 6 + (y[k] - m[k] / 6) * a +
         (y[k + 1] - m[k + 1] / 6) * b;
}

TEST(ResampleSpline, FollowsTheNaturalSplineAndKeepsTheSamples) {
  const double samples[4] = {-7, 10, -25, 20};
  const std::vector<float> floats = Resampled<float>({{-7, 10, -25, 20}}, 7, 1, QZ_INTERPOLATE_SPLINE);
  const std::vector<int16_t> shorts = Resampled<int16_t>({{-7, 10, -25, 20}}, 7, 1, QZ_INTERPOLATE_SPLINE);
  const std::vector<uint16_t> columns =
      Resampled<uint16_t>({{93}, {110}, {75}, {120}}, 1, 13, QZ_INTERPOLATE_SPLINE);
  for (int i = 0; i < 7; ++i) {
    const double exact = NaturalSpline(samples, i * 0.5);
    EXPECT_NEAR(floats[i], exact, 1e-4) << i;
    // Halves go up. At position 0.5 the curve is -2.4 - 3.5 + 14.6 = 8.7, so the short is 9 while
    // the float keeps 8.7.
    EXPECT_EQ(shorts[i], std::floor(exact + 0.5)) << i;
  }
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(columns[i], std::floor(NaturalSpline(samples, i * 0.25) + 100.5)) << i;
  }
  // With steps of 0.5 the even pixels lie on the nodes, where the spline has to return the samples
  // themselves.
  for (int i : {0, 2, 4, 6}) EXPECT_EQ(shorts[i], samples[i / 2]);

  // Negative results round to the nearest too.
  EXPECT_EQ(Resampled<int16_t>({{-5, -5, -5, -5}}, 9, 1, QZ_INTERPOLATE_SPLINE), std::vector<int16_t>(9, -5));
  // One destination pixel takes the last sample.
  EXPECT_EQ(Resampled<uint8_t>({{1, 2, 3, 9}}, 1, 1, QZ_INTERPOLATE_SPLINE), Bytes{9});
}

TEST(ResampleSpline, RowsThenColumnsRoundOnlyAtTheEnd) {
  const double rows[4][4] = {{3, 40, 12, 90}, {60, 7, 33, 18}, {21, 80, 5, 44}, {70, 15, 66, 9}};
  std::vector<std::vector<uint8_t>> pixels(4, std::vector<uint8_t>(4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels[y][x] = static_cast<uint8_t>(rows[y][x]);
  const Bytes result = Resampled<uint8_t>(pixels, 7, 10, QZ_INTERPOLATE_SPLINE);
  for (int j = 0; j < 10; ++j) {
    for (int i = 0; i < 7; ++i) {
      double column[4];
      // The four source rows are evaluated at this x and stay unrounded doubles; the spline down
      // the column then runs through these values.
      for (int y = 0; y < 4; ++y) column[y] = NaturalSpline(rows[y], i * 0.5);
      const double exact = std::clamp(NaturalSpline(column, j / 3.0), 0.0, 255.0);
      // Every third row of the result lies on a source row, since the step is 3 / 9, and must
      // match exactly. Between them a difference of 1 is allowed, for values close to a rounding
      // boundary.
      EXPECT_NEAR(result[j * 7 + i], std::floor(exact + 0.5), j % 3 == 0 ? 0 : 1) << i << ", " << j;
    }
  }
}

TEST(ResampleSpline, ColourGoesThroughPlanesAndHuesRoundTheCircle) {
  // Along the circle these hues are 250, 252, 258 and 260. A spline through the plain numbers
  // would drop from 252 to 2 and pass through hues near the middle of the range.
  const PixelHSL32 line[4] = {{10, 50, 250, 7}, {20, 60, 252, 7}, {30, 70, 2, 7}, {40, 80, 4, 7}};
  const std::vector<PixelHSL32> hsl =
      Resampled<PixelHSL32>({{line[0], line[1], line[2], line[3]}}, 7, 1, QZ_INTERPOLATE_SPLINE);
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(hsl[i].hue >= 245 || hsl[i].hue <= 10) << i << ": " << int{hsl[i].hue};
    // The spline clears the fourth byte, although the source holds 7 in it.
    EXPECT_EQ(hsl[i].spare, 0);
  }
  EXPECT_EQ(hsl[2].hue, 252);
  EXPECT_EQ(hsl[4].hue, 2);
  // The luminances 10, 20, 30, 40 lie on a line, whose second differences are 0, so the spline is
  // the line itself and gives 25 at position 1.5.
  EXPECT_EQ(hsl[3].luminance, 25);

  const std::vector<PixelRGB32> rgb = Resampled<PixelRGB32>(
      {{{1, 200, 93, 9}, {2, 150, 110, 9}, {3, 100, 75, 9}, {4, 50, 120, 9}}}, 7, 1, QZ_INTERPOLATE_SPLINE);
  // The red values alone as a grey row. Equal results show that the other channels do not
  // influence this one.
  const Bytes red = Resampled<uint8_t>({{93, 110, 75, 120}}, 7, 1, QZ_INTERPOLATE_SPLINE);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(rgb[i].red, red[i]) << i;
    // Green falls by 50 per source pixel and so by 25 per destination pixel: 200, 175, 150 and on
    // to 50.
    EXPECT_EQ(rgb[i].green, 200 - 25 * i) << i;
    EXPECT_EQ(rgb[i].alpha, 0) << i;
  }
}

}  // namespace
}  // namespace qz
