// Angles, rotated rectangles, annuli, extents, moves, scales, frame transforms and polygon conversion.
#include "roi/geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "core/guard.h"
#include "roi/contour.h"
#include "roi/oval_outline.h"
#include "roi/rounding.h"

namespace qz {
namespace {

// The stored constant and this order: first by it, then by 1000.
double ContourAngleToRadians(double thousandths) { return thousandths / 57.29577951 / 1000.0; }

// Reads five values: left, top, right, bottom and the angle in thousandths of a degree, which is
// not brought into one turn.
RotatedRectGeometry GeometryOf(const int32_t* v) {
  return {double(v[0]), double(v[1]), double(v[2]), double(v[3]), ContourAngleToRadians(v[4])};
}

// Turns the rectangle about its centre, counter-clockwise on screen for a positive angle. For 0,
// 0, 4, 2 and a quarter turn the centre is (2,1), and the top left corner, (-2,-1) from it, lands
// at (1,3).
RotatedRectCorners CornersOf(const RotatedRectGeometry& g) {
  RotatedRectCorners corners{};
  const double c = std::cos(g.angle), s = std::sin(g.angle);
  const double cx = (g.left + g.right) * 0.5, cy = (g.top + g.bottom) * 0.5;
  const double hw = (g.right - g.left) * 0.5, hh = (g.bottom - g.top) * 0.5;
  // Stored row by row, so code that walks round the rectangle has to visit 0, 1, 3, 2.
  const QzPointF64 local[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  for (int i = 0; i < 4; ++i) {
    corners.corner[i] = {cx + local[i].x * c + local[i].y * s, cy - local[i].x * s + local[i].y * c};
  }
  corners.minX = corners.maxX = corners.corner[0].x;
  corners.minY = corners.maxY = corners.corner[0].y;
  for (const QzPointF64& p : corners.corner) {
    corners.minX = std::min(corners.minX, p.x), corners.maxX = std::max(corners.maxX, p.x);
    corners.minY = std::min(corners.minY, p.y), corners.maxY = std::max(corners.maxY, p.y);
  }
  corners.centerX = cx, corners.centerY = cy;
  corners.angle = g.angle, corners.cosine = c, corners.sine = s;
  return corners;
}

// The sixth value is passed before the fifth, so the order of the angles differs from that of the
// contour. Both are first brought below a full turn, which lets later code compare them directly;
// 360000 becomes 0.
AnnulusGeometry AnnulusOf(const int32_t* v) {
  return {v[0],
          v[1],
          v[2],
          v[3],
          ContourAngleToRadians(NormalizeAngleDegree(v[5])),
          ContourAngleToRadians(NormalizeAngleDegree(v[4]))};
}

AnnulusPoints PointsOf(const AnnulusGeometry& g, double sx, double sy) {
  const double cx = g.centerX, cy = g.centerY, inner = g.innerRadius, outer = g.outerRadius;
  const auto onArc = [&](double angle, double radius) {
    // The angle is negated because y points down. Scaling comes before rounding, so the rounding
    // error is not multiplied.
    return QzPoint{RoundHalfAway((cx + std::cos(-angle) * radius) * sx),
                   RoundHalfAway((cy + std::sin(-angle) * radius) * sy)};
  };
  const auto corner = [&](double x, double y) {
    return QzPoint{RoundHalfAway(x * sx), RoundHalfAway(y * sy)};
  };
  double rho = (inner + outer) * 0.5;
  // The mean angle points into the arc if the end is the larger angle. Otherwise the arc passes
  // through 0 and the mean points away from it, which the positive `rho` turns round: start 350
  // and end 10 degrees have the mean 180, and the point lies at 0.
  if (g.endAngle > g.startAngle) rho = -rho;
  const double middle = -(g.startAngle * 0.5 + g.endAngle * 0.5);
  return {
      .innerEnd = onArc(g.endAngle, inner),
      .innerStart = onArc(g.startAngle, inner),
      .outerEnd = onArc(g.endAngle, outer),
      .outerStart = onArc(g.startAngle, outer),
      .innerBoxTopLeft = corner(cx - inner, cy - inner),
      .innerBoxBottomRight = corner(cx + inner, cy + inner),
      .outerBoxTopLeft = corner(cx - outer, cy - outer),
      .outerBoxBottomRight = corner(cx + outer, cy + outer),
      .middle = {Truncate(cx + 0.5 - std::cos(middle) * rho), Truncate(cy + 0.5 - std::sin(middle) * rho)}};
}

// Adds in 64 bits and stops at the limits of int32, so INT32_MAX + 1 stays INT32_MAX.
int32_t Add(int32_t value, int64_t delta) { return SaturatingCast<int32_t>(value + delta); }

// Starts with its bounds the wrong way round, so the first point sets them all. `minX` still at
// INT64_MAX means that no point was added.
struct Extent {
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  void Add(int64_t x, int64_t y) {
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
};

Extent AnnulusExtent(const int32_t* v) {
  const AnnulusGeometry g = AnnulusOf(v);
  const AnnulusPoints p = PointsOf(g, 1.0, 1.0);
  Extent extent;
  // The four end points count with a margin of one pixel on every side.
  for (const QzPoint& q : {p.innerEnd, p.innerStart, p.outerEnd, p.outerStart}) {
    extent.Add(int64_t{q.x} + 1, int64_t{q.y} + 1);
    extent.Add(int64_t{q.x} - 1, int64_t{q.y} - 1);
  }
  const double s = g.startAngle, e = g.endAngle;
  const int64_t cx = g.centerX, cy = g.centerY, outer = g.outerRadius;
  const struct {
    double angle;
    int64_t x, y;
  } axes[] = {{0.0, cx + outer, cy},
              {std::numbers::pi / 2, cx, cy - outer},
              {std::numbers::pi, cx - outer, cy},
              {3 * std::numbers::pi / 2, cx, cy + outer}};
  // An arc reaches furthest where it crosses an axis, so the outer circle's axis points count if
  // the sweep contains them. From 45 to 100 degrees just the top point is added; from 350 to 10
  // degrees just the right one. Equal angles take in all four, as a full ring.
  for (const auto& axis : axes) {
    const double phi = axis.angle;
    if ((s < e && s <= phi && phi <= e) || (s >= e && (phi >= s || phi <= e))) extent.Add(axis.x, axis.y);
  }
  return extent;
}

}  // namespace

RotatedRectCorners InclusiveCorners(const int32_t* values) {
  // Null values stand for a rectangle of zeros.
  RotatedRectGeometry g = values ? GeometryOf(values) : RotatedRectGeometry{};
  const bool wide = g.right != g.left, high = g.bottom != g.top;
  // Right and bottom are exclusive, so the corners are taken from the last pixels and the maxima
  // are moved one on afterwards. For 0, 0, 10, 4 at angle 0 the corners span 0 to 9 and 0 to 3,
  // while the maxima are 10 and 4. A side of length 0 is left alone, or it would become -1.
  if (wide) g.right -= 1;
  if (high) g.bottom -= 1;
  RotatedRectCorners corners = CornersOf(g);
  if (wide) corners.maxX += 1.0;
  if (high) corners.maxY += 1.0;
  return corners;
}

// Collects the points first and resizes the contour afterwards, because the points are computed
// from the values that the resize replaces. The first point is repeated at the end to close the
// polygon.
void ConvertToPolygon(ROIContour& contour) {
  const int32_t* v = contour.values;
  PointList<QzPoint> points;
  switch (contour.shapeType) {
    case QZ_ROI_RECTANGLE:
      RequireValidShape(contour);
      points = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}, {v[0], v[1]}};
      break;
    case QZ_ROI_OVAL:
      RequireValidShape(contour);
      // The outline takes its last column and row as inclusive, so the exclusive right and bottom
      // go in less one.
      points = OvalOutline(v[0], v[1], Add(v[2], -1), Add(v[3], -1));
      points.push_back(points.front());
      break;
    case QZ_ROI_ROTATED_RECTANGLE: {
      RequireValidShape(contour);
      // Uses the plain corners, not the inclusive ones, in line with the rectangle case, which
      // also keeps its right and bottom as they are.
      const RotatedRectCorners corners = CornersOf(GeometryOf(v));
      for (int i : {0, 1, 3, 2, 0}) {
        points.push_back({RoundHalfAway(corners.corner[i].x), RoundHalfAway(corners.corner[i].y)});
      }
      break;
    }
    default:
      // Other shapes, polygons among them, stay as they are, and this is no error.
      return;
  }
  // Two values per point must fit the 32-bit count.
  if (points.size() > UINT32_MAX / 2) throw QZ_ERROR_MEMORY;
  ResizeValues(contour, static_cast<uint32_t>(points.size() * 2));
  for (size_t i = 0; i < points.size(); ++i) {
    // Written through the contour's own pointer, not `v`, which was taken before the resize.
    contour.values[2 * i] = points[i].x;
    contour.values[2 * i + 1] = points[i].y;
  }
  // Set last, so a throw further up leaves the old shape code in place.
  contour.shapeType = QZ_ROI_POLYGON;
}

}  // namespace qz

using namespace qz;

int32_t NormalizeAngleDegree(int32_t angle) {
  // The remainder keeps the sign of the angle, so -90000 stays negative and becomes 270000. The
  // result lies in 0 to 359999.
  const int32_t remainder = angle % 360000;
  return remainder < 0 ? remainder + 360000 : remainder;
}

int32_t IsAngleInRange(double angle, double a, double b) {
  // The range runs upwards from `b` to `a` with both ends included, through 0 if `b` is not below
  // `a`. For a = 0.5 and b = 6.0, the angles 0.2 and 6.1 are inside and 3.0 is not. Equal bounds
  // cover the full turn.
  return b >= a ? (angle <= a || angle >= b) : (b <= angle && angle <= a);
}

double ScaleAngle(double angle, double xScale, double yScale) {
  // Scales the direction as a vector, so unequal factors bend the angle: pi/4 with factors 1 and 2
  // becomes about 1.107. The result lies between -pi and pi, so 3 pi/2 comes back as -pi/2 even
  // with both factors 1.
  return std::atan2(std::sin(angle) * yScale, std::cos(angle) * xScale);
}

void ConvertToROIRotatedRectangle(const int32_t* values, RotatedRectGeometry* geometry,
                                  RotatedRectCorners* corners) {
  if (!geometry) return;
  // With null values the geometry passed in is kept and used, so corners can be computed again
  // from a geometry the caller has changed. Without a geometry nothing is done, even if corners
  // are asked for.
  if (values) *geometry = GeometryOf(values);
  if (corners) *corners = CornersOf(*geometry);
}

void ComputeInclusiveRotatedRectangle(const int32_t* values, RotatedRectCorners* corners) {
  if (corners) *corners = InclusiveCorners(values);
}

int32_t ConvertToRotatedRectContour(ROIContour* contour) {
  return Guarded([&] {
    ROIContour& changed = Required(contour);
    // Counted before the resize changes the contour. At most four old values survive, so the angle
    // always starts at 0; a contour with two values gets three zeros.
    const uint32_t kept = std::min(changed.values ? changed.valueCount : 0, 4u);
    ResizeValues(changed, 5);
    std::fill(changed.values + kept, changed.values + 5, 0);
    changed.shapeType = QZ_ROI_ROTATED_RECTANGLE;
  });
}

int32_t ConvertContourToRotatedRect(const ROIContour* contour, TXRRotatedRect* rect) {
  return Guarded([&] {
    const ROIContour& from = Required(contour);
    TXRRotatedRect& to = Required(rect);
    if (from.shapeType != QZ_ROI_ROTATED_RECTANGLE) throw QZ_ERROR_INVALID_ROI;
    RequireValidShape(from);
    const int32_t* v = from.values;
    // Turns left, top, right, bottom into top, left, height, width, and the angle into degrees,
    // 45000 becoming 45.0. The differences are taken in 64 bits and stop at the int32 limits.
    to = {v[1], v[0], Add(v[3], -int64_t{v[1]}), Add(v[2], -int64_t{v[0]}), v[4] / 1000.0};
  });
}

int32_t ConvertContourToAnnulus(const ROIContour* contour, TXRAnnulus* annulus) {
  return Guarded([&] {
    const ROIContour& from = Required(contour);
    TXRAnnulus& to = Required(annulus);
    if (from.shapeType != QZ_ROI_ANNULUS) throw QZ_ERROR_INVALID_ROI;
    RequireValidShape(from);
    const int32_t* v = from.values;
    // The angles keep the contour's order here, unlike in AnnulusOf.
    to = {v[0], v[1], v[2], v[3], v[4] / 1000.0, v[5] / 1000.0};
  });
}

// The factors act on the points alone; the geometry comes back unscaled. Null arguments are
// treated as for the rotated rectangle.
void ConvertToROIAnnulusAndScaleExtra(const int32_t* values, AnnulusGeometry* geometry, AnnulusPoints* points,
                                      double xScale, double yScale) {
  if (!geometry) return;
  if (values) *geometry = AnnulusOf(values);
  if (points) *points = PointsOf(*geometry, xScale, yScale);
}

void ConvertToROIAnnulus(const int32_t* values, AnnulusGeometry* geometry, AnnulusPoints* points) {
  ConvertToROIAnnulusAndScaleExtra(values, geometry, points, 1.0, 1.0);
}

// Widens `rect` to take in the contour, so several contours can be added in turn. On false `rect`
// is unchanged.
bool qz::AddContourExtents(const ROIContour& contour, QzRect& rect) {
  if (ValuesOf(contour).empty()) return false;
  const int32_t* v = contour.values;
  const uint32_t shape = contour.shapeType;
  const bool complete = HasValidShape(contour);
  Extent extent;
  if (shape == QZ_ROI_ROTATED_RECTANGLE && complete) {
    const RotatedRectCorners corners = InclusiveCorners(v);
    // Rounded outwards, so that partly covered pixels are inside. The maxima are already exclusive
    // and get no further step.
    extent = {
        SaturatingCast<int32_t>(std::floor(corners.minX)), SaturatingCast<int32_t>(std::floor(corners.minY)),
        SaturatingCast<int32_t>(std::ceil(corners.maxX)), SaturatingCast<int32_t>(std::ceil(corners.maxY))};
  } else {
    if (shape == QZ_ROI_ANNULUS && complete) {
      extent = AnnulusExtent(v);
    } else {
      // Also used for an annulus or rotated rectangle whose values are incomplete. An odd last
      // value is ignored.
      for (uint32_t i = 0; i + 1 < contour.valueCount; i += 2) extent.Add(v[i], v[i + 1]);
    }
    if (extent.minX == INT64_MAX) return false;
    const bool exclusive = shape != QZ_ROI_RECTANGLE && shape != QZ_ROI_OVAL;
    // These shapes hold pixel positions, so the exclusive bounds lie one further: a point at (5,5)
    // gives 5 to 6. The right and bottom of a rectangle or oval are exclusive already.
    if (exclusive) extent.maxX += 1, extent.maxY += 1;
  }
  rect.left = SaturatingCast<int32_t>(std::min<int64_t>(rect.left, extent.minX));
  rect.top = SaturatingCast<int32_t>(std::min<int64_t>(rect.top, extent.minY));
  rect.right = SaturatingCast<int32_t>(std::max<int64_t>(rect.right, extent.maxX));
  rect.bottom = SaturatingCast<int32_t>(std::max<int64_t>(rect.bottom, extent.maxY));
  return true;
}

void CalcROIContourExtents(const ROIContour* contour, QzRect* rect, int32_t initialise) {
  if (!rect) return;
  // Bounds the wrong way round are the empty start for the union; they stay like that if the
  // contour adds nothing.
  if (initialise) *rect = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  if (contour) AddContourExtents(*contour, *rect);
}

int32_t MoveROIContour(ROIContour* contour, int32_t dx, int32_t dy) {
  return Guarded([&] {
    ROIContour& moved = Required(contour);
    RequireValidShape(moved);
    uint32_t count = moved.valueCount;
    switch (moved.shapeType) {
      case QZ_ROI_POINT:
      case QZ_ROI_ANNULUS:
        // Just the centre moves; radii and angles are not positions. For the same reason the
        // rotated rectangle below moves four values and keeps its angle.
        count = 2;
        break;
      case QZ_ROI_LINE:
      case QZ_ROI_RECTANGLE:
      case QZ_ROI_OVAL:
      case QZ_ROI_ROTATED_RECTANGLE:
        count = 4;
        break;
      default:
        break;
    }
    for (uint32_t i = 0; i < count; ++i) {
      // Even places hold x and odd ones y. At the int32 limits values stop instead of wrapping, so
      // a shape pushed there can shrink.
      moved.values[i] = Add(moved.values[i], i % 2 == 0 ? dx : dy);
    }
  });
}

int32_t ScaleROI(ROI* destination, const ROI* source, double factor) {
  return Guarded([&] {
    // Scaling works on the copy, whose values are changed in place below.
    ThrowIfFailed(CopyROI(source, destination, 0));
    for (ROIContour* contour = destination->firstContour; contour; contour = contour->next) {
      RequireValidShape(*contour);
      // A factor of 0 means no scaling: the shapes are still checked and the bounding rectangle is
      // updated. This comes before the point test, so points are refused for other factors only.
      if (factor == 0.0) continue;
      uint32_t count = contour->valueCount / 2 * 2;
      if (contour->shapeType == QZ_ROI_POINT) throw QZ_ERROR_INVALID_ROI;
      // Scales centre and radii, or the four sides, but never the angles.
      if (contour->shapeType == QZ_ROI_ANNULUS || contour->shapeType == QZ_ROI_ROTATED_RECTANGLE) count = 4;
      // Halves go away from zero: 5 * 0.5 gives 3 and -5 * 0.5 gives -3.
      for (uint32_t i = 0; i < count; ++i) contour->values[i] = RoundHalfAway(contour->values[i] * factor);
    }
    // Has to follow the loop, since the rectangle depends on the scaled values.
    UpdateROIBoundingRect(destination);
  });
}

int32_t ConvertToPolygonContour(ROIContour* contour) {
  return Guarded([&] { ConvertToPolygon(Required(contour)); });
}
