// Bilinear resampling. Integer pixels step and weigh in fixed point; floats weigh in single precision.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/image/pixel_types.h"
#include "parallel/resample/fixed_point.h"
#include "parallel/resample/resample_params.h"

namespace qz {

// The columns of a piece of a destination row: the source column to the left of each pixel, and how far
// towards the next one it lies. The last pixel lies wholly on the next one, the last source column.
struct ColumnWeights {
  static constexpr int kCount = 512;
  int32_t column[kCount];
  uint32_t fraction[kCount];

  void Fill(int first, int count, int destinationWidth, int sourceWidth, FixedPoint31 step) {
    uint64_t position = step.MulInt(static_cast<uint32_t>(first)).Bits();
    const uint64_t stepBits = step.Bits();
    for (int i = 0; i < count; ++i, position += stepBits) {
      const FixedPoint31 at = FixedPoint31::FromBits(position);
      const bool last = first + i == destinationWidth - 1;
      column[i] = last ? sourceWidth - 2 : at.integer;
      fraction[i] = last ? FixedPoint31::kOne : at.fraction;
    }
  }
};

// How one channel mixes two values, `fraction` of the way from a to b.
template <class T, bool circular>
struct ChannelMix {
  static int32_t Mix(int32_t a, int32_t b, uint32_t fraction) {
    int32_t d = b - a;
    if constexpr (circular) {
      // Hue goes the shorter way round a period of 256.
      if (d > 127) {
        d -= 256;
      } else if (d < -127) {
        d += 256;
      }
    }
    const int32_t mixed = a + (sizeof(T) == 1 ? FixedPoint31::MulFractionSmall(d, fraction)
                                              : FixedPoint31::MulFraction(d, fraction));
    return circular ? mixed & 0xFF : mixed;
  }
};

// Integer pixels of `channels` elements of type `Element` each; with `hue`, channel 2 is circular.
template <class Element, int channels, bool hue, class T>
void BilinearIntegerRows(const ResampleParams<T>& params, int begin, int end) {
  static_assert(sizeof(T) == channels * sizeof(Element));
  const auto mix = [](int channel, int32_t a, int32_t b, uint32_t fraction) {
    return hue && channel == 2 ? ChannelMix<Element, true>::Mix(a, b, fraction)
                               : ChannelMix<Element, false>::Mix(a, b, fraction);
  };
  const PixelView<const T> from = params.source;
  const PixelView<T> to = params.destination;
  const FixedPoint31 stepX = FixedPoint31::FromDouble(params.StepX());
  const FixedPoint31 stepY = FixedPoint31::FromDouble(params.StepY());
  constexpr int kCount = ColumnWeights::kCount;
  ColumnWeights columns;
  int32_t upperMix[kCount * channels];
  int32_t lowerMix[kCount * channels];

  // Mixes a row's pixels along the row into `mixed`.
  const auto mixRow = [&](const Element* row, int first, int count, int32_t* mixed) {
    if (!params.horizontal) {
      for (int i = 0; i < count * channels; ++i) mixed[i] = row[first * channels + i];
      return;
    }
    for (int i = 0; i < count; ++i) {
      const Element* left = row + columns.column[i] * channels;
      for (int k = 0; k < channels; ++k)
        mixed[i * channels + k] = mix(k, left[k], left[k + channels], columns.fraction[i]);
    }
  };

  for (int first = 0; first < to.width(); first += kCount) {
    const int count = std::min(kCount, to.width() - first);
    if (params.horizontal) columns.Fill(first, count, to.width(), from.width(), stepX);
    for (int y = begin; y < end; ++y) {
      const FixedPoint31 row = stepY.MulInt(static_cast<uint32_t>(y));
      const bool lastRow = y == to.height() - 1;
      const int upper = lastRow ? from.height() - 1 : row.integer;
      const bool between = params.vertical && !lastRow && row.fraction != 0;
      mixRow(reinterpret_cast<const Element*>(from.address(0, upper)), first, count, upperMix);
      if (between)
        mixRow(reinterpret_cast<const Element*>(from.address(0, upper + 1)), first, count, lowerMix);
      Element* out = reinterpret_cast<Element*>(to.address(first, y));
      if (between) {
        for (int i = 0; i < count; ++i) {
          for (int k = 0; k < channels; ++k) {
            const int j = i * channels + k;
            out[j] = static_cast<Element>(mix(k, upperMix[j], lowerMix[j], row.fraction));
          }
        }
      } else {
        for (int j = 0; j < count * channels; ++j) out[j] = static_cast<Element>(upperMix[j]);
      }
    }
  }
}

inline float Weight(uint32_t fraction) { return static_cast<float>(fraction) * 0x1p-31f; }

inline float MixFloat(float a, float b, uint32_t fraction) { return (b - a) * Weight(fraction) + a; }

// Floats: the same positions, with weights in single precision.
inline void BilinearFloatRows(const ResampleParams<float>& params, int begin, int end) {
  const PixelView<const float> from = params.source;
  const PixelView<float> to = params.destination;
  const int lastColumn = from.width() - 1;
  const FixedPoint31 stepX = FixedPoint31::FromDouble(params.StepX());
  const FixedPoint31 stepY = FixedPoint31::FromDouble(params.StepY());
  for (int y = begin; y < end; ++y) {
    const FixedPoint31 row = stepY.MulInt(static_cast<uint32_t>(y));
    const bool lastRow = y == to.height() - 1;
    const float* upper = from.address(0, lastRow ? from.height() - 1 : row.integer);
    const float* lower = lastRow ? upper : upper + from.stride();
    float* out = to.address(0, y);
    const int last = to.width() - 1;
    if (params.horizontal) {
      uint64_t column = 0;
      for (int x = 0; x < last; ++x, column += stepX.Bits()) {
        const FixedPoint31 at = FixedPoint31::FromBits(column);
        const int c = at.integer;
        out[x] = MixFloat(MixFloat(upper[c], upper[c + 1], at.fraction),
                          MixFloat(lower[c], lower[c + 1], at.fraction), row.fraction);
      }
    } else {
      for (int x = 0; x < last; ++x) out[x] = MixFloat(upper[x], lower[x], row.fraction);
    }
    out[last] = MixFloat(upper[lastColumn], lower[lastColumn], row.fraction);
  }
}

template <class T>
void BilinearRows(const ResampleParams<T>& params, int begin, int end) {
  if constexpr (std::is_same_v<T, float>) {
    BilinearFloatRows(params, begin, end);
  } else if constexpr (std::is_same_v<T, PixelRGB32>) {
    if (params.hue) return BilinearIntegerRows<uint8_t, 4, true>(params, begin, end);
    BilinearIntegerRows<uint8_t, 4, false>(params, begin, end);
  } else {
    BilinearIntegerRows<T, 1, false>(params, begin, end);
  }
}

}  // namespace qz
