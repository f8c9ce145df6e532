// Spans, lines and rectangles.
#include <algorithm>

#include "core/guard.h"
#include "core/lines.h"
#include "roi/draw/kernels.h"
#include "roi/draw/pen.h"

namespace qz {

// Does no clipping of its own, unlike the line and rectangle functions below.
void DrawHorizontalSpan(Image& image, int32_t x1, int32_t x2, int32_t y, uint32_t mode, float drawValue) {
  WithPen(image, mode, drawValue, [&](const auto& pen) { pen.Span(x1, x2, y); });
}

void DrawLineIntoImage(Image& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode,
                       float drawValue) {
  // These types are refused before clipping, so the error comes even for a line that misses the
  // image.
  if (image.pixelType == QZ_IMAGE_COMPLEX || image.pixelType == QZ_IMAGE_RGBU64)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  RequireValidImageType(image.pixelType);
  const std::optional<Line> visible = ClippedLine({{x1, y1}, {x2, y2}}, image.width, image.height);
  if (!visible) return;
  WithPen(image, mode, drawValue, [&](const auto& pen) { pen.PlotLine(*visible); });
}

void DrawRectIntoImage(Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode,
                       float drawValue) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Right and bottom are exclusive: 2 to 6 covers columns 2 to 5. The 64-bit step keeps INT32_MIN
  // - 1 from overflowing.
  const int64_t lastX = int64_t{right} - 1, lastY = int64_t{bottom} - 1;
  const int64_t w = image.width, h = image.height;
  if (left >= w || lastX < 0 || top >= h || lastY < 0) return;
  const void* origin = nullptr;
  ThrowIfFailed(GetConstImagePixel(&image, 0, 0, &origin));
  const int64_t x1 = std::max<int64_t>(left, 0), x2 = std::min(lastX, w - 1);
  const int64_t y1 = std::max<int64_t>(top, 0), y2 = std::min(lastY, h - 1);
  WithPen(image, mode, drawValue, [&](const auto& pen) {
    if (!IsOutline(mode)) {
      for (int64_t y = y1; y <= y2; ++y) pen.FillArea(x1, x2, y);
      return;
    }
    // Each outline pixel once, so that an inverted outline keeps its corners inverted.
    const bool leftSide = left >= 0, rightSide = lastX < w && left < lastX;
    if (leftSide || rightSide) {
      // The third argument is the distance to a second column, or 0 for one column. Sides 2 and 6
      // give column 2 and distance 3. A rectangle one pixel wide has no right side of its own, so
      // its column is plotted once.
      pen.PlotColumns(leftSide ? left : lastX, leftSide && rightSide ? lastX - left : 0, y1, y2);
    }
    if (x2 - x1 > 1) {
      const int64_t n = x2 - x1 - (lastX < w ? 1 : 0);
      if (top >= 0) pen.Span(x1 + 1, x1 + n, top);
      // A rectangle one row high has the same top and bottom row, which must not be painted twice.
      if (lastY < h && lastY > top) pen.Span(x1 + 1, x1 + n, lastY);
    }
  });
}

}  // namespace qz
