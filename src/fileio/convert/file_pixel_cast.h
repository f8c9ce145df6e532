// The rule by which one file pixel becomes one image pixel. File pixels that are image pixels follow the
// image conversion; the others are first taken into the nearest image pixel.
#pragma once

#include <cmath>
#include <cstring>

#include "fileio/convert/file_data_format.h"
#include "pixel/convert/pixel_cast.h"

namespace qz {

// A scalar that no image pixel holds, placed by clamping.
template <class To>
To PlaceInteger(int64_t v, const CastRules& rules) {
  if constexpr (std::is_same_v<To, PixelFloat32>) {
    return static_cast<float>(v);
  } else if constexpr (std::is_same_v<To, PixelComplex64>) {
    return {static_cast<float>(v), 0.0f};
  } else if constexpr (std::is_same_v<To, PixelRGB32> || std::is_same_v<To, PixelHSL32>) {
    return ConvertPixel<To>(SaturatingCast<PixelU8>(v), rules);
  } else if constexpr (std::is_same_v<To, PixelRGBU64>) {
    return ConvertPixel<To>(SaturatingCast<PixelU16>(v), rules);
  } else {
    return SaturatingCast<To>(v);
  }
}

inline PixelRGB32 Rgb32Of(PixelRGB24 v) { return {v.blue, v.green, v.red, 0}; }

inline PixelRGB32 Rgb32Of(PixelC16 v) {
  const auto channel = [&](int shift) { return static_cast<uint8_t>(((v.value >> shift) & 0x1F) << 3); };
  return {channel(0), channel(5), channel(10), 0};
}

inline float MagnitudeOf(PixelComplexU48 v) {
  const auto half = [&](int at) {
    return static_cast<float>(v.bytes[at] | v.bytes[at + 1] << 8 | v.bytes[at + 2] << 16);
  };
  const float re = half(0), im = half(3);
  return std::sqrt(re * re + im * im);
}

template <class To, class From>
To FromFilePixel(From v, const CastRules& rules) {
  if constexpr (std::is_same_v<From, PixelU32> || std::is_same_v<From, PixelI32>) {
    return PlaceInteger<To>(v, rules);
  } else if constexpr (std::is_same_v<From, PixelRGB24> || std::is_same_v<From, PixelC16>) {
    return ConvertPixel<To>(Rgb32Of(v), rules);
  } else if constexpr (std::is_same_v<From, PixelRGB48>) {
    return ConvertPixel<To>(PixelRGBU64{v.blue, v.green, v.red, 0}, rules);
  } else if constexpr (std::is_same_v<From, PixelRGBU64Reversed>) {
    return ConvertPixel<To>(PixelRGBU64{v.blue, v.green, v.red, v.alpha}, rules);
  } else if constexpr (std::is_same_v<From, PixelComplexU48>) {
    return ConvertPixel<To>(MagnitudeOf(v), rules);
  } else {
    return ConvertPixel<To>(v, rules);
  }
}

}  // namespace qz
