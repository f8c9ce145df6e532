// Bilinear resampling. Integer pixels step and weigh in fixed point; floats weigh in single precision.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/image/pixel_types.h"
#include "parallel/resample/bilinear_vectors.h"
#include "parallel/resample/fixed_point.h"
#include "parallel/resample/resample_params.h"

namespace qz {

// The columns of a piece of a destination row: the source column to the left of each pixel, and how far
// towards the next one it lies. The last pixel lies wholly on the next one, the last source column.
template <int channels>
struct ColumnWeights {
  // A camera row fits one piece (the tables and two mixed rows take about 60 KiB of stack for colour).
  static constexpr int kCount = channels == 1 ? 4096 : 2 * PixelPairColumns::kPairs;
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

// Integer pixels of `channels` elements of type `Element` each; with `hue`, channel 2 is circular. A source
// row mixed along for one destination row is kept for the next, which often needs it too.
template <class Element, int channels, bool hue, class T>
void BilinearIntegerRows(const ResampleParams<T>& params, int begin, int end) {
  static_assert(sizeof(T) == channels * sizeof(Element));
  constexpr bool kVectors = sizeof(Element) == 1 && !hue;
  const auto mix = [](int channel, int32_t a, int32_t b, uint32_t fraction) {
    return hue && channel == 2 ? ChannelMix<Element, true>::Mix(a, b, fraction)
                               : ChannelMix<Element, false>::Mix(a, b, fraction);
  };
  const PixelView<const T> from = params.source;
  const PixelView<T> to = params.destination;
  const FixedPoint31 stepX = FixedPoint31::FromDouble(params.StepX());
  const FixedPoint31 stepY = FixedPoint31::FromDouble(params.StepY());
  using Columns = ColumnWeights<channels>;
  constexpr int kValues = Columns::kCount * channels;
  Columns columns;
  // Four bytes to a pixel also lay their columns out for the vector mix.
  struct NoPairs {
    void Fill(const int32_t*, const uint32_t*, int, int) {}
  };
  std::conditional_t<kVectors && channels == 4, PixelPairColumns, NoPairs> pairs;
  const auto fillColumns = [&](int first, int count) {
    columns.Fill(first, count, to.width(), from.width(), stepX);
    pairs.Fill(columns.column, columns.fraction, count, from.width());
  };
  // Bytes mixed along stay bytes; wider samples are kept as integers.
  using Mixed = std::conditional_t<kVectors, uint8_t, int32_t>;
  struct MixedRow {
    int source = -1;
    Mixed values[kValues + 48];
  };
  MixedRow mixed[2];
  MixedRow* upperMix = &mixed[0];
  MixedRow* lowerMix = &mixed[1];

  // A row that fits one piece keeps its column table and the rows it mixed; a wider one works piece by
  // piece within each row, so that the source is still read row by row.
  const bool onePiece = to.width() <= Columns::kCount;
  if (onePiece && params.horizontal) fillColumns(0, to.width());
  for (int y = begin; y < end; ++y) {
    const FixedPoint31 row = stepY.MulInt(static_cast<uint32_t>(y));
    const bool lastRow = y == to.height() - 1;
    const int upper = lastRow ? from.height() - 1 : row.integer;
    const bool between = params.vertical && !lastRow && row.fraction != 0;
    for (int first = 0; first < to.width(); first += Columns::kCount) {
      const int count = std::min(Columns::kCount, to.width() - first);
      const int values = count * channels;
      if (!onePiece) {
        if (params.horizontal) fillColumns(first, count);
        mixed[0].source = mixed[1].source = -1;
      }

      const auto mixRow = [&](int source, MixedRow& into) {
        if (into.source == source) return;
        into.source = source;
        const auto* in = reinterpret_cast<const Element*>(from.address(0, source));
        if (!params.horizontal) {
          for (int j = 0; j < values; ++j) into.values[j] = in[first * channels + j];
          return;
        }
        const auto* next =
            reinterpret_cast<const uint8_t*>(from.address(0, std::min(source + 1, from.height() - 1)));
        if constexpr (kVectors && channels == 1) {
          MixByteColumns(in, next, from.width(), columns.column, columns.fraction, into.values, values);
        } else if constexpr (kVectors) {
          MixPixelColumns(reinterpret_cast<const uint8_t*>(in), next, pairs, columns.column, columns.fraction,
                          into.values, count);
        } else {
          for (int i = 0; i < count; ++i) {
            const Element* pixel = in + columns.column[i] * channels;
            for (int k = 0; k < channels; ++k) {
              into.values[i * channels + k] = mix(k, pixel[k], pixel[k + channels], columns.fraction[i]);
            }
          }
        }
      };

      if (lowerMix->source == upper) std::swap(upperMix, lowerMix);
      mixRow(upper, *upperMix);
      auto* out = reinterpret_cast<Element*>(to.address(first, y));
      if (!between) {
        for (int j = 0; j < values; ++j) out[j] = static_cast<Element>(upperMix->values[j]);
        continue;
      }
      mixRow(upper + 1, *lowerMix);
      if constexpr (kVectors) {
        MixSmallBetween(upperMix->values, lowerMix->values, row.fraction, out, values);
      } else {
        for (int j = 0; j < values; ++j) {
          out[j] =
              static_cast<Element>(mix(j % channels, upperMix->values[j], lowerMix->values[j], row.fraction));
        }
      }
    }
  }
}

inline float Weight(uint32_t fraction) { return static_cast<float>(fraction) * 0x1p-31f; }

// A position on a node takes the node's value: weighing the neighbour by 0 would still carry an infinity
// or a NaN over from it.
inline float MixFloat(float a, float b, uint32_t fraction) {
  return fraction == 0 ? a : (b - a) * Weight(fraction) + a;
}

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
    // The last row lies wholly on the last source row, as it does for integers.
    const uint32_t fraction = lastRow ? 0 : row.fraction;
    float* out = to.address(0, y);
    const int last = to.width() - 1;
    if (params.horizontal) {
      uint64_t column = 0;
      for (int x = 0; x < last; ++x, column += stepX.Bits()) {
        const FixedPoint31 at = FixedPoint31::FromBits(column);
        const int c = at.integer;
        out[x] = MixFloat(MixFloat(upper[c], upper[c + 1], at.fraction),
                          MixFloat(lower[c], lower[c + 1], at.fraction), fraction);
      }
    } else {
      for (int x = 0; x < last; ++x) out[x] = MixFloat(upper[x], lower[x], fraction);
    }
    out[last] = MixFloat(upper[lastColumn], lower[lastColumn], fraction);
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
