// Rotated rectangles in masks: the inclusive corners, clipped to the image painted into, filled by row spans.
#include <cmath>

#include "core/guard.h"
#include "roi/edges.h"
#include "roi/geometry.h"
#include "roi/mask_canvas.h"

namespace qz {
namespace {

// Equal within a relative tolerance, and then also less than half a pixel apart: far from the origin the
// relative tolerance alone would merge corners a pixel apart.
bool Same(double a, double b) {
  const double d = std::fabs(a - b);
  return d <= 0.0001 * std::fabs(a) && d <= 0.0001 * std::fabs(b) && d < 0.5;
}

}  // namespace

std::vector<QzPointF64> ClipPolygonToWindow(const std::vector<QzPointF64>& subject,
                                            const std::vector<QzPointF64>& window) {
  std::vector<QzPointF64> polygon = subject;
  for (size_t w = 0; w + 1 < window.size() && !polygon.empty(); ++w) {
    const QzPointF64 c = window[w], d = window[w + 1];
    const auto inside = [&](QzPointF64 p) {
      return (d.y - p.y) * (c.x - p.x) - (d.x - p.x) * (c.y - p.y) >= 0;
    };
    const auto crossing = [&](QzPointF64 p, QzPointF64 q) {
      const double t = ((c.y - p.y) * (q.x - p.x) - (q.y - p.y) * (c.x - p.x)) /
                       ((q.y - p.y) * (d.x - c.x) - (q.x - p.x) * (d.y - c.y));
      return QzPointF64{c.x + t * (d.x - c.x), c.y + t * (d.y - c.y)};
    };
    std::vector<QzPointF64> clipped;
    for (size_t i = 0; i + 1 < polygon.size(); ++i) {
      const QzPointF64 p = polygon[i], q = polygon[i + 1];
      const bool pIn = inside(p), qIn = inside(q);
      if (pIn) clipped.push_back(p);
      if (pIn != qIn) clipped.push_back(crossing(p, q));
    }
    if (!clipped.empty()) clipped.push_back(clipped.front());
    polygon = std::move(clipped);
  }
  std::vector<QzPointF64> result;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const bool last = i + 1 == polygon.size();
    if (last || !Same(polygon[i].x, polygon[i + 1].x) || !Same(polygon[i].y, polygon[i + 1].y)) {
      result.push_back(polygon[i]);
    }
  }
  return result;
}

void FillRotatedRectInMask(const MaskCanvas& canvas, const int32_t* values, uint32_t count, uint8_t inside,
                           int32_t outside) {
  if (count < 5 || !values) throw QZ_ERROR_INVALID_ROI;
  const RotatedRectCorners corners = InclusiveCorners(values);
  std::vector<QzPointF64> polygon;
  for (int i : {2, 3, 1, 0, 2}) {
    polygon.push_back({corners.corner[i].x - canvas.offsetX, corners.corner[i].y - canvas.offsetY});
  }
  // Clipped to the image that it is painted into, whose edges decide where the clipped edges run; of the
  // spans only the stored rows are made.
  const PixelBox& frame = canvas.frame;
  const double left = double(frame.left), top = double(frame.top);
  const double right = double(frame.right) - 1.0, bottom = double(frame.bottom) - 1.0;
  polygon =
      ClipPolygonToWindow(polygon, {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}});

  EdgeSpanVector spans;
  int32_t firstRow = 0;
  ComputeEdges(polygon, spans, firstRow, canvas.store.top, canvas.store.bottom);

  if (outside >= 0) {
    const PixelView<uint8_t> whole = canvas.pixels.WithBorder(canvas.border);
    FillRows(whole, static_cast<uint8_t>(outside));
  }
  // A window one pixel wide or high does not clip across it, so the spans are held to what is stored here.
  for (size_t k = 0; k < spans.size(); ++k) {
    canvas.Run(spans[k].left, int64_t{spans[k].right} - 1, int64_t{firstRow} + int64_t(k), inside);
  }
}

}  // namespace qz
