// How one pixel of each type is written, inverted or blended with a draw value.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/image/pixel_types.h"

namespace qz {

// The mode of every pixel kernel.
enum DrawMode : uint32_t {
  kDrawOutline = 0,
  kDrawFill = 1,
  kDrawBlend = 2,
  kDrawInvertOutline = 3,
  kDrawInvertFill = 4,
};

constexpr bool Writes(uint32_t mode) { return mode == kDrawOutline || mode == kDrawFill; }
constexpr bool IsOutline(uint32_t mode) { return mode == kDrawOutline || mode == kDrawInvertOutline; }

// Complex and RGBU64 pixels are never drawn.
template <class Pixel>
concept Drawable = AnyOf<Pixel, PixelU8, PixelI16, PixelU16, PixelFloat32, PixelRGB32, PixelHSL32>;

// The draw value as an integer: truncated to 64 bits, 0 when it is not a number or out of range.
inline uint64_t DrawBits(float value) {
  if (!(value > -9.2e18f && value < 9.2e18f)) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}

// A colour word in pixel order (blue low) as a draw value: red low, the fourth byte dropped.
inline float DrawValueOfColor(uint32_t color) {
  return static_cast<float>((color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF));
}

// The HSL32 pixel of a colour word with red low.
PixelHSL32 HSLPixelOf(uint32_t word);

inline PixelRGB32 RGBPixelOf(uint32_t word) {
  return {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word),
          static_cast<uint8_t>(word >> 24)};
}

// 40 % of the pixel and 60 % of the value; the fourth byte stays.
inline PixelRGB32 Blend(PixelRGB32 pixel, PixelRGB32 value) {
  const auto mix = [](uint8_t p, uint8_t v) { return static_cast<uint8_t>((p * 102 + v * 153) >> 8); };
  return {mix(pixel.blue, value.blue), mix(pixel.green, value.green), mix(pixel.red, value.red), pixel.alpha};
}

// The value that a write stores, made once per kernel call.
template <class Pixel>
Pixel InkOf(float drawValue) {
  const uint64_t bits = DrawBits(drawValue);
  if constexpr (std::is_same_v<Pixel, PixelFloat32>) {
    return drawValue;
  } else if constexpr (std::is_same_v<Pixel, PixelRGB32>) {
    return RGBPixelOf(static_cast<uint32_t>(bits));
  } else if constexpr (std::is_same_v<Pixel, PixelHSL32>) {
    return HSLPixelOf(static_cast<uint32_t>(bits));
  } else if constexpr (std::is_integral_v<Pixel>) {
    return static_cast<Pixel>(bits);
  } else {
    return Pixel{};
  }
}

template <class Pixel>
void Invert(Pixel& pixel) {
  if constexpr (std::is_same_v<Pixel, PixelU8> || std::is_same_v<Pixel, PixelU16>) {
    pixel = static_cast<Pixel>(~pixel);
  } else if constexpr (std::is_same_v<Pixel, PixelI16>) {
    pixel = static_cast<int16_t>(-static_cast<uint16_t>(pixel));
  } else if constexpr (std::is_same_v<Pixel, PixelFloat32>) {
    pixel = 0.0f - pixel;
  } else if constexpr (std::is_same_v<Pixel, PixelRGB32>) {
    pixel = {static_cast<uint8_t>(~pixel.blue), static_cast<uint8_t>(~pixel.green),
             static_cast<uint8_t>(~pixel.red), pixel.alpha};
  } else if constexpr (std::is_same_v<Pixel, PixelHSL32>) {
    const uint8_t l = pixel.luminance, s = pixel.saturation;
    // The saturation wraps to its low 8 bits.
    const uint8_t saturation =
        l == 255 ? 0 : static_cast<uint8_t>(static_cast<int32_t>(float(l) / float(255 - l) * float(s)));
    pixel = {static_cast<uint8_t>(255 - l), saturation, static_cast<uint8_t>(pixel.hue + 128), pixel.spare};
  }
}

}  // namespace qz
