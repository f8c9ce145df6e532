// What the mask painters paint on: the mask's pixels, placed in region coordinates. Painters work as if
// the mask had no edges and store only the pixels that fall inside it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/image/pixel_view.h"
#include "core/lines.h"
#include "core/memory.h"
#include "qzocore/regions.h"
#include "sbk/checked.h"

namespace qz {

struct MaskCanvas {
  PixelView<uint8_t> pixels;  // inside the border
  int32_t border = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  // Where a point or the start of a segment may lie, in mask coordinates, right and bottom exclusive:
  // the mask and its border.
  int64_t reachLeft = 0, reachTop = 0, reachRight = 0, reachBottom = 0;

  explicit MaskCanvas(Image& mask)
      : pixels(static_cast<uint8_t*>(mask.pixels), mask.width, mask.height, mask.lineWidth),
        border(mask.border),
        offsetX(mask.offsetX),
        offsetY(mask.offsetY),
        reachLeft(-int64_t{mask.border}),
        reachTop(-int64_t{mask.border}),
        reachRight(int64_t{mask.width} + mask.border),
        reachBottom(int64_t{mask.height} + mask.border) {}

  int32_t width() const { return pixels.width(); }
  int32_t height() const { return pixels.height(); }

  // A region point in mask coordinates.
  QzPoint Local(int64_t x, int64_t y) const {
    return {SaturatingCast<int32_t>(x - offsetX), SaturatingCast<int32_t>(y - offsetY)};
  }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }
  bool InsideBorder(int64_t x, int64_t y) const {
    return x >= reachLeft && y >= reachTop && x < reachRight && y < reachBottom;
  }
  void Set(int64_t x, int64_t y, uint8_t value) const {
    if (Inside(x, y)) pixels.at(x, y) = value;
  }
  // Columns first..last of row y, both included, clipped to the mask.
  void Run(int64_t first, int64_t last, int64_t y, uint8_t value) const {
    if (y < 0 || y >= height()) return;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, width() - 1);
    if (first <= last) std::fill(pixels.address(first, y), pixels.address(last + 1, y), value);
  }
};

// Walks the Bresenham pixels of `line` while `visit(x, y, rowChanged)` returns true.
template <class Visit>
void WalkLine(const Line& line, Visit&& visit) {
  const int64_t dx = int64_t{line.to.x} - line.from.x;
  const int64_t dy = int64_t{line.to.y} - line.from.y;
  const int64_t major = std::max(std::abs(dx), std::abs(dy));
  const int64_t minor = std::min(std::abs(dx), std::abs(dy));
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = std::abs(dy) <= std::abs(dx);
  int64_t x = line.from.x, y = line.from.y;
  if (!visit(x, y, false)) return;
  for (int64_t i = 0, error = 2 * minor - major; i < major; ++i) {
    bool rowChanged = !xMajor;
    if (error >= 0) {
      x += sx, y += sy, rowChanged = true;
      error += 2 * (minor - major);
    } else {
      (xMajor ? x : y) += xMajor ? sx : sy;
      error += 2 * minor;
    }
    if (!visit(x, y, rowChanged && dy != 0)) return;
  }
}

// The even-odd marks of one filled shape. A pixel toggled an odd number of times is a mark; every pixel
// that the edges touch is filled, and so is each run between a pair of marks of a row.
class EdgeMarks {
 public:
  EdgeMarks(const MaskCanvas& canvas, uint8_t fill, bool scan) : canvas_(canvas), fill_(fill), scan_(scan) {}

  void Toggle(int64_t x, int64_t y) {
    if (y < 0 || y >= canvas_.height()) return;
    canvas_.Set(x, y, fill_);
    if (scan_) marks_.push_back({SaturatingCast<int32_t>(x), static_cast<uint32_t>(y)});
  }
  void Touch(int64_t x, int64_t y) { canvas_.Set(x, y, fill_); }

  // Whether an edge between these rows can change anything.
  bool Reaches(int64_t y1, int64_t y2) const {
    return std::max(y1, y2) >= 0 && std::min(y1, y2) < canvas_.height();
  }

  // The row scan: fills between pairs of marks. A mark left over runs on to the end of its row.
  void Fill() {
    // Marks come along the edges; a count per row puts them in row order in linear time.
    const size_t rows = static_cast<size_t>(canvas_.height());
    starts_.assign(rows + 1, 0);
    for (const Mark& mark : marks_) ++starts_[mark.y + 1];
    for (size_t y = 0; y < rows; ++y) starts_[y + 1] += starts_[y];
    sorted_.resize(marks_.size());
    row_.assign(starts_.begin(), starts_.end() - 1);
    for (const Mark& mark : marks_) sorted_[row_[mark.y]++] = mark.x;
    for (size_t y = 0; y < rows; ++y) {
      const auto first = sorted_.begin() + starts_[y], last = sorted_.begin() + starts_[y + 1];
      if (first == last) continue;
      std::sort(first, last);
      // Pixels toggled twice are no marks.
      auto out = first;
      for (auto at = first; at != last; ++at) {
        if (out != first && *(out - 1) == *at) {
          --out;
        } else {
          *out++ = *at;
        }
      }
      for (auto at = first; at < out; at += 2) {
        canvas_.Run(*at, at + 1 < out ? *(at + 1) : canvas_.width() - 1, static_cast<int64_t>(y), fill_);
      }
    }
    marks_.clear();
  }

 private:
  struct Mark {
    int32_t x;
    uint32_t y;
  };

  const MaskCanvas& canvas_;
  uint8_t fill_;
  bool scan_;
  std::vector<Mark, Allocator<Mark>> marks_;
  std::vector<uint32_t, Allocator<uint32_t>> starts_;
  std::vector<uint32_t, Allocator<uint32_t>> row_;
  std::vector<int32_t, Allocator<int32_t>> sorted_;
};

// The direction and the horizontal state that one edge hands to the next.
struct EdgeState {
  int direction = -1;
  bool previousHorizontal = false;
};

// Marks the edge from a to b (mask coordinates) for the even-odd fill.
void MarkEdge(EdgeMarks& marks, QzPoint a, QzPoint b, EdgeState& state);

// The mask painters. Each takes region values and throws a status.
void FillPolygonInMask(const MaskCanvas& canvas, const ROIContour& contour, uint8_t fill);
void FillAnnulusInMask(const MaskCanvas& canvas, ROIContour& contour, uint8_t fill);
void DrawLineInMask(const MaskCanvas& canvas, QzPoint from, QzPoint to, uint8_t value);
// `outside` below 0 leaves the rest of the mask alone; otherwise it paints the rest, border included.
void FillRotatedRectInMask(const MaskCanvas& canvas, const int32_t* values, uint32_t count, uint8_t inside,
                           int32_t outside);

// Clips a closed polygon to a closed convex window.
std::vector<QzPointF64> ClipPolygonToWindow(const std::vector<QzPointF64>& subject,
                                            const std::vector<QzPointF64>& window);

}  // namespace qz
