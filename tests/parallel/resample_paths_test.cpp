// The vector roads of resampling against the plain rule that they stand for, on every instruction set.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "parallel/resample/bilinear_vectors.h"
#include "parallel/resample/fixed_point.h"
#include "parallel/resample/quadratic.h"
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

}  // namespace
}  // namespace qz
