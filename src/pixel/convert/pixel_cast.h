// The rule by which one pixel of each type becomes a pixel of each other type. Conversion and the file
// converters share it.
//
// Grey from colour is (B + G + R) / 3 without rounding; floats are clamped, then truncated, NaN giving 0;
// grey values are never scaled between 8 and 16 bits; 16-bit values reach 8 bits through a bit depth.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "pixel/colour/colour_modes.h"
#include "sbk/checked.h"

namespace qz {

// Reduces a 16-bit channel of `bitDepth` significant bits (8 to 16) to 8 bits, rounding.
struct BitDepthReduction {
  uint32_t shift = 8;
  uint32_t overflowMask = 0xFFFF0000u;
  uint32_t roundMask = 0x80u;

  static constexpr BitDepthReduction ForBitDepth(int bitDepth) {
    return {static_cast<uint32_t>(bitDepth - 8), 0xFFFFu << bitDepth, 256u >> (17 - bitDepth)};
  }

  constexpr uint8_t operator()(uint32_t value) const {
    if (value & overflowMask) return 255;
    const uint32_t shifted = (value >> shift) & 0xFFFF;
    if (!(value & roundMask)) return static_cast<uint8_t>(shifted);
    return static_cast<uint8_t>(shifted == 255 ? 255 : shifted + 1);
  }
};

// What a conversion knows of its source beside the pixels.
struct CastRules {
  BitDepthReduction reduction;  // of the source's bit depth, 0 counting as 16
  bool clampI16 = true;         // an I16 source without a bit depth is clamped to bytes instead
};

namespace detail {

inline float Magnitude(PixelComplex64 c) { return std::sqrt(c.real * c.real + c.imaginary * c.imaginary); }

inline int Grey3(int blue, int green, int red) { return (blue + green + red) / 3; }

inline float Grey3Float(int blue, int green, int red) {
  return static_cast<float>(static_cast<double>(blue + green + red) / 3.0);
}

// Clamps to the range of `To`, then truncates; NaN gives 0. Written as choices, so that rows run in vectors.
template <class To>
inline To ClampTruncate(float v) {
  constexpr float low = std::numeric_limits<To>::min(), high = std::numeric_limits<To>::max();
  return static_cast<To>(v > low ? (v < high ? v : high) : v == v ? low : 0.0f);
}

template <class Pixel>
concept Colour = AnyOf<Pixel, PixelRGB32, PixelHSL32, PixelRGBU64>;

template <class Pixel>
concept Grey = AnyOf<Pixel, PixelU8, PixelI16, PixelU16, PixelFloat32, PixelComplex64>;

}  // namespace detail

// A grey pixel of any type but complex, from a pixel of any type. SGL takes the exact value, the magnitude
// of a complex one and the mean of colour in double precision; the integers take SGL and complex values
// clamped and truncated; I16 is U16 capped at 32767; U8 and U16 take the mean of colour, the luminance of
// HSL, I16 negatives as 0, and U8 16-bit values through the bit depth.
template <class To, class From>
requires(detail::Grey<To> && !std::is_same_v<To, PixelComplex64> &&
         (detail::Grey<From> || detail::Colour<From>)) To PixelCast(From v, const CastRules& rules) {
  using namespace detail;
  if constexpr (std::is_same_v<To, From>) {
    return v;
  } else if constexpr (std::is_same_v<To, PixelFloat32>) {
    if constexpr (std::is_same_v<From, PixelComplex64>)
      return Magnitude(v);
    else if constexpr (std::is_same_v<From, PixelHSL32>)
      return v.luminance;
    else if constexpr (Colour<From>)
      return Grey3Float(v.blue, v.green, v.red);
    else
      return v;
  } else if constexpr (AnyOf<From, PixelFloat32, PixelComplex64>) {
    return ClampTruncate<To>(PixelCast<PixelFloat32>(v, rules));
  } else if constexpr (std::is_same_v<To, PixelI16>) {
    return static_cast<PixelI16>(std::min<int>(PixelCast<PixelU16>(v, rules), 32767));
  } else if constexpr (std::is_same_v<From, PixelHSL32>) {
    return v.luminance;
  } else if constexpr (std::is_same_v<From, PixelRGB32>) {
    return static_cast<To>(Grey3(v.blue, v.green, v.red));
  } else if constexpr (std::is_same_v<From, PixelRGBU64>) {
    if constexpr (std::is_same_v<To, PixelU8>) {
      const auto& reduce = rules.reduction;
      return static_cast<PixelU8>(Grey3(reduce(v.blue), reduce(v.green), reduce(v.red)));
    } else {
      return static_cast<PixelU16>(Grey3(v.blue, v.green, v.red));
    }
  } else if constexpr (std::is_same_v<To, PixelU8>) {
    if constexpr (std::is_same_v<From, PixelI16>) {
      if (v < 0) return 0;
      return rules.clampI16 ? static_cast<PixelU8>(std::min<int>(v, 255))
                            : rules.reduction(static_cast<uint32_t>(v));
    } else {
      return rules.reduction(v);
    }
  } else if constexpr (std::is_same_v<From, PixelI16>) {
    return static_cast<PixelU16>(std::max<int>(v, 0));
  } else {
    return v;
  }
}

// Complex: the SGL value as the real part.
template <class From>
requires(!std::is_same_v<From, PixelComplex64>) PixelComplex64
    PixelCastToComplex(From v, const CastRules& rules) {
  return {PixelCast<PixelFloat32>(v, rules), 0.0f};
}

// RGB32: grey as (c, c, c, 0) with the U8 value; 16-bit channels through the bit depth.
inline PixelRGB32 GreyRgb32(uint8_t c) { return std::bit_cast<PixelRGB32>(c * 0x010101u); }

inline PixelRGB32 ReducedRgb32(PixelRGBU64 v, const BitDepthReduction& reduce) {
  return {reduce(v.blue), reduce(v.green), reduce(v.red), reduce(v.alpha)};
}

inline PixelHSL32 ReducedHsl32(PixelRGBU64 v, const BitDepthReduction& reduce) {
  return HslPixelOf(ReducedRgb32(v, reduce));
}

// RGBU64: grey as (c, c, c, 0) with the U16 value; bytes widened without scaling.
inline PixelRGBU64 WidenedRgbU64(PixelRGB32 v) { return {v.blue, v.green, v.red, v.alpha}; }

// Any pair, for loops that are instantiated per pair.
template <class To, class From>
To ConvertPixel(From v, const CastRules& rules) {
  if constexpr (std::is_same_v<To, From>) {
    return v;
  } else if constexpr (std::is_same_v<To, PixelComplex64>) {
    return PixelCastToComplex(v, rules);
  } else if constexpr (std::is_same_v<To, PixelRGB32>) {
    if constexpr (std::is_same_v<From, PixelHSL32>)
      return RgbPixelOf(v);
    else if constexpr (std::is_same_v<From, PixelRGBU64>)
      return ReducedRgb32(v, rules.reduction);
    else
      return GreyRgb32(PixelCast<PixelU8>(v, rules));
  } else if constexpr (std::is_same_v<To, PixelHSL32>) {
    if constexpr (std::is_same_v<From, PixelRGB32>)
      return HslPixelOf(v);
    else if constexpr (std::is_same_v<From, PixelRGBU64>)
      return ReducedHsl32(v, rules.reduction);
    else
      return PixelHSL32{PixelCast<PixelU8>(v, rules), 0, 0, 0};
  } else if constexpr (std::is_same_v<To, PixelRGBU64>) {
    if constexpr (std::is_same_v<From, PixelRGB32>)
      return WidenedRgbU64(v);
    else if constexpr (std::is_same_v<From, PixelHSL32>)
      return WidenedRgbU64(RgbPixelOf(v));
    else {
      const PixelU16 c = PixelCast<PixelU16>(v, rules);
      return PixelRGBU64{c, c, c, 0};
    }
  } else {
    return PixelCast<To>(v, rules);
  }
}

// Row kernels of the file converters. Each returns the position after the last pixel written.
inline PixelU8* ConvertRGBU64ToU8ByBitDepth(const PixelRGBU64* first, const PixelRGBU64* last,
                                            PixelU8* destination, const BitDepthReduction& reduction) {
  const CastRules rules{reduction};
  for (; first != last; ++first) *destination++ = PixelCast<PixelU8>(*first, rules);
  return destination;
}

inline PixelRGB32* ConvertRGBU64ToRGB32ByBitDepth(const PixelRGBU64* first, const PixelRGBU64* last,
                                                  PixelRGB32* destination,
                                                  const BitDepthReduction& reduction) {
  for (; first != last; ++first) *destination++ = ReducedRgb32(*first, reduction);
  return destination;
}

inline PixelHSL32 RGBU64ToHSL32Pixel(const BitDepthReduction& reduction, PixelRGBU64 pixel) {
  return ReducedHsl32(pixel, reduction);
}

}  // namespace qz
