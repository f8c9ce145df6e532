/// One pixel of each image type, as it lies in memory.
#pragma once

#include <cstdint>

namespace OculonPixelTypes {

using PixelU8 = uint8_t;
using PixelI16 = int16_t;
using PixelU16 = uint16_t;
using PixelFloat32 = float;

struct PixelComplex64 {
  float real;
  float imaginary;
  bool operator==(const PixelComplex64&) const = default;
};

/// As a 32-bit word, 0xAARRGGBB. Alpha is carried, never blended with.
struct PixelRGB32 {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t alpha;
  bool operator==(const PixelRGB32&) const = default;
};

/// A full turn of hue has 256 steps.
struct PixelHSL32 {
  uint8_t luminance;
  uint8_t saturation;
  uint8_t hue;
  uint8_t spare;
  bool operator==(const PixelHSL32&) const = default;
};

/// The image's bit depth says how many bits of each channel are significant.
struct PixelRGBU64 {
  uint16_t blue;
  uint16_t green;
  uint16_t red;
  uint16_t alpha;
  bool operator==(const PixelRGBU64&) const = default;
};

static_assert(sizeof(PixelComplex64) == 8 && sizeof(PixelRGB32) == 4 && sizeof(PixelHSL32) == 4 &&
              sizeof(PixelRGBU64) == 8);

}  // namespace OculonPixelTypes
