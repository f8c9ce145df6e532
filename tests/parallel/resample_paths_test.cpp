// The vector roads of resampling against the plain rule that they stand for, on every instruction set.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "parallel/resample/bilinear_vectors.h"
#include "parallel/resample/fixed_point.h"
#include "parallel/resample/quadratic.h"
#include "parallel/resample/spline_vectors.h"
#include "pixel/every_target.h"
#include "support/images.h"

namespace qz {
namespace {

using test::TestImage;

// Both images' pixels as `T`, and their range, as the resampling hands them to its kernels.
template <class T>
ResampleParams<T> Params(const TestImage& source, const TestImage& destination) {
  double minimum = 0, maximum = 255;  // colour
  if constexpr (std::is_same_v<T, float>) {
    minimum = -double{FLT_MAX};
    maximum = double{FLT_MAX};
  } else if constexpr (!std::is_same_v<T, PixelRGB32>) {
    minimum = std::numeric_limits<T>::min();
    maximum = std::numeric_limits<T>::max();
  }
  return {.source = PixelsOf<T>(std::as_const(*source)),
          .destination = PixelsOf<T>(*destination),
          .vertical = destination->height != source->height,
          .horizontal = destination->width != source->width,
          .minimum = minimum,
          .maximum = maximum};
}

// The same bytes, but any NaN matches any NaN: which NaN an addition of two passes on is the compiler's.
template <class T>
bool SameValues(const TestImage& a, const TestImage& b) {
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      const T p = a.at<T>(x, y), q = b.at<T>(x, y);
      if constexpr (std::is_same_v<T, float>) {
        if (std::isnan(p) && std::isnan(q)) continue;
      }
      if (std::memcmp(&p, &q, sizeof p) != 0) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
        return false;
      }
    }
  }
  return true;
}

template <class T>
void QuadraticMatchesTheRule(ImageType type) {
  struct Case {
    int width, height, newWidth, newHeight;
  } const cases[] = {{57, 100, 71, 331}, {130, 33, 4, 70}, {3, 9, 17, 9}, {40, 6, 40, 13}, {613, 41, 400, 7}};
  for (const Case& c : cases) {
    const TestImage source(type, c.width, c.height, 2, 5);
    if constexpr (std::is_same_v<T, float>) {
      const float specials[] = {INFINITY, -INFINITY, NAN, 3e38f, -3e38f};
      for (int i = 0; i < 5; ++i) source.at<float>((i * 11) % c.width, (i * 7) % c.height) = specials[i];
    }
    const TestImage expected(type, c.newWidth, c.newHeight), actual(type, c.newWidth, c.newHeight);
    const ResampleParams<T> rule = Params<T>(source, expected);
    constexpr auto origin = std::is_same_v<T, float> ? QuadraticOrigin::kZero : QuadraticOrigin::kHalf;
    if (rule.vertical && rule.horizontal) {
      QuadraticRowsWith<origin, false, true, true>(rule, 0, c.newHeight);
    } else if (rule.vertical) {
      QuadraticRowsWith<origin, false, true, false>(rule, 0, c.newHeight);
    } else {
      QuadraticRowsWith<origin, false, false, true>(rule, 0, c.newHeight);
    }
    test::ForEveryTarget([&] {
      // Two ranges, as the row loop may cut them.
      const ResampleParams<T> vectors = Params<T>(source, actual);
      QuadraticRows(vectors, 0, c.newHeight / 3);
      QuadraticRows(vectors, c.newHeight / 3, c.newHeight);
      EXPECT_TRUE(SameValues<T>(actual, expected)) << type << ": " << c.width << " x " << c.height;
    });
  }
}

TEST(ResamplePaths, QuadraticVectorsGiveTheRulesBitsForEveryOrdinaryType) {
  QuadraticMatchesTheRule<uint8_t>(QZ_IMAGE_U8);
  QuadraticMatchesTheRule<int16_t>(QZ_IMAGE_I16);
  QuadraticMatchesTheRule<uint16_t>(QZ_IMAGE_U16);
  QuadraticMatchesTheRule<float>(QZ_IMAGE_SGL);
  QuadraticMatchesTheRule<PixelRGB32>(QZ_IMAGE_RGB32);
}

// Every pair of bytes at the fractions where splitting them into 16-bit halves could go wrong: on and beside
// the multiples of 2^16 and of 2^15, and next to 0 and to one, which some lanes take whole.
TEST(ResamplePaths, ByteMixesInHalvesGiveTheRulesBytesForEveryPairOfValues) {
  std::vector<uint32_t> fractions = {0,          1,          0x7FFF,     0x8000,     0x8001,    0x40000000,
                                     0x7FFF7FFF, 0x7FFF8000, 0x7FFF8001, 0x7FFFFFFF, 0x80000000};
  for (uint32_t high = 1; high < 0x8000; high += 0x3F1) {
    for (const int32_t beside : {-0x8001, -0x8000, -0x7FFF, -1, 0, 1, 0x7FFF, 0x8000}) {
      fractions.push_back((high << 16) + static_cast<uint32_t>(beside));
    }
  }
  std::vector<uint8_t> a, b;
  for (int p = 0; p < 256; ++p) {
    for (int q = 0; q < 256; ++q) {
      a.push_back(static_cast<uint8_t>(p));
      b.push_back(static_cast<uint8_t>(q));
    }
  }
  test::ForEveryTarget([&] {
    std::vector<uint8_t> mixed(a.size());
    for (const uint32_t fraction : fractions) {
      MixSmallBetween(a.data(), b.data(), fraction, mixed.data(), a.size());
      for (size_t i = 0; i < a.size(); ++i) {
        const int expected = a[i] + FixedPoint31::MulFraction(b[i] - a[i], fraction);
        ASSERT_EQ(mixed[i], expected) << a[i] + 0 << " to " << b[i] + 0 << " at " << fraction;
      }
    }
  });
}

// The sweep's lanes multiply by the pivot's reciprocal where that narrows to the float that the division
// gives. Each lane here is a line whose third quotient is exactly a float, or exactly the middle between
// two, which is where a product a unit off narrows the other way in some rounding mode.
TEST(ResamplePaths, SplineSweepGivesTheDivisionsFloatsAtTheEdgesOfEveryRoundingMode) {
  constexpr int n = 5;
  // Node 2's pivot is 1.875, and (3 x (0.625 + low)) / 1.875 is 1 + low / 0.625.
  const float lows[] = {0, 0.625f * 0x1p-24f, 0.625f * 0x1p-23f, -0.625f * 0x1p-24f};
  std::vector<float> y(static_cast<size_t>(n) * kSplineLanes);
  for (int j = 0; j < kSplineLanes; ++j) {
    const float scale = std::ldexp(j % 2 ? -1.0f : 1.0f, (j / 8) * 40 - 100);
    const float low = lows[j / 2 % 4] * scale;
    // Node 1's second difference is 0, so that node 2's sweep starts from u = 0.
    const float line[n] = {2 * low, low, 0, 0.625f * scale, 0.5f * scale};
    for (int i = 0; i < n; ++i) y[i * kSplineLanes + j] = line[i];
  }
  std::vector<double> pivot(n), reciprocal(n);
  float factor = 0;
  for (int i = 1; i < n - 1; ++i) {
    pivot[i] = static_cast<float>(0.5 * factor + 2.0);
    reciprocal[i] = 1.0 / pivot[i];
    factor = static_cast<float>(-0.5 / pivot[i]);
  }
  for (const int rounding : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(rounding);
    std::vector<float> expected(y.size(), 0.0f);
    for (int i = 1; i < n - 1; ++i) {
      for (int j = 0; j < kSplineLanes; ++j) {
        const auto at = [&](int node) { return static_cast<double>(y[node * kSplineLanes + j]); };
        expected[i * kSplineLanes + j] = static_cast<float>(
            (3.0 * ((at(i - 1) - 2.0 * at(i)) + at(i + 1)) - 0.5 * expected[(i - 1) * kSplineLanes + j]) /
            pivot[i]);
      }
    }
    test::ForEveryTarget([&] {
      std::vector<float> u(y.size(), -1.0f);
      SplineSweep(y.data(), pivot.data(), reciprocal.data(), u.data(), n);
      for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < kSplineLanes; ++j) {
          const size_t k = static_cast<size_t>(i * kSplineLanes + j);
          EXPECT_EQ(std::memcmp(&u[k], &expected[k], sizeof(float)), 0)
              << "node " << i << ", lane " << j << ", rounding " << rounding << ": " << u[k] << " for "
              << expected[k];
        }
      }
    });
    std::fesetround(FE_TONEAREST);
  }
}

}  // namespace
}  // namespace qz
