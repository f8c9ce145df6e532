#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pixel/convert/pixel_cast.h"
#include "pixel/convert/vector_rows.h"
#include "pixel/every_target.h"

namespace qz {
namespace {

// The vector row against the rule of one pixel, for every given input.
template <class To, class From>
void ExpectSameAsOnePixel(const std::vector<From>& in) {
  std::vector<To> out(in.size());
  ConvertRow(in.data(), out.data(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const To expected = ConvertPixel<To>(in[i], CastRules{});
    ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(To)), 0) << i;
  }
}

template <class T>
std::vector<T> EveryValue() {
  std::vector<T> values;
  for (int64_t v = std::numeric_limits<T>::min(); v <= std::numeric_limits<T>::max(); ++v)
    values.push_back(T(v));
  return values;
}

TEST(VectorRows, GiveTheBytesOfTheRuleForEveryInput) {
  test::ForEveryTarget([] {
    ExpectSameAsOnePixel<PixelU16>(EveryValue<uint8_t>());
    ExpectSameAsOnePixel<PixelRGB32>(EveryValue<uint8_t>());
    ExpectSameAsOnePixel<PixelFloat32>(EveryValue<uint16_t>());

    // Every sum of the three channels, and every byte in every channel.
    std::vector<PixelRGB32> colours;
    for (int i = 0; i < 1 << 16; ++i) {
      colours.push_back({uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7 >> 3), uint8_t(i)});
    }
    colours.push_back({255, 255, 255, 255});
    ExpectSameAsOnePixel<PixelU8>(colours);

    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> floats = {
        std::nanf(""), -std::nanf(""), kInf,   -kInf,
        -0.0f,         0.0f,           0.5f,   254.9f,
        255.0f,        255.9f,         256.0f, -0.5f,
        -1.0f,         1e30f,          -1e30f, std::numeric_limits<float>::denorm_min()};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-300.0f, 600.0f);
    for (int i = 0; i < 100000; ++i) floats.push_back(spread(random));
    ExpectSameAsOnePixel<PixelU8>(floats);
  });
}

}  // namespace
}  // namespace qz
