// The Bresenham path of a segment in closed form, so that painters can visit only the part of a long
// segment that meets their image instead of walking it from its start.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/lines.h"

namespace qz {

// One pixel of a path: its place, its step from the start, and whether the step to it changed the row.
struct PathPixel {
  int64_t x;
  int64_t y;
  int64_t step;
  bool rowChanged;
};

// Rows and columns, the right and bottom ones outside.
struct PixelBox {
  int64_t left, top, right, bottom;
};

// The path of `ForEachLinePixel`: after i steps along the major axis the minor axis has moved
// floor((2 minor i + major) / (2 major)) pixels, which is what the error term of the walk gives.
class LineSteps {
 public:
  explicit LineSteps(const Line& line)
      : x0_(line.from.x),
        y0_(line.from.y),
        sx_(line.to.x < line.from.x ? -1 : 1),
        sy_(line.to.y < line.from.y ? -1 : 1) {
    const int64_t dx = std::abs(int64_t{line.to.x} - line.from.x),
                  dy = std::abs(int64_t{line.to.y} - line.from.y);
    xMajor_ = dy <= dx;
    major_ = std::max(dx, dy);
    minor_ = std::min(dx, dy);
  }

  int64_t Steps() const { return major_; }

  // Calls `visit(y, firstX, lastX)` for each row in [top, bottom) that the path meets, in step order: the
  // columns of its first and last pixel on that row.
  template <class Visit>
  void RowRuns(int64_t top, int64_t bottom, Visit&& visit) const {
    const auto [rowFirst, rowLast] = StepsWhere(y0_, sy_, top, bottom);
    if (!xMajor_) {
      for (int64_t i = rowFirst; i <= rowLast; ++i) {
        const int64_t x = x0_ + sx_ * MinorAt(i);
        visit(y0_ + sy_ * i, x, x);
      }
      return;
    }
    const int64_t lastRow = std::min(rowLast, minor_);
    if (rowFirst > lastRow) return;
    for (int64_t k = rowFirst, start = FirstWithMinor(rowFirst); k <= lastRow; ++k) {
      const int64_t next = k < minor_ ? FirstWithMinor(k + 1) : major_ + 1;
      visit(y0_ + sy_ * k, x0_ + sx_ * start, x0_ + sx_ * (next - 1));
      start = next;
    }
  }

  // Calls `visit(PathPixel)`, in step order, for the pixels whose row lies in the box and, on rows where
  // the path runs along, whose column does too; where it changes row it is visited whatever its column.
  template <class Visit>
  void Within(const PixelBox& box, Visit&& visit) const {
    // A segment no longer than the box is walked step by step, which is quicker than the closed form.
    if (major_ <= (box.right - box.left) + (box.bottom - box.top)) {
      WalkWithin(box, visit);
      return;
    }
    if (!xMajor_) {
      // Each step is a row.
      const auto [first, last] = StepsWhere(y0_, sy_, box.top, box.bottom);
      for (int64_t i = first; i <= last; ++i)
        visit(PathPixel{x0_ + sx_ * MinorAt(i), y0_ + sy_ * i, i, i > 0});
      return;
    }
    // Along rows: for each row of the box that the path meets, its first pixel and the run after it.
    const auto [rowFirst, rowLast] = StepsWhere(y0_, sy_, box.top, box.bottom);
    const auto [columnFirst, columnLast] = StepsWhere(x0_, sx_, box.left, box.right);
    const int64_t lastRow = std::min(rowLast, minor_);
    if (rowFirst > lastRow) return;
    for (int64_t k = rowFirst, start = FirstWithMinor(rowFirst); k <= lastRow; ++k) {
      const int64_t next = k < minor_ ? FirstWithMinor(k + 1) : major_ + 1;
      const int64_t y = y0_ + sy_ * k;
      visit(PathPixel{x0_ + sx_ * start, y, start, k > 0});
      for (int64_t i = std::max(start + 1, columnFirst), end = std::min(next - 1, columnLast); i <= end;
           ++i) {
        visit(PathPixel{x0_ + sx_ * i, y, i, false});
      }
      start = next;
    }
  }

 private:
  template <class Visit>
  void WalkWithin(const PixelBox& box, Visit& visit) const {
    const auto inRows = [&](int64_t y) { return y >= box.top && y < box.bottom; };
    const auto inColumns = [&](int64_t x) { return x >= box.left && x < box.right; };
    int64_t x = x0_, y = y0_;
    if (inRows(y)) visit(PathPixel{x, y, 0, false});
    for (int64_t i = 1, error = 2 * minor_ - major_; i <= major_; ++i) {
      const bool diagonal = error >= 0;
      error += diagonal ? 2 * (minor_ - major_) : 2 * minor_;
      if (diagonal || !xMajor_) y += sy_;
      if (diagonal || xMajor_) x += sx_;
      const bool rowChanged = diagonal || !xMajor_;
      if (inRows(y) && (rowChanged || inColumns(x))) visit(PathPixel{x, y, i, rowChanged});
    }
  }

  int64_t MinorAt(int64_t i) const {
    if (major_ == 0) return 0;
    return static_cast<int64_t>((__int128{2 * minor_} * i + major_) / (2 * major_));
  }
  // The first step after which the minor axis has moved k pixels (0 < k <= minor).
  int64_t FirstWithMinor(int64_t k) const {
    if (k <= 0) return 0;
    const __int128 numerator = __int128{2 * major_} * k - major_, denominator = 2 * minor_;
    return static_cast<int64_t>((numerator + denominator - 1) / denominator);
  }
  // The steps 0..major (for the minor axis, 0..minor) at which start + sign * step lies in [low, high).
  std::pair<int64_t, int64_t> StepsWhere(int64_t start, int64_t sign, int64_t low, int64_t high) const {
    int64_t first = sign > 0 ? low - start : start - (high - 1);
    int64_t last = sign > 0 ? high - 1 - start : start - low;
    return {std::max<int64_t>(first, 0), std::min(last, major_)};
  }

  int64_t x0_, y0_, sx_, sy_;
  bool xMajor_ = true;
  int64_t major_ = 0, minor_ = 0;
};

}  // namespace qz
