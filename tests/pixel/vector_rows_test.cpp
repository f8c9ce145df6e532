/*
 * Holds the vector row functions to the results of the one-pixel rule, byte for byte, under every
 * instruction set that ForEveryTarget selects. ConvertRow is checked against ConvertPixel on full
 * value ranges and on random data, with and without streaming, and SplitRgb32Row against the
 * channels of its input. The tests that vary offset and width fill the output with 0xA5
 * beforehand, so that a write outside the row shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pixel/convert/pixel_cast.h"
#include "pixel/convert/vector_rows.h"
#include "pixel/every_target.h"
#include "pixel/planes/plane_rows.h"

namespace qz {
namespace {

// The vector row against the rule of one pixel, for every given input.
template <class To, class From>
void ExpectSameAsOnePixel(const std::vector<From>& in) {
  std::vector<To> out(in.size());
  ConvertRow(in.data(), out.data(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const To expected = ConvertPixel<To>(in[i], CastRules{});
    // Comparing bytes is stricter than ==, which would treat -0.0f and 0.0f as equal and a NaN as
    // different from itself.
    ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof(To)), 0) << i;
  }
}

template <class T>
std::vector<T> EveryValue() {
  std::vector<T> values;
  // The counter is 64-bit because a counter of type T would wrap at its maximum and the loop would
  // never end.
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
    // Blue and green run through each of their 65536 pairs, and red follows from i: i = 256 gives
    // blue 0, green 1 and red 256 * 7 / 8 = 224.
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
    // The generator is created with a fixed seed inside the body, so each target gets the same
    // values. The range reaches past both ends of 0 to 255, so clamping is covered on either side.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-300.0f, 600.0f);
    for (int i = 0; i < 100000; ++i) floats.push_back(spread(random));
    ExpectSameAsOnePixel<PixelU8>(floats);
  });
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Rows streamed past the caches start at every offset from a cache line and run for every width up to a few
// lines, and give the bytes of the rule, with nothing written beside them.
template <class To, class From>
void ExpectStreamedRowsAsOnePixel(std::mt19937& random) {
  constexpr size_t kMost = 200;
  std::vector<From> in(kMost);
  for (From& v : in) {
    // One 32-bit draw fills one pixel, so From may be at most 4 bytes; a larger type would read
    // past bits.
    const uint32_t bits = static_cast<uint32_t>(random());
    std::memcpy(&v, &bits, sizeof(From));
  }
  alignas(64) uint8_t out[(kMost + 64) * sizeof(To) + 128];
  // Steps by whole pixels, so the To pointer stays aligned for its type. As the buffer starts on a
  // 64-byte boundary, offset is also the distance from that boundary.
  for (size_t offset = 0; offset < 64; offset += sizeof(To)) {
    // Widths go one by one up to 70, where the handling of row ends matters most, then by 13,
    // which lands exactly on 200.
    for (size_t width = 1; width <= kMost; width += width < 70 ? 1 : 13) {
      std::memset(out, 0xA5, sizeof out);
      ConvertRow(in.data(), reinterpret_cast<To*>(out + offset), width, true);
      for (size_t i = 0; i < width; ++i) {
        const To expected = ConvertPixel<To>(in[i], CastRules{});
        ASSERT_EQ(std::memcmp(out + offset + i * sizeof(To), &expected, sizeof(To)), 0) << offset << " " << i;
      }
      // Looks at the whole buffer, including the bytes before the offset and the spare space after
      // the longest row.
      for (size_t b = 0; b < sizeof out; ++b) {
        if (b < offset || b >= offset + width * sizeof(To)) {
          ASSERT_EQ(out[b], 0xA5) << offset << " " << width;
        }
      }
    }
  }
}

TEST(VectorRows, StreamedGiveTheSameBytesAtEveryWidthAndAlignment) {
  test::ForEveryTarget([] {
    std::mt19937 random(9);
    ExpectStreamedRowsAsOnePixel<PixelU16, PixelU8>(random);
    ExpectStreamedRowsAsOnePixel<PixelFloat32, PixelU16>(random);
    ExpectStreamedRowsAsOnePixel<PixelRGB32, PixelU8>(random);
    ExpectStreamedRowsAsOnePixel<PixelU8, PixelRGB32>(random);
  });
}

TEST(PlaneRows, SplitGivesTheChannelsAtEveryWidthAndAlignment) {
  test::ForEveryTarget([] {
    std::mt19937 random(11);
    constexpr size_t kMost = 300;
    std::vector<PixelRGB32> in(kMost);
    for (PixelRGB32& p : in) p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
    // Each plane row is 428 bytes, which is not a multiple of 64. At offset 0 the three outputs
    // therefore start 0, 44 and 24 bytes past a 64-byte boundary, so they are not aligned alike.
    alignas(64) uint8_t planes[3][kMost + 128];
    for (const bool streamed : {false, true}) {
      for (size_t offset : {0, 1, 17, 63}) {
        for (size_t width = 1; width <= kMost; width += width < 70 ? 1 : 29) {
          std::memset(planes, 0xA5, sizeof planes);
          SplitRgb32Row(in.data(), planes[0] + offset, planes[1] + offset, planes[2] + offset, width,
                        streamed);
          for (size_t b = 0; b < kMost + 128; ++b) {
            const bool inside = b >= offset && b < offset + width;
            // Inside the row the byte must be the channel of its pixel, and outside it the filler
            // must remain.
            ASSERT_EQ(planes[0][b], inside ? in[b - offset].red : 0xA5) << streamed << offset << " " << width;
            ASSERT_EQ(planes[1][b], inside ? in[b - offset].green : 0xA5)
                << streamed << offset << " " << width;
            ASSERT_EQ(planes[2][b], inside ? in[b - offset].blue : 0xA5)
                << streamed << offset << " " << width;
          }
        }
      }
    }
  });
}

}  // namespace
}  // namespace qz
