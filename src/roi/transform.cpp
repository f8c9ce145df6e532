// Moving a contour from one frame of reference (origin, angle, axis orientation) to another.
#include <cmath>
#include <numbers>
#include <utility>

#include "core/guard.h"
#include "roi/contour.h"
#include "roi/geometry.h"
#include "roi/rounding.h"

using namespace qz;

namespace {

// The values Rotated needs, worked out once for a contour. dx and dy are the destination origin
// minus the source origin, with the source y negated when the axes differ; rotation is in radians.
struct Frames {
  float destinationX, destinationY;
  float dx, dy;
  bool same;  // the axes point the same way
  double rotation;
};

// Step 8 of the move: the point in the destination frame, before rounding.
template <class Real>
std::pair<Real, Real> Rotated(const Frames& f, double x, double y) {
  // Adding dx and taking off destinationX leaves x relative to the source origin, which lands on
  // the destination origin. With origins (10, 10) and (110, 60), the same axes and 90 degrees,
  // (20, 10) gives px 10 and py 0, then (110, 70).
  const float px = static_cast<float>(x) + f.dx - f.destinationX;
  const float py = f.same ? static_cast<float>(y) + f.dy - f.destinationY
                          : (f.dy - f.destinationY) - static_cast<float>(y);
  const double c = std::cos(f.rotation), s = std::sin(f.rotation);
  return {static_cast<Real>(px * c - py * s + f.destinationX),
          static_cast<Real>(px * s + py * c + f.destinationY)};
}

void Transform(ROIContour& contour, const float* sourceOrigin, float sourceAngle, int32_t sourceAxes,
               const float* destinationOrigin, float destinationAngle, int32_t destinationAxes,
               bool toPolygons) {
  RequireValidShape(contour);
  Frames f;
  f.same = sourceAxes == destinationAxes;
  f.destinationX = destinationOrigin[0];
  f.destinationY = destinationOrigin[1];
  f.dx = destinationOrigin[0] - sourceOrigin[0];
  f.dy = destinationOrigin[1] - (f.same ? sourceOrigin[1] : -sourceOrigin[1]);
  const float delta = sourceAngle - destinationAngle;
  // The difference in thousandths of a degree, truncated: 0.0004 degrees gives k 0 and counts as
  // no rotation.
  const int32_t k = SaturatingCast<int32_t>(delta * 1000.0f);
  f.rotation = k != 0 ? delta * std::numbers::pi / 180.0 : 0.0;
  if (f.rotation == 0.0 && f.dx == 0.0f && f.dy == 0.0f && f.same) return;

  if (!toPolygons && contour.shapeType == QZ_ROI_RECTANGLE)
    ThrowIfFailed(ConvertToRotatedRectContour(&contour));

  int32_t* v = contour.values;
  const uint32_t shape = contour.shapeType;
  int32_t newAngle = 0;
  uint32_t considered = contour.valueCount / 2;
  if (shape == QZ_ROI_ANNULUS) {
    considered = 1;
    if (k != 0)
      v[4] = SaturatingCast<int32_t>(int64_t{v[4]} - k), v[5] = SaturatingCast<int32_t>(int64_t{v[5]} - k);
  } else if (shape == QZ_ROI_ROTATED_RECTANGLE) {
    considered = 2;
    // Held back so that ConvertToPolygon still finds the old angle in v[4]. An angle of 45000 with
    // k 20000 becomes 25000.
    newAngle = SaturatingCast<int32_t>(int64_t{v[4]} - k);
  }

  if (f.rotation == 0.0) {
    // Whole units only: a dx of 2.7 moves by 2. The sums below are 64-bit, so they saturate
    // instead of overflowing.
    const int64_t moveX = Truncate(f.dx), moveY = Truncate(f.dy);
    for (uint32_t i = 0; i < considered; ++i) {
      v[2 * i] = SaturatingCast<int32_t>(v[2 * i] + moveX);
      v[2 * i + 1] = SaturatingCast<int32_t>(f.same ? v[2 * i + 1] + moveY : moveY - v[2 * i + 1]);
    }
    if (shape == QZ_ROI_ROTATED_RECTANGLE) {
      v[4] = newAngle;
      // Mirroring reverses the order: y values 10 and 30 with moveY 100 become 90 and 70, and the
      // swap puts the smaller first again.
      if (!f.same) std::swap(v[1], v[3]);
    }
    return;
  }

  bool circle = false;
  if (shape == QZ_ROI_OVAL) {
    // Tested before the conversion, which replaces the box by polygon points.
    circle = int64_t{v[2]} - v[0] == int64_t{v[3]} - v[1];
    ConvertToPolygon(contour);
  } else if (toPolygons && (shape == QZ_ROI_RECTANGLE || shape == QZ_ROI_ROTATED_RECTANGLE)) {
    ConvertToPolygon(contour);
  }
  v = contour.values;

  if (contour.shapeType == QZ_ROI_ROTATED_RECTANGLE) {
    // Only the centre is turned; the box keeps its size and v[4] carries the angle. fabs accepts
    // corners in either order, and they are written back smaller first.
    const auto [cx, cy] = Rotated<float>(f, (double(v[0]) + v[2]) * 0.5, (double(v[1]) + v[3]) * 0.5);
    const float hw = std::fabs(float(int64_t{v[2]} - v[0])) * 0.5f;
    const float hh = std::fabs(float(int64_t{v[3]} - v[1])) * 0.5f;
    v[0] = RoundHalfAway(cx - hw), v[1] = RoundHalfAway(cy - hh);
    v[2] = RoundHalfAway(cx + hw), v[3] = RoundHalfAway(cy + hh);
    v[4] = newAngle;
    return;
  }
  if (contour.shapeType == QZ_ROI_RECTANGLE) return;  // kept as a rectangle only without rotation
  if (contour.shapeType != QZ_ROI_ANNULUS) considered = contour.valueCount / 2;
  for (uint32_t i = 0; i < considered; ++i) {
    const auto [x, y] = Rotated<double>(f, v[2 * i], v[2 * i + 1]);
    v[2 * i] = RoundHalfAway(x), v[2 * i + 1] = RoundHalfAway(y);
  }
  // A turned circle is still a circle, so the box around its moved points makes it an oval again;
  // other ovals stay polygons. The extents must be taken before ResizeValues cuts the points down
  // to four values.
  if (circle) {
    QzRect extent;
    CalcROIContourExtents(&contour, &extent, 1);
    ResizeValues(contour, 4);
    contour.values[0] = extent.left, contour.values[1] = extent.top;
    contour.values[2] = extent.right, contour.values[3] = extent.bottom;
    contour.shapeType = QZ_ROI_OVAL;
  }
}

}  // namespace

int32_t TransformROIContour(ROIContour* contour, const float sourceOrigin[2], float sourceAngle,
                            int32_t sourceAxisOrientation, const float destinationOrigin[2],
                            float destinationAngle, int32_t destinationAxisOrientation, int32_t toPolygons) {
  return Guarded([&] {
    Transform(Required(contour), NonNull(sourceOrigin), sourceAngle, sourceAxisOrientation,
              NonNull(destinationOrigin), destinationAngle, destinationAxisOrientation, toPolygons != 0);
  });
}
