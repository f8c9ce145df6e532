/*
 * Turns lines, wide paths, polygons and box-based shapes into horizontal runs or single pixels and
 * hands them to a Painter, which clips and records them. Each drawing routine first takes the
 * painter's clip box and cuts its loops down to it, so the work depends on the visible part and
 * not on how far the coordinates reach. Lines, paths and polygons take integer coordinates as
 * pixel centres, while box shapes let pixel x span [x, x + 1), with its centre at x + 0.5.
 * DrawBoxShape builds on the rest: it fills row by row, then strokes the outline and any straight
 * sides with the path routines.
 */
#include "graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {
namespace {

using Wide = __int128;

// Keeps a coordinate that is computed in floating point within reach of the clip box.
int64_t ClampToBox(double value, int64_t low, int64_t high) {
  // Written as a negated test so that NaN also ends up at `low`. The limits are checked before the
  // cast because converting a double that does not fit the integer is undefined.
  if (!(value >= static_cast<double>(low))) return low;
  if (value > static_cast<double>(high)) return high;
  return static_cast<int64_t>(value);
}

// Along the major axis, step k of a line reaches the minor offset floor((2 m k + M) / (2 M)).
struct BresenhamLine {
  int64_t major;  // M
  int64_t minor;  // m
  // Needs major > 0. The products are formed in 128 bits since 2 * minor * k can outgrow 64. With
  // M = 4 and m = 2, steps 0 to 4 give offsets 0, 1, 1, 2, 2: halves round up, and the offset
  // never falls as k grows.
  int64_t Minor(int64_t k) const {
    return static_cast<int64_t>((Wide{2} * minor * k + major) / (Wide{2} * major));
  }
  // The first step k in [low, high] whose minor offset is at least `offset`; high + 1 if none.
  int64_t FirstReaching(int64_t offset, int64_t low, int64_t high) const {
    // A binary search, valid because Minor never decreases. For M = 10 and m = 3, steps 0 and 1
    // have offset 0 and step 2 has 22 / 20 = 1, so the first step to reach offset 1 in [0, 9] is
    // 2.
    while (low <= high) {
      const int64_t middle = low + (high - low) / 2;
      if (Minor(middle) >= offset) {
        high = middle - 1;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }
};

// The range of step indexes k for which start + step * k lies in [low, high).
void LimitSteps(int64_t start, int step, int64_t low, int64_t high, int64_t& first, int64_t& last) {
  // The range passed in is only ever narrowed, and ends with first > last when nothing fits. Going
  // down from 12 with [0, 10) gives first = 12 - 9 = 3 and last = 12, which are the coordinates 9
  // and 0.
  if (step > 0) {
    first = std::max(first, low - start);
    last = std::min(last, high - 1 - start);
  } else {
    first = std::max(first, start - (high - 1));
    last = std::min(last, start - low);
  }
}

}  // namespace

// Computes which steps of the line fall inside the clip box and walks only those. The skipped
// steps do not alter the rest, since each pixel is derived from its own k and not from the one
// before.
void StrokeThinLine(Painter& painter, DevicePoint from, DevicePoint to, uint32_t pixel) {
  const PixelRect box = painter.ClipBox();
  if (box.empty()) return;
  const int64_t dx = to.x - from.x;
  const int64_t dy = to.y - from.y;
  const bool xMajor = std::abs(dy) <= std::abs(dx);
  const BresenhamLine line{xMajor ? std::abs(dx) : std::abs(dy), xMajor ? std::abs(dy) : std::abs(dx)};
  if (line.major == 0) return;
  const int stepX = dx < 0 ? -1 : 1;
  const int stepY = dy < 0 ? -1 : 1;
  const int64_t majorStart = xMajor ? from.x : from.y;
  const int64_t minorStart = xMajor ? from.y : from.x;
  const int majorStep = xMajor ? stepX : stepY;
  const int minorStep = xMajor ? stepY : stepX;
  const PixelRect& b = box;
  int64_t first = 0;
  // The end point is left out, so joined segments paint their shared point once and a line of zero
  // length paints nothing.
  int64_t last = line.major - 1;
  LimitSteps(majorStart, majorStep, xMajor ? b.left : b.top, xMajor ? b.right : b.bottom, first, last);
  if (first > last) return;
  // The minor offsets that stay inside the box, then the steps that reach them.
  int64_t offsetLow = 0;
  int64_t offsetHigh = line.minor;
  LimitSteps(minorStart, minorStep, xMajor ? b.top : b.left, xMajor ? b.bottom : b.right, offsetLow,
             offsetHigh);
  if (offsetLow > offsetHigh) return;
  // Both searches rely on the minor offset rising with k. If no step reaches offsetLow, first
  // becomes last + 1, the second search returns that same value, and the loop below does not run.
  first = line.FirstReaching(offsetLow, first, last);
  last = line.FirstReaching(offsetHigh + 1, first, last) - 1;
  for (int64_t k = first; k <= last; ++k) {
    const int64_t major = majorStart + majorStep * k;
    const int64_t minor = minorStart + minorStep * line.Minor(k);
    // Both coordinates have been limited to the clip box by now. SetPixelInClipBox depends on it,
    // as it writes without a test when the clip is one rectangle.
    painter.SetPixelInClipBox(static_cast<int32_t>(xMajor ? major : minor),
                              static_cast<int32_t>(xMajor ? minor : major), pixel);
  }
}

// Paints each segment as the area within r of it: a disc at either end and a band between them,
// which gives round ends and joins. That area is convex, so each row of it is a single run, found
// as the lowest and highest x of the three parts. Neighbouring segments overlap at their joint,
// which does not show because the paint is solid.
void StrokeWidePath(Painter& painter, std::span<const Point2> points, bool closed, double width,
                    uint32_t pixel) {
  const PixelRect box = painter.ClipBox();
  if (box.empty() || points.empty()) return;
  const double r = width / 2;
  const Paint paint = Paint::Solid(pixel);
  const size_t segments = closed && points.size() > 2 ? points.size() : points.size() - 1;
  // A single point has no segment but still gets one turn, with b equal to a, and comes out as a
  // disc.
  for (size_t i = 0; i < std::max<size_t>(segments, 1); ++i) {
    const Point2 a = points[i];
    const Point2 b = points.size() == 1 ? a : points[(i + 1) % points.size()];
    const double dxAB = b.x - a.x;
    const double dyAB = b.y - a.y;
    const double length = std::hypot(dxAB, dyAB);
    const double ux = length > 0 ? dxAB / length : 0;
    const double uy = length > 0 ? dyAB / length : 0;
    const int64_t top =
        std::max<int64_t>(box.top, ClampToBox(std::ceil(std::min(a.y, b.y) - r), box.top, box.bottom));
    // The lower limit is box.top - 1, so a segment entirely above the box leaves bottom < top and
    // no row is visited.
    const int64_t bottom = ClampToBox(std::floor(std::max(a.y, b.y) + r), box.top - 1, box.bottom - 1);
    for (int64_t y = top; y <= bottom; ++y) {
      double low = INFINITY;
      double high = -INFINITY;
      auto add = [&](double from, double to) {
        if (from <= to) {
          low = std::min(low, from);
          high = std::max(high, to);
        }
      };
      for (const Point2& end : {a, b}) {
        const double dy = static_cast<double>(y) - end.y;
        if (std::abs(dy) <= r) {
          const double half = std::sqrt(r * r - dy * dy);
          add(end.x - half, end.x + half);
        }
      }
      if (length > 0) {
        // Within r of the line: |-uy (x - ax) + ux (y - ay)| <= r; beside the segment: 0 <= ux (x - ax) +
        // uy (y - ay) <= length.
        const double dy = static_cast<double>(y) - a.y;
        // Starts as the whole row; each call of `within` cuts it down to the x values that meet
        // one more condition. For a segment from (2, 5) to (8, 5) with r = 2, the band on row 6 is
        // 2 to 8, the discs widen it to about 0.27 to 9.73, and pixels 1 to 9 are painted.
        double from = -INFINITY;
        double to = INFINITY;
        auto within = [&](double coefficient, double constant, double lowBound, double highBound) {
          // For a horizontal or vertical segment one condition does not depend on x, and dividing
          // by its coefficient would blow up. The row then passes as a whole or is ruled out by
          // from = INFINITY, which `add` rejects.
          if (std::abs(coefficient) < 1e-12) {
            if (constant < lowBound || constant > highBound) from = INFINITY;
            return;
          }
          double x1 = (lowBound - constant) / coefficient;
          double x2 = (highBound - constant) / coefficient;
          if (x1 > x2) std::swap(x1, x2);
          from = std::max(from, a.x + x1);
          to = std::min(to, a.x + x2);
        };
        within(-uy, ux * dy, -r, r);
        within(ux, uy * dy, 0, length);
        add(from, to);
      }
      if (low > high) continue;
      // The small tolerance keeps a pixel whose centre lies exactly on the rim from being lost to
      // rounding. The + 1 is there because FillSpan excludes its end.
      painter.FillSpan(y, ClampToBox(std::ceil(low - 1e-9), box.left, box.right),
                       ClampToBox(std::floor(high + 1e-9) + 1, box.left, box.right), paint);
    }
  }
}

void StrokePath(Painter& painter, std::span<const DevicePoint> points, bool closed, const DevicePen& pen) {
  if (!pen.visible || points.empty()) return;
  if (!pen.thin()) {
    std::vector<Point2> path;
    path.reserve(points.size());
    for (const DevicePoint& p : points) path.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    StrokeWidePath(painter, path, closed, pen.width, pen.pixel);
    return;
  }
  for (size_t i = 0; i + 1 < points.size(); ++i) StrokeThinLine(painter, points[i], points[i + 1], pen.pixel);
  // Two points are not closed, as that would only run back along the same line.
  if (closed && points.size() > 2) StrokeThinLine(painter, points.back(), points.front(), pen.pixel);
}

// Scan conversion with an active edge list. The edges of all polygons go into one list, so the
// fill rule applies to them together: under even-odd, a polygon inside another cuts a hole.
void FillPolygons(Painter& painter, std::span<const std::vector<DevicePoint>> polygons, FillRule rule,
                  const Paint& paint) {
  const PixelRect box = painter.ClipBox();
  if (box.empty() || paint.kind == Paint::Kind::kNone) return;
  struct Edge {
    int64_t top, bottom;  // rows top <= y < bottom
    double x, slope;      // x at row `top`, and per row
    int direction;
  };
  std::vector<Edge> edges;
  for (const auto& polygon : polygons) {
    for (size_t i = 0; i < polygon.size(); ++i) {
      DevicePoint a = polygon[i];
      DevicePoint b = polygon[(i + 1) % polygon.size()];
      // A horizontal edge crosses no row. The other edges own their top row but not their bottom
      // one, so a vertex where one edge ends and the next goes on downwards counts as one
      // crossing.
      if (a.y == b.y) continue;
      const int direction = a.y < b.y ? 1 : -1;
      if (a.y > b.y) std::swap(a, b);
      const int64_t top = std::max<int64_t>(a.y, box.top);
      const int64_t bottom = std::min<int64_t>(b.y, box.bottom);
      if (top >= bottom) continue;
      const double slope = static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y);
      // x is moved to the first visible row. An edge from (0, -10) to (20, 10) has slope 1, so
      // with box.top = 0 it starts at x = 10.
      edges.push_back(
          {top, bottom, static_cast<double>(a.x) + slope * static_cast<double>(top - a.y), slope, direction});
    }
  }
  // The order lets `next` move through the list once as y grows. `active` holds pointers into
  // `edges`, so nothing may be added to or moved within that vector from here on.
  std::ranges::sort(edges, {}, &Edge::top);
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> crossings;
  size_t next = 0;
  const int64_t firstRow = edges.empty() ? box.bottom : edges.front().top;
  for (int64_t y = firstRow; y < box.bottom; ++y) {
    while (next < edges.size() && edges[next].top == y) active.push_back(&edges[next++]);
    std::erase_if(active, [y](const Edge* edge) { return edge->bottom <= y; });
    if (active.empty()) {
      if (next == edges.size()) break;
      // Jumps over a gap between polygons; the loop's ++y then lands on the top row of the next
      // edge.
      y = edges[next].top - 1;
      continue;
    }
    crossings.clear();
    for (const Edge* edge : active) {
      // Worked out from the edge's top row each time, so rounding errors do not pile up over a
      // long edge.
      crossings.emplace_back(edge->x + edge->slope * static_cast<double>(y - edge->top), edge->direction);
    }
    std::ranges::sort(crossings);
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      // Even-odd counts crossings, the other rule adds up directions. For two nested squares of
      // the same direction the sums are 1, 2, 1, 0: even-odd leaves the inner square open, the
      // other rule fills it.
      winding += rule == FillRule::kEvenOdd ? 1 : crossings[i].second;
      const bool inside = rule == FillRule::kEvenOdd ? winding % 2 != 0 : winding != 0;
      if (!inside) continue;
      // Rounding both ends up takes the pixels with left <= x < right, so shapes that share an
      // edge neither overlap nor leave a gap. Crossings at 2.5 and 6 paint 3, 4 and 5.
      painter.FillSpan(y, ClampToBox(std::ceil(crossings[i].first), box.left, box.right),
                       ClampToBox(std::ceil(crossings[i + 1].first), box.left, box.right), paint);
    }
  }
}

BoxShape OvalShape(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {left, top, right, bottom, 0, 0, true};
}

namespace {

// A shape whose rows are each one run of pixels.
class BoxRows {
 public:
  // Puts the edges in order first, since the radii and Row count on left <= right and top <=
  // bottom. Corner sizes are full diameters capped at the box size, so two corners can meet but
  // not overlap; a size of 0 in either direction gives a plain rectangle.
  explicit BoxRows(const BoxShape& shape) : shape_(shape) {
    if (shape_.left > shape_.right) std::swap(shape_.left, shape_.right);
    if (shape_.top > shape_.bottom) std::swap(shape_.top, shape_.bottom);
    const double width = static_cast<double>(shape_.right) - static_cast<double>(shape_.left);
    const double height = static_cast<double>(shape_.bottom) - static_cast<double>(shape_.top);
    rx_ = shape_.oval ? width / 2 : std::min(std::abs(shape_.cornerWidth), width) / 2;
    ry_ = shape_.oval ? height / 2 : std::min(std::abs(shape_.cornerHeight), height) / 2;
  }

  const BoxShape& box() const { return shape_; }
  Point2 centre() const {
    return {(static_cast<double>(shape_.left) + static_cast<double>(shape_.right)) / 2,
            (static_cast<double>(shape_.top) + static_cast<double>(shape_.bottom)) / 2};
  }
  double radiusX() const {
    return (static_cast<double>(shape_.right) - static_cast<double>(shape_.left)) / 2;
  }
  double radiusY() const {
    return (static_cast<double>(shape_.bottom) - static_cast<double>(shape_.top)) / 2;
  }

  // The run [first, last] of row y, in coordinates where pixel x spans [x, x + 1); empty when first > last.
  std::pair<int64_t, int64_t> Row(int64_t y) const {
    if (y < shape_.top || y >= shape_.bottom) return {1, 0};
    const double centreY = static_cast<double>(y) + 0.5;
    double inset = 0;
    if (ry_ > 0 && rx_ > 0) {
      const double upper = static_cast<double>(shape_.top) + ry_;
      const double lower = static_cast<double>(shape_.bottom) - ry_;
      // How far the row's centre reaches into the rounded part at the top or bottom; 0 in the
      // straight part between.
      const double beyond = centreY < upper ? upper - centreY : centreY > lower ? centreY - lower : 0;
      if (beyond > 0) {
        const double d = beyond / ry_;
        if (d > 1) return {1, 0};
        // The ellipse equation solved for x. In an oval 10 by 10 at the origin, row 0 has its
        // centre 4.5 beyond, so d = 0.9, the inset is about 2.82 and the run is 3 to 6.
        inset = rx_ - rx_ * std::sqrt(1 - d * d);
      }
    }
    // A pixel belongs to the run when its centre, x + 0.5, lies between the inset edges. Without
    // an inset, edges 0 and 10 give pixels 0 to 9.
    return {static_cast<int64_t>(std::ceil(static_cast<double>(shape_.left) + inset - 0.5)),
            static_cast<int64_t>(std::floor(static_cast<double>(shape_.right) - inset - 0.5))};
  }

  // Points along the edge, through pixel centres, clockwise on the screen from the right.
  std::vector<Point2> Outline() const {
    const Point2 c = centre();
    const double a = radiusX() - 0.5;
    const double b = radiusY() - 0.5;
    if (rx_ == 0 || ry_ == 0) {
      return {{c.x - a, c.y - b}, {c.x + a, c.y - b}, {c.x + a, c.y + b}, {c.x - a, c.y + b}};
    }
    const double cornerX = std::max(0.0, rx_ - 0.5);
    const double cornerY = std::max(0.0, ry_ - 0.5);
    // Makes the steps on a round corner about two pixels long, with at least 2 and at most 1024
    // steps per quarter.
    const int perCorner =
        static_cast<int>(std::clamp(std::max(cornerX, cornerY) * std::numbers::pi / 4, 2.0, 1024.0));
    std::vector<Point2> points;
    const double insetX = a - cornerX;
    const double insetY = b - cornerY;
    // y grows downwards here, so the quarter from angle 0 is the lower right corner and the order
    // must stay as it is to match t. The straight sides need no points of their own: they arise
    // between the last point of one quarter and the first of the next.
    const Point2 corners[4] = {{insetX, insetY}, {-insetX, insetY}, {-insetX, -insetY}, {insetX, -insetY}};
    for (int quarter = 0; quarter < 4; ++quarter) {
      for (int i = 0; i <= perCorner; ++i) {
        const double t = (quarter + static_cast<double>(i) / perCorner) * std::numbers::pi / 2;
        points.push_back({c.x + corners[quarter].x + cornerX * std::cos(t),
                          c.y + corners[quarter].y + cornerY * std::sin(t)});
      }
    }
    return points;
  }

 private:
  BoxShape shape_;
  double rx_ = 0;
  double ry_ = 0;
};

// Directions measured with y upwards, so that counterclockwise on the screen is the positive sense.
double Cross(Point2 a, Point2 b) { return a.x * b.y - a.y * b.x; }

// Tests pixels against a counterclockwise sweep around the centre of the box. Only the directions
// of the sweep's two points matter; their distance from the centre is dropped when they are
// projected onto the oval.
class SweepTest {
 public:
  SweepTest(const BoxRows& rows, const Sweep& sweep)
      : centre_(rows.centre()), whole_(sweep.kind == Sweep::Kind::kWhole) {
    start_ = Direction(sweep.start);
    end_ = Direction(sweep.end);
    // Start and end in the same direction mean a full turn, not an empty one.
    if (Cross(start_, end_) == 0 && start_.x * end_.x + start_.y * end_.y > 0) whole_ = true;
    // True for half a turn or more, where the two half-plane tests in Contains must be joined by
    // "or" instead of "and".
    reflex_ = Cross(start_, end_) < 0 || (Cross(start_, end_) == 0 && !whole_);
    const double a = rows.radiusX();
    const double b = rows.radiusY();
    startPoint_ = OnOval(start_, a, b);
    endPoint_ = OnOval(end_, a, b);
  }

  bool whole() const { return whole_; }

  // Whether the centre of pixel (x, y) lies in the sweep.
  bool Contains(int64_t x, int64_t y) const {
    if (whole_) return true;
    const Point2 p{static_cast<double>(x) + 0.5 - centre_.x, centre_.y - (static_cast<double>(y) + 0.5)};
    const bool afterStart = Cross(start_, p) >= 0;
    const bool beforeEnd = Cross(p, end_) >= 0;
    // From right (1, 0) to up (0, 1), the point (1, 1) passes both tests and (-1, 1) fails the
    // second. With the ends swapped the sweep is three quarters of a turn: (-1, 1) passes one
    // test, which is enough, and (1, 1) passes neither.
    return reflex_ ? afterStart || beforeEnd : afterStart && beforeEnd;
  }

  // The ends of the arc, as pixel centres on the screen.
  DevicePoint StartPixel() const { return Pixel(startPoint_); }
  DevicePoint EndPixel() const { return Pixel(endPoint_); }
  Point2 StartOnScreen() const { return Screen(startPoint_); }
  Point2 EndOnScreen() const { return Screen(endPoint_); }

  // Whether pixel (x, y) lies on the arc's side of the chord between the two ends.
  bool OnChordSide(int64_t x, int64_t y) const {
    const Point2 chord{endPoint_.x - startPoint_.x, endPoint_.y - startPoint_.y};
    const Point2 p{static_cast<double>(x) + 0.5 - centre_.x - startPoint_.x,
                   centre_.y - (static_cast<double>(y) + 0.5) - startPoint_.y};
    // The arc runs counterclockwise from start to end and so lies to the right of the chord, where
    // the cross product is negative. Pixels on the chord itself count as inside.
    return Cross(chord, p) <= 0;
  }

 private:
  Point2 Direction(DevicePoint p) const {
    return {static_cast<double>(p.x) + 0.5 - centre_.x, centre_.y - (static_cast<double>(p.y) + 0.5)};
  }
  static Point2 OnOval(Point2 direction, double a, double b) {
    // A point exactly on the centre has no direction and would divide by zero below; the rightmost
    // point of the oval stands in.
    if (direction.x == 0 && direction.y == 0) return {a, 0};
    // Scales the direction until it meets the ellipse: (3, 4) with both radii 10 gives t = 2 and
    // the point (6, 8). Both radii must be above 0.
    const double t = 1 / std::sqrt(std::pow(direction.x / a, 2) + std::pow(direction.y / b, 2));
    return {direction.x * t, direction.y * t};
  }
  // Turns y downwards again and takes off 0.5, so that a pixel's centre becomes its index.
  Point2 Screen(Point2 p) const { return {centre_.x + p.x - 0.5, centre_.y - p.y - 0.5}; }
  DevicePoint Pixel(Point2 p) const {
    const Point2 s = Screen(p);
    return {static_cast<int64_t>(std::lround(s.x)), static_cast<int64_t>(std::lround(s.y))};
  }

  Point2 centre_;
  Point2 start_;
  Point2 end_;
  Point2 startPoint_;
  Point2 endPoint_;
  bool whole_;
  bool reflex_ = false;
};

}  // namespace

// The interior is painted before the outline, so the pen ends up on top where they meet. A plain
// arc is never filled, and only a pie or chord that is not a full turn gets straight sides.
void DrawBoxShape(Painter& painter, const BoxShape& shape, const Sweep& sweep, const DevicePen& pen,
                  const Paint& fill) {
  const PixelRect clip = painter.ClipBox();
  const BoxRows rows(shape);
  const BoxShape& box = rows.box();
  // Has to come before SweepTest is built, as that divides by the radii of the box.
  if (clip.empty() || box.right <= box.left || box.bottom <= box.top) return;
  const SweepTest inSweep(rows, sweep);
  const bool filled = sweep.kind != Sweep::Kind::kArc && fill.kind != Paint::Kind::kNone;
  const int64_t top = std::max<int64_t>(box.top, clip.top);
  const int64_t bottom = std::min<int64_t>(box.bottom, clip.bottom);
  // Allows one column beyond the clip on either side, which bounds the loops over single pixels.
  // An empty or hidden run may turn into one pixel in such a column, and FillSpan drops it.
  auto clampX = [&](int64_t x) { return std::clamp<int64_t>(x, clip.left - 1, clip.right); };

  if (filled) {
    for (int64_t y = top; y < bottom; ++y) {
      auto [first, last] = rows.Row(y);
      first = clampX(first);
      last = clampX(last);
      if (first > last) continue;
      if (inSweep.whole()) {
        painter.FillSpan(y, first, last + 1, fill);
        continue;
      }
      for (int64_t x = first; x <= last; ++x) {
        const bool inside =
            sweep.kind == Sweep::Kind::kChord ? inSweep.OnChordSide(x, y) : inSweep.Contains(x, y);
        if (inside) painter.FillSpan(y, x, x + 1, fill);
      }
    }
  }
  if (!pen.visible) return;

  if (pen.thin()) {
    // A pixel of the shape is on its edge when a neighbour above, below or beside it is outside.
    const Paint ink = Paint::Solid(pen.pixel);
    // Each row's span is needed three times; keep the last three.
    auto above = rows.Row(top - 1);
    auto current = rows.Row(top);
    for (int64_t y = top; y < bottom; ++y) {
      const auto below = rows.Row(y + 1);
      const auto [first, last] = current;
      const auto previous = above;
      // The rows move on before the test for an empty run, so that a skipped row still serves as
      // the neighbour of the next.
      above = current;
      current = below;
      if (first > last) continue;
      // The inner run has neighbours on all four sides; the rest of the row is edge. In the 10 by
      // 10 oval, row 1 is 1 to 8 and row 0 is 3 to 6, so the inner run is 3 to 6 and 1, 2, 7 and 8
      // are drawn. An empty neighbour {1, 0} forces innerFirst >= 1 and innerLast <= 0, which
      // makes the whole row edge.
      const int64_t innerFirst = std::max({first + 1, previous.first, below.first});
      const int64_t innerLast = std::min({last - 1, previous.second, below.second});
      auto edge = [&](int64_t from, int64_t to) {
        from = clampX(from);
        to = clampX(to);
        if (inSweep.whole()) {
          if (from <= to) painter.FillSpan(y, from, to + 1, ink);
          return;
        }
        for (int64_t x = from; x <= to; ++x) {
          if (inSweep.Contains(x, y)) painter.FillSpan(y, x, x + 1, ink);
        }
      };
      if (innerFirst > innerLast) {
        edge(first, last);
      } else {
        edge(first, innerFirst - 1);
        edge(innerLast + 1, last);
      }
    }
  } else {
    std::vector<Point2> outline = rows.Outline();
    if (!inSweep.whole()) {
      // The outline runs clockwise on the screen, so the arc begins at its end and finishes at its start.
      auto inside = [&](const Point2& p) { return inSweep.Contains(std::llround(p.x), std::llround(p.y)); };
      // Starting from a point outside the sweep keeps the points inside in one unbroken sequence.
      // Starting in the middle of the arc would put its two halves in the wrong order and stroke a
      // line across the shape.
      const auto outside = std::ranges::find_if_not(outline, inside);
      const size_t first = outside == outline.end() ? 0 : static_cast<size_t>(outside - outline.begin());
      std::vector<Point2> arc{inSweep.EndOnScreen()};
      for (size_t i = 0; i < outline.size(); ++i) {
        const Point2& p = outline[(first + i) % outline.size()];
        if (inside(p)) arc.push_back(p);
      }
      arc.push_back(inSweep.StartOnScreen());
      outline = std::move(arc);
    }
    StrokeWidePath(painter, outline, inSweep.whole(), pen.width, pen.pixel);
  }
  if (inSweep.whole()) return;
  const Point2 centre = rows.centre();
  const DevicePoint middle{static_cast<int64_t>(std::floor(centre.x)),
                           static_cast<int64_t>(std::floor(centre.y))};
  if (sweep.kind == Sweep::Kind::kPie) {
    // The two straight sides go through the centre in one path, so a wide pen joins them there.
    const DevicePoint path[3] = {inSweep.EndPixel(), middle, inSweep.StartPixel()};
    StrokePath(painter, path, false, pen);
  } else if (sweep.kind == Sweep::Kind::kChord) {
    const DevicePoint path[2] = {inSweep.EndPixel(), inSweep.StartPixel()};
    StrokePath(painter, path, false, pen);
  }
}

}  // namespace qz
