/*
 * Checks that the row conversions give, on each target that ForEveryTarget runs, the same bytes as
 * the functions that convert one colour at a time. The fixture builds the row for one red value
 * and the tests go through the 256 reds, which keeps a row to 65539 pixels and still covers each
 * colour.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pixel/colour/colour_modes.h"
#include "pixel/colour/colour_rows.h"
#include "pixel/every_target.h"

namespace qz {
namespace {

// Every colour, a red at a time, each with some alpha; the last three pixels are left to the scalar tail.
class EveryColour : public testing::Test {
 protected:
  static constexpr size_t kCount = 65536 + 3;
  std::vector<PixelRGB32> Row(int red) {
    std::vector<PixelRGB32> row(kCount);
    for (size_t i = 0; i < kCount; ++i) {
      // The low and high bytes of i fill the first two channels, so 65536 pixels pair each value
      // of one with each of the other; the 3 extra pixels start again at 0.
      row[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(red),
                static_cast<uint8_t>(i * 7 + red)};
    }
    return row;
  }
};

TEST_F(EveryColour, HslRowsGiveTheBytesOfOneColourAtATime) {
  std::vector<PixelHSL32> out(kCount);
  test::ForEveryTarget([&] {
    for (int red = 0; red < 256; ++red) {
      const std::vector<PixelRGB32> in = Row(red);
      RgbRowToHsl(in.data(), out.data(), kCount);
      for (size_t i = 0; i < kCount; ++i) {
        const PixelHSL32 expected = HslPixelOf(in[i]);
        // The whole pixel is compared, so the fourth byte has to match too.
        ASSERT_EQ(out[i], expected) << red << "," << int(in[i].green) << "," << int(in[i].blue);
      }
    }
  });
}

TEST_F(EveryColour, HsvAndHsiRowsGiveTheBytesOfOneColourAtATime) {
  std::vector<uint8_t> hue(kCount), saturation(kCount), third(kCount);
  test::ForEveryTarget([&] {
    for (const bool intensity : {false, true}) {
      for (int red = 0; red < 256; ++red) {
        const std::vector<PixelRGB32> in = Row(red);
        (intensity ? RgbRowToHsi : RgbRowToHsv)(in.data(), hue.data(), saturation.data(), third.data(),
                                                kCount);
        for (size_t i = 0; i < kCount; ++i) {
          const HueSaturation expected = intensity ? RgbToHsi(RgbOf(in[i])) : RgbToHsv(RgbOf(in[i]));
          ASSERT_EQ((HueSaturation{hue[i], saturation[i], third[i]}), expected)
              << intensity << ": " << red << "," << int(in[i].green) << "," << int(in[i].blue);
        }
      }
    }
  });
}

}  // namespace
}  // namespace qz
