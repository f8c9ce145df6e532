// Zero-order resampling: each destination pixel copies the nearest source pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "parallel/resample/fixed_point.h"
#include "parallel/resample/resample_params.h"

namespace qz {

// Whole zoom factors: every source pixel becomes a block of equal pixels. A row is built once and copied to
// the rows below it in the same block that belong to the range.
template <class T>
void ReplicateRows(const ResampleParams<T>& params, int begin, int end) {
  const PixelView<const T> from = params.source;
  const PixelView<T> to = params.destination;
  const int fx = to.width() / from.width();
  const int fy = to.height() / from.height();
  const size_t rowBytes = to.row(0).size_bytes();
  for (int y = begin; y < end;) {
    const T* in = from.address(0, y / fy);
    T* out = to.address(0, y);
    if (fx == 1) {
      std::memcpy(out, in, rowBytes);
    } else {
      for (int x = 0; x < from.width(); ++x) std::fill_n(out + ptrdiff_t{x} * fx, fx, in[x]);
    }
    const int blockEnd = std::min(end, (y / fy + 1) * fy);
    for (++y; y < blockEnd; ++y) std::memcpy(to.address(0, y), out, rowBytes);
  }
}

// Pixel i takes source pixel floor(0.5 + i x step), the step truncated to 31 fractional bits.
template <class T>
void ZeroOrderRows(const ResampleParams<T>& params, int begin, int end) {
  const PixelView<const T> from = params.source;
  const PixelView<T> to = params.destination;
  if (to.width() % from.width() == 0 && to.height() % from.height() == 0) {
    return ReplicateRows(params, begin, end);
  }
  const FixedPoint31 stepX = FixedPoint31::FromDouble(params.StepX());
  const FixedPoint31 stepY = FixedPoint31::FromDouble(params.StepY());
  FixedPoint31 rowPosition = stepY.MulInt(static_cast<uint32_t>(begin));
  rowPosition += FixedPoint31{0, FixedPoint31::kHalf};
  // The source columns of a row that fits the table are worked out once.
  constexpr int kTable = 4096;
  int32_t columns[kTable];
  const bool tabled = params.horizontal && to.width() <= kTable;
  if (tabled) {
    uint64_t column = FixedPoint31::kHalf;
    for (int x = 0; x < to.width(); ++x, column += stepX.Bits())
      columns[x] = static_cast<int32_t>(column >> 31);
  }
  for (int y = begin; y < end; ++y, rowPosition += stepY) {
    const T* in = from.address(0, rowPosition.integer);
    T* out = to.address(0, y);
    if (tabled) {
      int x = 0;
      if constexpr (sizeof(T) == 1) {
        // Bytes are stored eight at a time: single byte stores are the slow part.
        for (; x + 8 <= to.width(); x += 8) {
          uint64_t eight = 0;
          for (int i = 7; i >= 0; --i) eight = eight << 8 | static_cast<uint8_t>(in[columns[x + i]]);
          std::memcpy(out + x, &eight, sizeof eight);
        }
      }
      for (; x < to.width(); ++x) out[x] = in[columns[x]];
    } else if (params.horizontal) {
      uint64_t column = FixedPoint31::kHalf;
      for (int x = 0; x < to.width(); ++x, column += stepX.Bits()) out[x] = in[column >> 31];
    } else {
      std::memcpy(out, in, to.row(y).size_bytes());
    }
  }
}

}  // namespace qz
