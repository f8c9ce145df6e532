// Shapes built from the straight and oval kernels: polygons, rotated rectangles, arcs and rings.
#include <cmath>
#include <numbers>

#include "core/guard.h"
#include "roi/draw/ink.h"
#include "roi/draw/kernels.h"
#include "roi/draw/pen.h"
#include "roi/geometry.h"
#include "roi/oval_outline.h"
#include "roi/rounding.h"

namespace qz {
namespace {

// The y axis points down, so the negated angle counts counter-clockwise on screen, and adding a
// full turn brings it into 0 to 2 pi. A pixel straight above the centre has atan2 = -pi/2, which
// becomes pi/2.
double PolarAngle(double x, double y, double cx, double cy) {
  const double angle = -std::atan2(y - cy, x - cx);
  return angle < 0 ? angle + 2 * std::numbers::pi : angle;
}

// A line whose two ends coincide plots one pixel, so the type checks and clipping of the line
// kernel apply here too.
void DrawPixel(Image& image, QzPoint p, uint32_t mode, float drawValue) {
  DrawLineIntoImage(image, p.x, p.y, p.x, p.y, mode, drawValue);
}

}  // namespace

// True if the way up from `s` to `e` is at most half a turn; the first test covers a way that
// passes through 0. For s = 6.0 and e = 0.5 the difference 5.5 exceeds pi, and the way is about
// 0.78. Equal angles give false.
bool IsShortArc(double s, double e) {
  return s - e > std::numbers::pi || (e - s <= std::numbers::pi && e > s);
}

double ArcAngleToRadians(int32_t angle) {
  // The angle comes in thousandths of a degree. The loops leave 360 itself alone, while -90000
  // becomes -90, then 270, then about 4.712 radians.
  double degrees = angle / 1000.0;
  while (degrees > 360) degrees -= 360;
  while (degrees < 0) degrees += 360;
  return degrees / 57.29577951;
}

void DrawPolygonIntoImage(Image& image, std::span<const int32_t> v, bool closed, uint32_t mode,
                          uint32_t color) {
  if (!IsOutline(mode)) {
    DrawShapeThroughDIB(image, closed ? 4 : 5, v, mode, color);
    return;
  }
  const float drawValue = DrawValueOfColor(color);
  // An odd last value belongs to no point and is ignored.
  const size_t points = v.size() / 2;
  for (size_t i = 0; i + 1 < points; ++i) {
    DrawLineIntoImage(image, v[2 * i], v[2 * i + 1], v[2 * i + 2], v[2 * i + 3], mode, drawValue);
  }
  // The closing edge joins the first point to the last. A closed list with one point therefore
  // still plots that point, while an open one plots nothing.
  if (closed && points > 0) {
    DrawLineIntoImage(image, v[0], v[1], v[2 * points - 2], v[2 * points - 1], mode, drawValue);
  }
}

void DrawRotatedRectIntoImage(Image& image, const int32_t* values, uint32_t mode, uint32_t color) {
  const RotatedRectCorners corners = InclusiveCorners(values);
  int32_t polygon[8];
  int at = 0;
  // The corners are stored row by row (top left, top right, bottom left, bottom right before
  // turning), so 0, 1, 3, 2 walks round the rectangle. Plain order would make the sides cross.
  for (int i : {0, 1, 3, 2}) {
    polygon[at++] = RoundHalfAway(corners.corner[i].x);
    polygon[at++] = RoundHalfAway(corners.corner[i].y);
  }
  DrawPolygonIntoImage(image, polygon, true, mode, color);
}

void DrawArcIntoImage(Image& image, const int32_t* v, uint32_t mode, uint32_t color) {
  int32_t left = v[0], top = v[1], right = v[2], bottom = v[3];
  if (left == right || top == bottom) return;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (!IsOutline(mode)) {
    DrawShapeThroughDIB(image, -2, {v, 6}, mode, color);
    return;
  }
  const float drawValue = DrawValueOfColor(color);
  // Equal angles mean the whole oval and need no test per pixel.
  if (v[4] == v[5]) {
    DrawOvalIntoImage(image, left, top, right, bottom, mode, drawValue);
    return;
  }
  const PointList<QzPoint> outline = OvalOutlineInside(left, top, right, bottom, image.width, image.height);
  const double cx = (double(left) + right) * 0.5, cy = (double(top) + bottom) * 0.5;
  const double rx = (double(right) - left) * 0.5, ry = (double(bottom) - top) * 0.5;
  const double as = ArcAngleToRadians(v[4]), ae = ArcAngleToRadians(v[5]);
  // The ends are rounded to pixels before their angle is taken, so they are measured just as the
  // outline pixels are below, and an outline pixel at an end compares equal instead of being lost
  // to rounding.
  const double thetaS =
      PolarAngle(RoundHalfAway(std::cos(as) * rx + cx), RoundHalfAway(cy - std::sin(as) * ry), cx, cy);
  const double thetaE =
      PolarAngle(RoundHalfAway(std::cos(ae) * rx + cx), RoundHalfAway(cy - std::sin(ae) * ry), cx, cy);
  // Decided by the given angles: a full turn, or end pixels in one direction on a long arc, is the whole
  // outline.
  const int64_t sweep = int64_t{v[5]} - v[4];
  // Brings the sweep into 0 to 359999, so -90000 counts as 270000 and a full turn as 0. The 64-bit
  // difference cannot overflow.
  const int64_t extent = ((sweep % 360000) + 360000) % 360000;
  const bool whole = extent == 0 || (thetaS == thetaE && extent > 180000);
  const auto onArc = [&](double theta) {
    if (whole) return true;
    // When the start angle is the larger one, the arc passes through 0: with 5.5 and 0.5, the
    // angles 6.0 and 0.2 are on it and 3.0 is not.
    return thetaS <= thetaE ? thetaS <= theta && theta <= thetaE : theta >= thetaS || theta <= thetaE;
  };
  RequirePixels(image);
  VisitPixels(image, [&]<class Pixel>(PixelView<Pixel> pixels) {
    if constexpr (Drawable<Pixel>) {
      // RGB32 takes the colour word as it is; the other types the draw value.
      Pixel ink = InkOf<Pixel>(drawValue);
      if constexpr (std::is_same_v<Pixel, PixelRGB32>)
        ink = RGBPixelOf(DrawBits(drawValue) | (color & 0xFF000000u));
      for (const QzPoint& p : outline) {
        if (onArc(PolarAngle(p.x, p.y, cx, cy))) pixels.at(p.x, p.y) = ink;
      }
    }
  });
}

void DrawAnnulusIntoImage(Image& image, const int32_t* v, uint32_t mode, uint32_t color) {
  if (!IsOutline(mode)) {
    DrawShapeThroughDIB(image, 6, {v, 6}, mode, color);
    return;
  }
  const float drawValue = DrawValueOfColor(color);
  AnnulusGeometry geometry;
  AnnulusPoints p;
  ConvertToROIAnnulus(v, &geometry, &p);
  const bool isShort = IsShortArc(geometry.startAngle, geometry.endAngle);
  const auto same = [](QzPoint a, QzPoint b) { return a.x == b.x && a.y == b.y; };
  // A short arc whose ends round to the same pixel is just that pixel. A long arc with such ends
  // runs nearly all the way round and still has to be drawn as an arc.
  if (same(p.outerEnd, p.outerStart) && isShort) {
    DrawPixel(image, p.outerEnd, mode, drawValue);
  } else {
    const int32_t arc[6] = {p.outerBoxTopLeft.x,
                            p.outerBoxTopLeft.y,
                            p.outerBoxBottomRight.x,
                            p.outerBoxBottomRight.y,
                            v[4],
                            v[5]};
    DrawArcIntoImage(image, arc, mode, color);
  }
  // With equal radii the ring is a single arc, already drawn, without an inner arc or sides.
  if (geometry.innerRadius == geometry.outerRadius) return;
  // An inner radius of 0 gives a box without width, for which the arc function returns before
  // drawing, so the centre pixel is plotted directly.
  if ((same(p.innerEnd, p.innerStart) && isShort) || geometry.innerRadius == 0) {
    DrawPixel(image, p.innerEnd, mode, drawValue);
  } else {
    const int32_t arc[6] = {p.innerBoxTopLeft.x,
                            p.innerBoxTopLeft.y,
                            p.innerBoxBottomRight.x,
                            p.innerBoxBottomRight.y,
                            v[4],
                            v[5]};
    DrawArcIntoImage(image, arc, mode, color);
  }
  // The two straight sides join the inner and outer arcs at their ends.
  DrawLineIntoImage(image, p.innerEnd.x, p.innerEnd.y, p.outerEnd.x, p.outerEnd.y, mode, drawValue);
  DrawLineIntoImage(image, p.innerStart.x, p.innerStart.y, p.outerStart.x, p.outerStart.y, mode, drawValue);
}

}  // namespace qz
