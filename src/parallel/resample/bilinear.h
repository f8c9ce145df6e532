// Bilinear resampling. Integer pixels step and weigh in fixed point; floats weigh in single precision.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/image/pixel_types.h"
#include "parallel/resample/fixed_point.h"
#include "parallel/resample/resample_params.h"

namespace qz {

// How one channel mixes two values at a position between them.
struct LinearMix {
  static int32_t Mix(int32_t a, int32_t b, FixedPoint31 at) { return a + at.MulFraction(b - a); }
};

// Hue is circular with a period of 256: the shorter way round.
struct HueMix {
  static int32_t Mix(int32_t a, int32_t b, FixedPoint31 at) {
    int32_t d = b - a;
    if (d > 127) d -= 256;
    if (d < -127) d += 256;
    return (a + at.MulFraction(d)) & 0xFF;
  }
};

template <class Mix, class T>
requires std::is_integral_v<T> T MixPixel(T a, T b, FixedPoint31 at) {
  return static_cast<T>(Mix::Mix(a, b, at));
}

template <class HueMixing>
PixelRGB32 MixPixel(PixelRGB32 a, PixelRGB32 b, FixedPoint31 at) {
  return {static_cast<uint8_t>(LinearMix::Mix(a.blue, b.blue, at)),
          static_cast<uint8_t>(LinearMix::Mix(a.green, b.green, at)),
          static_cast<uint8_t>(HueMixing::Mix(a.red, b.red, at)),
          static_cast<uint8_t>(LinearMix::Mix(a.alpha, b.alpha, at))};
}

inline float Weight(FixedPoint31 at) { return static_cast<float>(at.fraction) * 0x1p-31f; }

inline float MixPixel(float a, float b, FixedPoint31 at) { return (b - a) * Weight(at) + a; }

template <class HueMixing, class T>
void BilinearRowsWith(const ResampleParams<T>& params, int begin, int end) {
  const PixelView<const T> from = params.source;
  const PixelView<T> to = params.destination;
  const int lastColumn = from.width() - 1;
  const FixedPoint31 stepX = FixedPoint31::FromDouble(params.StepX());
  const FixedPoint31 stepY = FixedPoint31::FromDouble(params.StepY());
  const auto mix = [](T a, T b, FixedPoint31 at) {
    if constexpr (std::is_same_v<T, float>) {
      return MixPixel(a, b, at);
    } else {
      return MixPixel<HueMixing>(a, b, at);
    }
  };
  for (int y = begin; y < end; ++y) {
    const FixedPoint31 row = stepY.MulInt(static_cast<uint32_t>(y));
    const bool lastRow = y == to.height() - 1;
    const T* upper = from.address(0, lastRow ? from.height() - 1 : row.integer);
    const T* lower = lastRow ? upper : upper + from.stride();
    T* out = to.address(0, y);
    const int last = to.width() - 1;
    if (params.horizontal) {
      FixedPoint31 column;
      for (int x = 0; x < last; ++x, column += stepX) {
        const int c = column.integer;
        out[x] = mix(mix(upper[c], upper[c + 1], column), mix(lower[c], lower[c + 1], column), row);
      }
    } else {
      for (int x = 0; x < last; ++x) out[x] = mix(upper[x], lower[x], row);
    }
    out[last] = mix(upper[lastColumn], lower[lastColumn], row);
  }
}

template <class T>
void BilinearRows(const ResampleParams<T>& params, int begin, int end) {
  if constexpr (std::is_same_v<T, PixelRGB32>) {
    if (params.hue) return BilinearRowsWith<HueMix>(params, begin, end);
  }
  BilinearRowsWith<LinearMix>(params, begin, end);
}

}  // namespace qz
