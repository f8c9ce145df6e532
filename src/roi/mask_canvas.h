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
#include "roi/line_steps.h"
#include "sbk/checked.h"

namespace qz {

struct MaskCanvas {
  PixelView<uint8_t> pixels;  // inside the border
  int32_t border = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  // In mask coordinates: the image that the shapes are painted into (the mask itself, or the region's own
  // rectangle when the region reaches past a mask of a given size), the part of it that is stored (inside
  // the mask too), and where a point or the start of a segment may lie (that image and its border).
  PixelBox frame;
  PixelBox store;
  PixelBox reach;

  explicit MaskCanvas(Image& mask)
      : pixels(static_cast<uint8_t*>(mask.pixels), mask.width, mask.height, mask.lineWidth),
        border(mask.border),
        offsetX(mask.offsetX),
        offsetY(mask.offsetY) {
    PaintAsInto({0, 0, mask.width, mask.height}, mask.border);
  }

  void PaintAsInto(const PixelBox& image, int32_t imageBorder) {
    frame = image;
    store.left = std::max<int64_t>(image.left, 0), store.top = std::max<int64_t>(image.top, 0);
    // Nothing stored is an empty box at its left and top, so that the columns beside it stay ordered.
    store.right = std::max(std::min<int64_t>(image.right, width()), store.left);
    store.bottom = std::max(std::min<int64_t>(image.bottom, height()), store.top);
    reach = {image.left - imageBorder, image.top - imageBorder, image.right + imageBorder,
             image.bottom + imageBorder};
  }

  int32_t width() const { return pixels.width(); }
  int32_t height() const { return pixels.height(); }

  // A region point in mask coordinates.
  QzPoint Local(int64_t x, int64_t y) const {
    return {SaturatingCast<int32_t>(x - offsetX), SaturatingCast<int32_t>(y - offsetY)};
  }
  bool Inside(int64_t x, int64_t y) const {
    return x >= store.left && y >= store.top && x < store.right && y < store.bottom;
  }
  bool InsideBorder(int64_t x, int64_t y) const {
    return x >= reach.left && y >= reach.top && x < reach.right && y < reach.bottom;
  }
  bool StoresRow(int64_t y) const { return y >= store.top && y < store.bottom; }
  void Set(int64_t x, int64_t y, uint8_t value) const {
    if (Inside(x, y)) pixels.at(x, y) = value;
  }
  // Columns first..last of row y, both included, of what is stored.
  void Run(int64_t first, int64_t last, int64_t y, uint8_t value) const {
    if (!StoresRow(y)) return;
    first = std::max(first, store.left);
    last = std::min(last, store.right - 1);
    if (first <= last) std::fill(pixels.address(first, y), pixels.address(last + 1, y), value);
  }
};

// The even-odd marks of one filled shape. A pixel toggled an odd number of times is a mark; every pixel
// that the edges touch is filled, and so is each run between a pair of marks of a row.
class EdgeMarks {
 public:
  EdgeMarks(const MaskCanvas& canvas, uint8_t fill, bool scan) : canvas_(canvas), fill_(fill), scan_(scan) {}

  // Marks beside what is stored count only by their number (left) or not at all (right), so each side
  // keeps them in one column.
  void Toggle(int64_t x, int64_t y) {
    if (!canvas_.StoresRow(y)) return;
    canvas_.Set(x, y, fill_);
    const int64_t column = std::clamp(x, canvas_.store.left - 1, canvas_.store.right);
    if (scan_) marks_.push_back({static_cast<int32_t>(column), static_cast<uint32_t>(y)});
  }
  void Touch(int64_t x, int64_t y) { canvas_.Set(x, y, fill_); }

  // The rows and columns whose pixels an edge can change.
  const PixelBox& Stored() const { return canvas_.store; }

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
        canvas_.Run(*at, at + 1 < out ? *(at + 1) : canvas_.store.right - 1, static_cast<int64_t>(y), fill_);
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
void FillOvalInMask(const MaskCanvas& canvas, const ROIContour& contour, uint8_t fill);
void DrawLineInMask(const MaskCanvas& canvas, QzPoint from, QzPoint to, uint8_t value);
// `outside` below 0 leaves the rest of the mask alone; otherwise it paints the rest, border included.
void FillRotatedRectInMask(const MaskCanvas& canvas, const int32_t* values, uint32_t count, uint8_t inside,
                           int32_t outside);

// Clips a closed polygon to a closed convex window.
std::vector<QzPointF64> ClipPolygonToWindow(const std::vector<QzPointF64>& subject,
                                            const std::vector<QzPointF64>& window);

}  // namespace qz
