// Lines, polygons and rings in masks: edges are marked along their Bresenham pixels and rows are filled
// between the marks, so that the boundary belongs to the shape.
#include <cmath>

#include "core/guard.h"
#include "roi/circle_list.h"
#include "roi/contour.h"
#include "roi/first_where.h"
#include "roi/mask_canvas.h"
#include "roi/rounding.h"

namespace qz {

void MarkEdge(EdgeMarks& marks, QzPoint a, QzPoint b, EdgeState& state) {
  if (a.x == b.x && a.y == b.y) return;
  const bool horizontal = a.y == b.y;
  const int d = horizontal ? state.direction : (a.y < b.y ? 1 : -1);
  // A turning vertex, a staircase through a horizontal run, or the start of a horizontal run.
  const bool toggleFirst = (!horizontal && !state.previousHorizontal && d != state.direction) ||
                           (!horizontal && state.previousHorizontal && d == state.direction) ||
                           (horizontal && !state.previousHorizontal);
  state = {d, horizontal};
  // Only the stored rows can change; there the path is walked as far as it runs beside the stored columns
  // only where it changes row.
  LineSteps({a, b}).Within(marks.Stored(), [&](const PathPixel& pixel) {
    if (pixel.step == 0) {
      if (toggleFirst) marks.Toggle(pixel.x, pixel.y);
    } else if (pixel.rowChanged) {
      marks.Toggle(pixel.x, pixel.y);
    } else {
      marks.Touch(pixel.x, pixel.y);
    }
  });
}

void FillPolygonInMask(const MaskCanvas& canvas, const ROIContour& contour, uint8_t fill) {
  const uint32_t count = contour.valueCount / 2;
  if (count == 0 || !contour.values) return;
  const int32_t* v = contour.values;
  const auto point = [&](uint32_t i) { return canvas.Local(v[2 * i], v[2 * i + 1]); };
  const QzPoint first = point(0);
  uint32_t remaining = count;
  while (remaining > 1 && point(remaining - 1).x == first.x && point(remaining - 1).y == first.y) --remaining;
  if (remaining == 1) {
    canvas.Set(first.x, first.y, fill);
    return;
  }

  EdgeState state;
  const QzPoint last = point(remaining - 1);
  if (last.y != first.y) {
    state = {last.y < first.y ? 1 : -1, false};
  } else {
    state = {-1, true};
    for (uint32_t i = remaining - 1; i > 0; --i) {
      const QzPoint earlier = point(i - 1), later = point(i);
      if (earlier.y != later.y) {
        state.direction = earlier.y < later.y ? 1 : -1;
        break;
      }
    }
  }
  EdgeMarks marks(canvas, fill, true);
  for (uint32_t i = 0; i + 1 < count; ++i) MarkEdge(marks, point(i), point(i + 1), state);
  MarkEdge(marks, point(count - 1), first, state);
  marks.Fill();
}

namespace {

int64_t AngleToCircleIndex(int32_t angle, int32_t radius, int64_t n) {
  const int64_t q = n / 4;
  int64_t index;
  if (angle % 45000 == 0) {
    index = n * angle / 360000;
  } else {
    const double alpha = angle / 57295.77951;
    const int k = angle / 45000;
    const int64_t s = RoundHalfAway(radius * std::sin(alpha)), c = RoundHalfAway(radius * std::cos(alpha));
    switch (k) {
      case 0:
        index = s;
        break;
      case 1:
      case 2:
        index = q - c;
        break;
      case 3:
      case 4:
        index = 2 * q - s;
        break;
      case 5:
      case 6:
        index = 3 * q + c;
        break;
      default:
        index = 4 * q + s;
        break;
    }
  }
  if (index < 0) index += n;
  if (index > n - 1) index -= n;
  return std::clamp<int64_t>(index, 0, n - 1);
}

int64_t Wrap(int64_t index, int64_t n) { return ((index % n) + n) % n; }

// Marks the edges through the next `steps` points of a circle about c, from the point at `from`, forwards
// (direction 1) or backwards, starting at `current`. A circle far larger than the stored part is not walked
// point by point: within a quarter the rows of its points are monotone, so the points in the stored rows
// are found by halving, and a run of points outside them lies on one side of those rows and changes only
// the edge state. Such a run is shortened to its first point, its last edge that changes row and its last
// point, which leave the same state.
void MarkCircleEdges(EdgeMarks& marks, const CircleSteps& circle, QzPoint c, int64_t from, int64_t steps,
                     int direction, QzPoint& current, EdgeState& state) {
  const int64_t n = circle.size(), quarter = circle.quarter();
  const auto at = [&](int64_t t) {
    const QzPoint p = circle[Wrap(from + direction * t, n)];
    return QzPoint{SaturatingCast<int32_t>(int64_t{c.x} + p.x), SaturatingCast<int32_t>(int64_t{c.y} + p.y)};
  };
  const auto to = [&](QzPoint next) {
    MarkEdge(marks, current, next, state);
    current = next;
  };
  const PixelBox& stored = marks.Stored();
  if (n <= 4 * ((stored.right - stored.left) + (stored.bottom - stored.top)) + 64) {
    for (int64_t t = 1; t <= steps; ++t) to(at(t));
    return;
  }
  // The rows of a run are monotone, so its last change of row is found by halving too.
  const auto outsideRun = [&](int64_t first, int64_t last) {
    to(at(first));
    const int32_t lastRow = at(last).y;
    const bool rising = at(first).y <= lastRow;
    const int64_t onLastRow = FirstWhere(
        first, last + 1, [&](int64_t u) { return rising ? at(u).y >= lastRow : at(u).y <= lastRow; });
    if (onLastRow > first) {
      to(at(onLastRow - 1));
      to(at(onLastRow));
    }
    to(at(last));
  };
  for (int64_t t = 1; t <= steps;) {
    const int64_t j = Wrap(from + direction * t, n), block = j / quarter;
    const int64_t end =
        std::min(steps, t + (direction > 0 ? (block + 1) * quarter - 1 - j : j - block * quarter));
    const bool rising = at(t).y <= at(end).y;
    const auto below = [&](int64_t u) { return at(u).y >= stored.top; };
    const auto beyond = [&](int64_t u) { return at(u).y >= stored.bottom; };
    int64_t first, last;
    if (rising) {
      first = FirstWhere(t, end + 1, below);
      last = FirstWhere(t, end + 1, beyond) - 1;
    } else {
      first = FirstWhere(t, end + 1, [&](int64_t u) { return !beyond(u); });
      last = FirstWhere(t, end + 1, [&](int64_t u) { return !below(u); }) - 1;
    }
    if (first > last) {
      outsideRun(t, end);
    } else {
      if (first > t) outsideRun(t, first - 1);
      for (int64_t u = first; u <= last; ++u) to(at(u));
      if (last < end) outsideRun(last + 1, end);
    }
    t = end + 1;
  }
}

}  // namespace

void FillAnnulusInMask(const MaskCanvas& canvas, ROIContour& contour, uint8_t fill) {
  int32_t* v = contour.values;
  v[2] = std::max(v[2], 0);
  v[3] = std::max(v[3], 0);
  const int32_t inner = v[2], outer = v[3];
  if (inner >= outer) throw QZ_ERROR_INVALID_ROI;
  const bool outlineOnly = int64_t{inner} == int64_t{outer} - 1;

  const QzPoint c = canvas.Local(v[0], v[1]);
  int32_t s = NormalizeAngleDegree(v[4]), e = NormalizeAngleDegree(v[5]);
  const CircleSteps outerList(outer), innerList(inner + 1);
  const int64_t nO = outerList.size(), nI = innerList.size();
  int64_t iS, iE, oS, oE;
  if (s == e) {
    s = e = 0;
    iS = 0, iE = nI - 1, oS = 0, oE = nO - 1;
  } else {
    iS = AngleToCircleIndex(s, inner, nI), iE = AngleToCircleIndex(e, inner, nI);
    oS = AngleToCircleIndex(s, outer, nO), oE = AngleToCircleIndex(e, outer, nO);
  }
  const bool forward = (s < e && e - s < 300000) || (e < s && s > 270000 && e < 90000);
  if (iS == iE) iE = Wrap(iE + (forward ? 1 : -1), nI);
  if (oS == oE) oS = Wrap(oS + (forward ? -1 : 1), nO);

  const auto at = [&](const CircleSteps& list, int64_t i) {
    return QzPoint{SaturatingCast<int32_t>(int64_t{c.x} + list[i].x),
                   SaturatingCast<int32_t>(int64_t{c.y} + list[i].y)};
  };
  EdgeState state;
  int64_t outerY = at(outerList, oE).y, innerY = at(innerList, iE).y;
  if (outerY == innerY) {
    state.previousHorizontal = true;
    (90001 <= e && e < 270000 ? innerY : outerY) += 1;
  }
  state.direction = outerY < innerY ? 1 : -1;

  EdgeMarks marks(canvas, fill, !outlineOnly);
  const auto edges = [](int64_t from, int64_t to, int64_t n) {
    const int64_t count = Wrap(to - from, n);
    return count == 0 ? n - 1 : count;
  };
  QzPoint current = at(innerList, iE);
  MarkCircleEdges(marks, innerList, c, iE, edges(iS, iE, nI), -1, current, state);
  MarkEdge(marks, current, at(outerList, oS), state);
  current = at(outerList, oS);
  MarkCircleEdges(marks, outerList, c, oS, edges(oS, oE, nO), 1, current, state);
  MarkEdge(marks, current, at(innerList, iE), state);
  if (!outlineOnly) marks.Fill();
}

void DrawLineInMask(const MaskCanvas& canvas, QzPoint from, QzPoint to, uint8_t value) {
  if (!canvas.InsideBorder(from.x, from.y)) throw QZ_ERROR_INVALID_COORDINATE;
  const LineSteps path({from, to});
  // The last pixel is not painted.
  path.Within(canvas.store, [&](const PathPixel& pixel) {
    if (pixel.step < path.Steps()) canvas.Set(pixel.x, pixel.y, value);
  });
}

}  // namespace qz
