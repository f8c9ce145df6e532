// Quadratic resampling: three-point Lagrange interpolation along the rows, then down the columns, in double
// precision.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/image/pixel_types.h"
#include "parallel/resample/quadratic_vectors.h"
#include "parallel/resample/resample_params.h"

namespace qz {

// Where the positions start. Integer and colour pixels count from pixel centres half a pixel on, and take
// the node below; floats count from 0 and take the nearest node.
enum class QuadraticOrigin { kHalf, kZero };

// The three source nodes around a position, and the weights of the outer two.
struct QuadraticNode {
  int centre;
  double next;      // weight of centre + 1
  double previous;  // weight of centre - 1

  template <QuadraticOrigin origin>
  static QuadraticNode At(double position, int count) {
    int r = static_cast<int>(origin == QuadraticOrigin::kHalf ? position : position + 0.5);
    r = std::max(r, 1);
    if (r >= count - 1) r = count - 2;
    // The distance from node r - 1.
    const double t = origin == QuadraticOrigin::kHalf ? position - r + 0.5 : position - r + 1;
    return {r, t * t - t, t * t - 3 * t + 2};
  }
};

// The value at a node's position from the samples at centre - 1, centre and centre + 1.
struct PlainCurve {
  static double Through(const QuadraticNode& node, double previous, double centre, double next) {
    return centre + ((next - centre) * node.next + (previous - centre) * node.previous) * 0.5;
  }
};

// A result held to the range of the pixel type; the comparisons are false for a NaN, which stays.
inline double Clamped(double value, double minimum, double maximum) {
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

// Hue differences are taken the short way round a period of 255.
struct HueCurve {
  static double Wrapped(double d) { return d > 127 ? d - 255 : d < -127 ? d + 255 : d; }
  static double Through(const QuadraticNode& node, double previous, double centre, double next) {
    return centre + (node.previous * Wrapped(previous - centre) + node.next * Wrapped(next - centre)) * 0.5;
  }
};

// One channel of a pixel: the whole of a grey pixel, or one byte of a colour pixel.
template <class T>
struct Channels {
  static constexpr int kCount = 1;
  static double Get(const T* pixel, int) { return static_cast<double>(*pixel); }
  static void Set(T* pixel, int, double value) { *pixel = static_cast<T>(value); }
};

template <>
struct Channels<PixelRGB32> {
  static constexpr int kCount = 4;
  static double Get(const PixelRGB32* pixel, int channel) {
    return reinterpret_cast<const uint8_t*>(pixel)[channel];
  }
  static void Set(PixelRGB32* pixel, int channel, double value) {
    reinterpret_cast<uint8_t*>(pixel)[channel] = static_cast<uint8_t>(value);
  }
};

// The byte of a colour pixel that holds the hue of HSL32.
inline constexpr int kHueChannel = 2;

// The rule, pixel by pixel and channel by channel. Hues take this road.
template <QuadraticOrigin origin, bool hue, bool vertical, bool horizontal, class T>
void QuadraticRowsWith(const ResampleParams<T>& params, int begin, int end) {
  using Pixel = Channels<T>;
  const PixelView<const T> from = params.source;
  const PixelView<T> to = params.destination;
  const double stepX = params.StepX();
  const double stepY = params.StepY();
  constexpr double kStart = origin == QuadraticOrigin::kHalf ? 0.5 : 0.0;
  // The nodes of the columns of a row that fits the table are worked out once.
  constexpr int kTable = 2048;
  QuadraticNode table[horizontal ? kTable : 1];
  const bool tabled = horizontal && to.width() <= kTable;
  if (tabled) {
    double position = kStart;
    for (int x = 0; x < to.width(); ++x, position += stepX)
      table[x] = QuadraticNode::At<origin>(position, from.width());
  }
  // Every range sums the positions from row 0, so that the rows do not depend on how the range was cut.
  double rowPosition = kStart;
  for (int y = 0; y < begin; ++y) rowPosition += stepY;

  for (int y = begin; y < end; ++y, rowPosition += stepY) {
    QuadraticNode rows{y, 0, 0};
    if constexpr (vertical) rows = QuadraticNode::At<origin>(rowPosition, from.height());
    const T* centreRow = from.address(0, rows.centre);
    const T* rowAbove = vertical ? centreRow - from.stride() : centreRow;
    const T* rowBelow = vertical ? centreRow + from.stride() : centreRow;
    T* out = to.address(0, y);
    double columnPosition = kStart;
    for (int x = 0; x < to.width(); ++x, columnPosition += stepX) {
      QuadraticNode columns{x, 0, 0};
      if constexpr (horizontal) {
        columns = tabled ? table[x] : QuadraticNode::At<origin>(columnPosition, from.width());
      }
      const int c = columns.centre;
      for (int channel = 0; channel < Pixel::kCount; ++channel) {
        const bool circular = hue && channel == kHueChannel;
        const auto through = [&](const QuadraticNode& node, double previous, double centre, double next) {
          return circular ? HueCurve::Through(node, previous, centre, next)
                          : PlainCurve::Through(node, previous, centre, next);
        };
        const auto rowValue = [&](const T* row) {
          if constexpr (!horizontal) return Pixel::Get(row + x, channel);
          return through(columns, Pixel::Get(row + c - 1, channel), Pixel::Get(row + c, channel),
                         Pixel::Get(row + c + 1, channel));
        };
        double value = rowValue(centreRow);
        if constexpr (vertical) value = through(rows, rowValue(rowAbove), value, rowValue(rowBelow));
        Pixel::Set(out + x, channel, Clamped(value, params.minimum, params.maximum));
      }
    }
  }
}

// Ordinary samples give the same bits in vectors: each source row is interpolated along once, into a row of
// doubles that the destination rows needing it share (its values do not depend on the destination row),
// and destination rows mix three of those down the columns.
template <QuadraticOrigin origin, bool vertical, bool horizontal, class T>
void QuadraticRowsInVectors(const ResampleParams<T>& params, int begin, int end) {
  using Element = std::conditional_t<std::is_same_v<T, PixelRGB32>, uint8_t, T>;
  constexpr int kChannels = Channels<T>::kCount;
  const PixelView<const T> from = params.source;
  const PixelView<T> to = params.destination;
  const double stepY = params.StepY();
  constexpr double kStart = origin == QuadraticOrigin::kHalf ? 0.5 : 0.0;
  const size_t values = static_cast<size_t>(to.width()) * kChannels;
  const size_t samples = static_cast<size_t>(from.width()) * kChannels;

  // Each value's nodes along the row: the index of its centre sample, and the weights.
  std::vector<int64_t> centre(horizontal ? values : 0);
  std::vector<double> next(centre.size()), previous(centre.size());
  if constexpr (horizontal) {
    double position = kStart;
    for (int x = 0; x < to.width(); ++x, position += params.StepX()) {
      const QuadraticNode node = QuadraticNode::At<origin>(position, from.width());
      for (int channel = 0; channel < kChannels; ++channel) {
        const size_t i = static_cast<size_t>(x) * kChannels + channel;
        centre[i] = int64_t{node.centre} * kChannels + channel;
        next[i] = node.next;
        previous[i] = node.previous;
      }
    }
  }

  // The last three source rows interpolated along, kept while the next destination row needs them.
  struct AlongRow {
    int source = -1;
    std::vector<double> values;
  };
  AlongRow rows[3];
  for (AlongRow& row : rows) row.values.resize(values);
  std::vector<double> widened(horizontal ? samples : 0), mixed(vertical ? values : 0);
  const auto along = [&](int source, int keepFrom, int keepTo) -> const double* {
    for (const AlongRow& row : rows) {
      if (row.source == source) return row.values.data();
    }
    AlongRow* slot = rows;
    while (slot->source >= keepFrom && slot->source <= keepTo) ++slot;
    slot->source = source;
    const auto* in = reinterpret_cast<const Element*>(from.address(0, source));
    if constexpr (horizontal) {
      WidenSamples(in, widened.data(), samples);
      QuadraticAlong(widened.data(), centre.data(), kChannels, next.data(), previous.data(),
                     slot->values.data(), values);
    } else {
      WidenSamples(in, slot->values.data(), values);
    }
    return slot->values.data();
  };

  // Every range sums the positions from row 0, so that the rows do not depend on how the range was cut.
  double rowPosition = kStart;
  for (int y = 0; y < begin; ++y) rowPosition += stepY;
  for (int y = begin; y < end; ++y, rowPosition += stepY) {
    auto* out = reinterpret_cast<Element*>(to.address(0, y));
    if constexpr (vertical) {
      const QuadraticNode node = QuadraticNode::At<origin>(rowPosition, from.height());
      const int c = node.centre;
      const double* above = along(c - 1, c - 1, c + 1);
      const double* middle = along(c, c - 1, c + 1);
      const double* below = along(c + 1, c - 1, c + 1);
      QuadraticBetween(above, middle, below, node.next, node.previous, mixed.data(), values);
      NarrowClamped(mixed.data(), params.minimum, params.maximum, out, values);
    } else {
      NarrowClamped(along(y, y, y), params.minimum, params.maximum, out, values);
    }
  }
}

// The directions that change, as constants.
template <QuadraticOrigin origin, bool hue, class T>
void QuadraticRowsWith(const ResampleParams<T>& params, int begin, int end) {
  if constexpr (hue) {
    if (params.vertical && params.horizontal)
      return QuadraticRowsWith<origin, hue, true, true>(params, begin, end);
    if (params.vertical) return QuadraticRowsWith<origin, hue, true, false>(params, begin, end);
    QuadraticRowsWith<origin, hue, false, true>(params, begin, end);
  } else {
    if (params.vertical && params.horizontal)
      return QuadraticRowsInVectors<origin, true, true>(params, begin, end);
    if (params.vertical) return QuadraticRowsInVectors<origin, true, false>(params, begin, end);
    QuadraticRowsInVectors<origin, false, true>(params, begin, end);
  }
}

template <class T>
void QuadraticRows(const ResampleParams<T>& params, int begin, int end) {
  if constexpr (std::is_same_v<T, float>) {
    QuadraticRowsWith<QuadraticOrigin::kZero, false>(params, begin, end);
  } else if constexpr (std::is_same_v<T, PixelRGB32>) {
    if (params.hue) return QuadraticRowsWith<QuadraticOrigin::kHalf, true>(params, begin, end);
    QuadraticRowsWith<QuadraticOrigin::kHalf, false>(params, begin, end);
  } else {
    QuadraticRowsWith<QuadraticOrigin::kHalf, false>(params, begin, end);
  }
}

}  // namespace qz
