/*
 * Turns a closed convex polygon into a left and a right bound for each pixel row. ComputeEdges
 * checks the points, finds the top and bottom vertices and walks the two chains between them, and
 * AddEdgeToSpans widens the spans by the pixels of one edge at a time. The spans must be sized and
 * set to an empty range before the first edge, and `firstRow` must be the row of their first
 * entry. The caller's point list is altered on the way.
 */
#include "roi/edges.h"

#include <algorithm>
#include <cmath>

#include "core/guard.h"
#include "core/lines.h"
#include "roi/line_steps.h"
#include "roi/rounding.h"

namespace qz {
namespace {

// The cross product of the two edges, positive for a clockwise turn on screen, where y points
// down. (0,0), (4,0), (4,3) gives 4 * 3 - 0 * 0 = 12.
double Turn(const QzPointF64& a, const QzPointF64& b, const QzPointF64& c) {
  return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

bool FitsI32(double value) { return std::isfinite(value) && value > -2147483648.5 && value < 2147483647.5; }

}  // namespace

Convexity ConvexityOf(const QzPointF64* first, const QzPointF64* last) {
  const ptrdiff_t points = last - first;
  Convexity result;
  if (points < 3) return result;
  result = {true, true};
  const ptrdiff_t k = points - 1;
  double previous = 0;
  bool anyTurn = false;
  const auto examine = [&](double c) {
    if ((previous > 0 && c < 0) || (previous < 0 && c > 0)) result.convex = false;
    if (c < 0) result.allTurnsNonNegative = false;
    // Straight vertices do not replace the last real turn, so the turns 5, 0, -5 still count as a
    // change of direction.
    if (c != 0) previous = c, anyTurn = true;
  };
  for (ptrdiff_t i = 1; i < k && result.convex; ++i) examine(Turn(first[i - 1], first[i], first[i + 1]));
  if (!result.convex) return result;
  // In a closed list the last point is the first: the turn there comes from the vertex before it.
  const bool closed = first[k].x == first[0].x && first[k].y == first[0].y;
  const QzPointF64& before = closed ? first[k - 1] : first[k];
  const double closing = Turn(before, first[0], first[1]);
  examine(closing);
  // No turn anywhere means that the points lie on one line, which does not count as convex.
  if (closing == 0 && !anyTurn) result.convex = false;
  return result;
}

void AddEdgeToSpans(QzPointF64 p, QzPointF64 q, EdgeSpanVector& spans, int32_t firstRow, bool leftSide) {
  const QzPointF64 upper = q.y > p.y ? p : q;
  const QzPointF64 lower = q.y > p.y ? q : p;
  const Line line = {{RoundHalfAway(upper.x), RoundHalfAway(upper.y)},
                     {RoundHalfAway(lower.x), RoundHalfAway(lower.y)}};
  // Row by row from the ends of the edge's run there, so that the time goes with the rows of the spans.
  const int64_t rows = static_cast<int64_t>(spans.size());
  LineSteps(line).RowRuns(firstRow, int64_t{firstRow} + rows, [&](int64_t y, int64_t a, int64_t b) {
    EdgeSpan& span = spans[static_cast<size_t>(y - firstRow)];
    if (leftSide) {
      span.left = static_cast<int32_t>(std::min<int64_t>(span.left, std::min(a, b)));
    } else {
      // `left` is the first pixel and `right` the one after the last, so a run from 3 to 5 widens
      // an empty span to 3 and 6.
      span.right = static_cast<int32_t>(std::max<int64_t>(span.right, std::max(a, b) + 1));
    }
  });
}

void ComputeEdges(PointPairVector& polygon, EdgeSpanVector& spans, int32_t& firstRow, int64_t rowTop,
                  int64_t rowBottom) {
  for (const QzPointF64& p : polygon) {
    if (!FitsI32(p.x) || !FitsI32(p.y)) throw QZ_ERROR_INVALID_ROI;
  }
  const size_t n = polygon.size();
  // Two entries are one vertex and its repetition, which give no spans, just as an empty list
  // does.
  if (n == 0 || n == 2) {
    spans.clear();
    firstRow = 0;
    return;
  }
  if (n == 1) {
    const QzPointF64 p = polygon[0];
    spans.assign(1, {Truncate(p.x), Truncate(p.x + 1.0)});
    firstRow = Truncate(p.y);
    return;
  }
  // Drops the closing point and then stores the m vertices twice, so that both chains can run past
  // the end without wrapping the index. The highest index used is top + m, at most 2m - 1.
  polygon.pop_back();
  const size_t m = n - 1;
  polygon.reserve(2 * m);
  for (size_t i = 0; i < m; ++i) polygon.push_back(polygon[i]);

  const Convexity convexity = ConvexityOf(polygon.data(), polygon.data() + m + 1);
  // Two vertices, an edge there and back, are let through although they have no turn.
  if (m > 2 && !convexity.convex) throw QZ_ERROR_INVALID_ROI;

  size_t top = 0;
  for (size_t i = 1; i < m; ++i) {
    const QzPointF64 &p = polygon[i], &t = polygon[top];
    // Ties go to the leftmost vertex at the top and to the rightmost at the bottom.
    if (p.y < t.y || (p.y == t.y && p.x < t.x)) top = i;
  }
  size_t bottom = top;
  for (size_t i = top + 1; i < top + m; ++i) {
    const QzPointF64 &p = polygon[i], &b = polygon[bottom];
    if (p.y > b.y || (p.y == b.y && p.x > b.x)) bottom = i;
  }
  firstRow = static_cast<int32_t>(std::max<int64_t>(RoundHalfAway(polygon[top].y), rowTop));
  const int64_t lastRow = std::min<int64_t>(RoundHalfAway(polygon[bottom].y), rowBottom - 1);
  // Starts each span as empty, with the bounds the wrong way round, so that the first minimum and
  // maximum replace them.
  spans.assign(static_cast<size_t>(std::max<int64_t>(lastRow - firstRow + 1, 0)), {INT32_MAX, INT32_MIN});

  // Turns that are not negative run clockwise on screen, so the chain down from the top is the
  // right side. For the square (0,0), (4,0), (4,4), (0,4), it goes over (4,0) to (4,4), and the
  // rest forms the left side.
  const bool firstIsLeft = !convexity.allTurnsNonNegative;
  for (size_t i = top; i < bottom; ++i)
    AddEdgeToSpans(polygon[i], polygon[i + 1], spans, firstRow, firstIsLeft);
  for (size_t i = bottom; i < top + m; ++i) {
    AddEdgeToSpans(polygon[i], polygon[i + 1], spans, firstRow, !firstIsLeft);
  }
}

}  // namespace qz

int32_t CalculateEdges(PointPairVector& polygon, EdgeSpanVector& spans, int32_t* firstRow) {
  return qz::Guarded([&] { qz::ComputeEdges(polygon, spans, qz::Required(firstRow), INT32_MIN, INT64_MAX); });
}
