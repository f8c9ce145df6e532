/*
 * Draws one shape, given as a code and a flat list of integers, into a device context. The entry
 * point at the end trims and checks the list, then sets up a ShapeInk and passes the values to the
 * code for that shape. Lines and curves use the pen that ShapeInk has selected, while rectangle
 * fills and single points bring their own brush. Blended rectangles bypass both and change pixels
 * through the painter. When ShapeInk goes out of scope, the context gets its former pen and brush
 * back.
 */
#include "roi/draw/shape_into_dc.h"

#include <algorithm>
#include <cmath>

#include "qzocore/regions.h"
#include "roi/draw/ink.h"
#include "roi/draw/kernels.h"
#include "roi/rounding.h"

namespace qz {
namespace {

constexpr int32_t kTerminator = 0x7FFFFFFF;
constexpr int32_t kFullTurn = 360000;  // thousandths of a degree

constexpr bool IsFill(uint32_t mode) { return mode == kDrawFill || mode == kDrawInvertFill; }

bool operator==(QzPoint a, QzPoint b) { return a.x == b.x && a.y == b.y; }

// The pens and brushes of one shape, and what the context had selected before.
class ShapeInk {
 public:
  // Members are initialised in the order of their declaration, so color_ must stay declared before
  // complement_ and oldPen_, which read it. Selecting the pen also yields the one to restore; the
  // brush is only remembered here, since not every shape changes it.
  ShapeInk(DeviceContext& context, uint32_t colorWord, int32_t penWidth)
      : context_(context),
        color_(ColorOfPixel(colorWord) & 0xFFFFFF),
        complement_(color_ ^ 0xFFFFFF),
        penWidth_(penWidth),
        oldPen_(context.SelectPen(Pen{Pen::Style::kSolid, penWidth, color_})),
        oldBrush_(context.state().brush) {}
  ~ShapeInk() {
    context_.SelectPen(oldPen_);
    context_.SelectBrush(oldBrush_);
  }
  // A copy would restore the old pen and brush a second time, at the end of its own life.
  ShapeInk(const ShapeInk&) = delete;
  ShapeInk& operator=(const ShapeInk&) = delete;

  ColorRef color() const { return color_; }
  void UseColorBrush() { context_.SelectBrush(Brush::Solid(color_)); }
  void UseNullBrush() { context_.SelectBrush(Brush::Null()); }
  void UseOldBrush() { context_.SelectBrush(oldBrush_); }
  // The complement flips all 24 colour bits: 0x0000FF becomes 0xFFFF00. Pen and brush both change,
  // so later drawing in the shape's colour has to select them again.
  void UseComplement() {
    context_.SelectBrush(Brush::Solid(complement_));
    context_.SelectPen(Pen{Pen::Style::kSolid, penWidth_, complement_});
  }
  void UseColorPen() { context_.SelectPen(Pen{Pen::Style::kSolid, penWidth_, color_}); }
  // The brush of ovals and polygons: none for outlines, the colour for fills, the context's own otherwise.
  void UseShapeBrush(uint32_t mode) {
    if (IsOutline(mode)) {
      UseNullBrush();
    } else if (IsFill(mode)) {
      UseColorBrush();
    } else {
      UseOldBrush();
    }
  }

 private:
  DeviceContext& context_;
  ColorRef color_;
  ColorRef complement_;
  int32_t penWidth_;
  Pen oldPen_;
  Brush oldBrush_;
};

void Line(DeviceContext& context, QzPoint from, QzPoint to) {
  const QzPoint points[2] = {from, to};
  context.Polyline(points);
}

// The angle, in thousandths of a degree, is negated so that positive angles turn towards smaller
// y. Both coordinates are truncated: 90000 about (100, 100) with radii of 50 gives (99, 50),
// because the cosine comes out a hair below zero.
QzPoint ArcPoint(int32_t angle, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  const double t = -(angle / 1000.0 / 57.29577951);
  return {static_cast<int32_t>(std::cos(t) * rx + cx), static_cast<int32_t>(std::sin(t) * ry + cy)};
}

void DrawArc(DeviceContext& context, ShapeInk& ink, const int32_t* v, uint32_t mode) {
  const QzRect box{v[0], v[1], v[2], v[3]};
  // The edges are added as doubles because their int32 sum could overflow. The centre is truncated
  // and the radius is measured from the left or top edge: edges 0 and 5 give centre 2 and radius
  // 2.
  const auto cx = static_cast<int32_t>((double(box.left) + box.right) * 0.5);
  const auto cy = static_cast<int32_t>((double(box.top) + box.bottom) * 0.5);
  const int32_t rx = static_cast<int32_t>(std::abs(int64_t{cx} - box.left));
  const int32_t ry = static_cast<int32_t>(std::abs(int64_t{cy} - box.top));
  const QzPoint start = ArcPoint(v[4], cx, cy, rx, ry);
  // A whole number of turns is the whole ellipse, even where the two points truncate differently.
  const bool whole = (int64_t{v[5]} - v[4]) % kFullTurn == 0;
  // With cy = 100 and ry = 50, angle 0 gives y = 100 but 360000 gives 99, so the end is copied
  // instead of computed.
  const QzPoint end = whole ? start : ArcPoint(v[5], cx, cy, rx, ry);
  if (IsOutline(mode)) {
    context.Arc(box, start, end);
  } else if (IsFill(mode)) {
    ink.UseColorBrush();
    context.Pie(box, start, end);
  }
}

// Mixes 60 % of the colour into every pixel of the rectangle; the fourth byte stays.
void BlendRect(DeviceContext& context, const QzRect& rect, uint32_t colorWord) {
  // The rectangle or the mapping may run backwards along an axis, so the corners are put in order
  // only after conversion. Clamping before the cast keeps distant coordinates from wrapping.
  const DevicePoint a = context.ToDevice({rect.left, rect.top});
  const DevicePoint b = context.ToDevice({rect.right, rect.bottom});
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const PixelRect box{clamp(std::min(a.x, b.x)), clamp(std::min(a.y, b.y)), clamp(std::max(a.x, b.x)),
                      clamp(std::max(a.y, b.y))};
  context.painter().ForEachPixel(box, [colorWord](int32_t, int32_t, uint32_t& pixel) {
    uint32_t blended = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      // A channel of 200 under a colour of 100 becomes (20400 + 15300) >> 8 = 139. The weights add
      // up to 255, so white over white gives 254.
      const uint32_t mixed = ((pixel >> shift & 0xFF) * 102 + (colorWord >> shift & 0xFF) * 153) >> 8;
      blended |= mixed << shift;
    }
    pixel = blended;
    return true;
  });
}

void DrawRect(DeviceContext& context, ShapeInk& ink, const int32_t* v, uint32_t mode, uint32_t colorWord) {
  // Only four equal numbers, such as 5, 5, 5, 5, count as no rectangle; 5, 7, 5, 7 still goes on
  // to be drawn.
  if (v[0] == v[1] && v[1] == v[2] && v[2] == v[3]) return;
  const QzRect rect{v[0], v[1], v[2], v[3]};
  if (IsOutline(mode)) {
    const QzPoint points[5] = {{rect.left, rect.top},
                               {rect.right, rect.top},
                               {rect.right, rect.bottom},
                               {rect.left, rect.bottom},
                               {rect.left, rect.top}};
    context.Polyline(points);
  } else if (IsFill(mode)) {
    context.FillRect(rect, Brush::Solid(ink.color()));
  } else if (mode == kDrawBlend) {
    BlendRect(context, rect, colorWord);
  }
}

void DrawPolygon(DeviceContext& context, ShapeInk& ink, std::span<const int32_t> v, uint32_t mode) {
  std::vector<QzPoint> points(v.size() / 2);
  for (size_t i = 0; i < points.size(); ++i) points[i] = {v[2 * i], v[2 * i + 1]};
  // A polygon whose points all coincide becomes a one-unit square in the shape's colour, whatever
  // the mode.
  if (std::all_of(points.begin(), points.end(), [&](QzPoint p) { return p == points[0]; })) {
    const QzPoint p = points[0];
    context.FillRect({p.x, p.y, p.x + 1, p.y + 1}, Brush::Solid(ink.color()));
    return;
  }
  ink.UseShapeBrush(mode);
  context.Polygon(points);
}

void DrawPolyline(DeviceContext& context, ShapeInk& ink, std::span<const int32_t> v) {
  std::vector<QzPoint> points(v.size() / 2);
  for (size_t i = 0; i < points.size(); ++i) points[i] = {v[2 * i], v[2 * i + 1]};
  context.Polyline(points);
  // A GDI-style polyline stops short of its last point, so that point is set separately.
  context.SetPixel(points.back(), ink.color());
}

void DrawAnnulus(DeviceContext& context, ShapeInk& ink, const int32_t* v, uint32_t mode) {
  AnnulusGeometry geometry;
  AnnulusPoints p;
  ConvertToROIAnnulus(v, &geometry, &p);
  const QzRect outer{p.outerBoxTopLeft.x, p.outerBoxTopLeft.y, p.outerBoxBottomRight.x,
                     p.outerBoxBottomRight.y};
  const QzRect inner{p.innerBoxTopLeft.x, p.innerBoxTopLeft.y, p.innerBoxBottomRight.x,
                     p.innerBoxBottomRight.y};
  const auto grown = [](QzRect r) { return QzRect{r.left, r.top, r.right + 1, r.bottom + 1}; };
  // The order matters: the pie covers the centre too, and the inner ellipse is then painted over
  // it in the complement colour. Fill boxes are grown by one to the right and bottom; outlines use
  // the boxes as they are.
  if (IsFill(mode)) {
    ink.UseColorBrush();
    context.Pie(grown(outer), p.outerStart, p.outerEnd);
    ink.UseComplement();
    context.Ellipse(grown(inner));
    ink.UseColorPen();
    ink.UseOldBrush();
  } else if (IsOutline(mode)) {
    ink.UseNullBrush();
    const bool isShort = IsShortArc(geometry.startAngle, geometry.endAngle);
    // Equal end points would make Arc draw the whole ellipse. A short arc whose ends round to the
    // same point is therefore set as one pixel, while a longer one still goes to Arc.
    if (p.outerEnd == p.outerStart && isShort) {
      context.SetPixel(p.outerEnd, ink.color());
    } else {
      context.Arc(outer, p.outerStart, p.outerEnd);
    }
    // The inner box must differ from the outer in both width and height; otherwise only the outer
    // arc is drawn, without the inner arc and the two joining sides.
    const bool hasInner = outer.right - outer.left != inner.right - inner.left &&
                          outer.bottom - outer.top != inner.bottom - inner.top;
    if (hasInner) {
      if (p.innerEnd == p.innerStart && isShort) {
        context.SetPixel(p.innerEnd, ink.color());
      } else {
        context.Arc(inner, p.innerStart, p.innerEnd);
      }
      Line(context, p.innerEnd, p.outerEnd);
      Line(context, p.outerStart, p.innerStart);
    }
    ink.UseOldBrush();
  }
}

void DrawRotatedRect(DeviceContext& context, const int32_t* v) {
  RotatedRectGeometry geometry;
  RotatedRectCorners corners;
  ConvertToROIRotatedRectangle(v, &geometry, &corners);
  QzPoint points[5];
  int at = 0;
  // Corner 1 is joined to 3, not 2, so that the path follows the sides, and corner 0 is repeated
  // to close it. No mode is taken, so fill modes also give an outline.
  for (int i : {0, 1, 3, 2, 0}) {
    points[at++] = {RoundHalfAway(corners.corner[i].x), RoundHalfAway(corners.corner[i].y)};
  }
  context.Polyline(points);
}

}  // namespace

void DrawShapeIntoDC(DeviceContext& context, int32_t shape, std::span<const int32_t> values, uint32_t mode,
                     uint32_t colorWord, int32_t penWidth) {
  // Only point lists may end early: a polygon of 1, 2, 3, 4, terminator, 9, 9 keeps two points.
  // Any other shape holding the terminator value is not drawn.
  const auto terminator = std::find(values.begin(), values.end(), kTerminator);
  if (terminator != values.end()) {
    if (shape != QZ_SHAPE_POLYGON && shape != QZ_SHAPE_POLYLINE) return;
    values = values.first(static_cast<size_t>(terminator - values.begin()));
  }
  // The length is checked after trimming, because the code below indexes the values without checks
  // of its own. Returning before ShapeInk exists leaves the context untouched.
  if (static_cast<int64_t>(values.size()) < NeededShapeValues(shape)) return;
  const int32_t* v = values.data();
  ShapeInk ink(context, colorWord, penWidth);
  switch (shape) {
    // Four arms start one unit from the centre, which belongs to none of them: for x = 10 the left
    // arm runs from 9 towards 6. The sums are 64-bit and clamped, so a centre near the int32
    // limits does not overflow.
    case QZ_SHAPE_CROSS: {
      const int64_t x = v[0], y = v[1];
      const auto at = [](int64_t px, int64_t py) {
        return QzPoint{static_cast<int32_t>(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX)),
                       static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX))};
      };
      Line(context, at(x - 1, y), at(x - 4, y));
      Line(context, at(x + 1, y), at(x + 4, y));
      Line(context, at(x, y - 1), at(x, y - 4));
      Line(context, at(x, y + 1), at(x, y + 4));
      break;
    }
    case QZ_SHAPE_ARC:
      DrawArc(context, ink, v, mode);
      break;
    case QZ_SHAPE_LINE:
      Line(context, {v[0], v[1]}, {v[2], v[3]});
      break;
    case QZ_SHAPE_RECTANGLE:
      DrawRect(context, ink, v, mode, colorWord);
      break;
    case QZ_SHAPE_OVAL:
      if (v[0] == v[1] && v[1] == v[2] && v[2] == v[3]) break;
      ink.UseShapeBrush(mode);
      context.Ellipse({v[0], v[1], v[2], v[3]});
      break;
    case QZ_SHAPE_POINT:
      // A point is a one-unit rectangle filled by brush, so the pen width has no effect on it.
      context.FillRect({v[0], v[1], v[0] + 1, v[1] + 1}, Brush::Solid(ink.color()));
      break;
    case QZ_SHAPE_POLYGON:
      DrawPolygon(context, ink, values, mode);
      break;
    case QZ_SHAPE_POLYLINE:
      DrawPolyline(context, ink, values);
      break;
    case QZ_SHAPE_ANNULUS:
      DrawAnnulus(context, ink, v, mode);
      break;
    case QZ_SHAPE_ROTATED_RECTANGLE:
      DrawRotatedRect(context, v);
      break;
    default:
      break;
  }
}

}  // namespace qz
