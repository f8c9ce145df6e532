/*
 * Turns logical drawing calls into calls on a painter that works in device pixels. Coordinates
 * pass through ToDevice, while the current pen, brush and font are converted on use by
 * DeviceOutlinePen, DevicePaint and DeviceFont, so a mapping change affects the next drawing call
 * without further work. The clip differs: it is kept in device pixels and held by the painter too,
 * so a change to it in the state must be followed by ApplyClip. Box-like shapes meet in DrawBox,
 * polygons in PolyPolygon and text in PaintText.
 */
#include "graphics/device_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/blit.h"
#include "graphics/dib.h"
#include "graphics/text/text_run.h"
#include "qzocore/status.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3, because the cast truncates after the
// shift by 0.5. The clamp comes first since casting a double beyond the int64_t range is
// undefined; 4.0e18 also leaves room for callers to add a 32-bit origin.
int64_t RoundHalfAway(double value) {
  constexpr double kLimit = 4.0e18;
  value = std::clamp(value, -kLimit, kLimit);
  return static_cast<int64_t>(value < 0 ? value - 0.5 : value + 0.5);
}

// Builds an 8 by 8 tile, one byte a row. Row 0 of kDiagonalCross is 0x80 | 0x01 = 0x81, and row 1
// is 0x40 | 0x02 = 0x42; kCross has 0xFF in row 0 and 0x80 in the others.
constexpr std::array<uint8_t, 8> HatchRows(HatchStyle style) {
  std::array<uint8_t, 8> rows{};
  for (int i = 0; i < 8; ++i) {
    const uint8_t horizontal = i == 0 ? 0xFF : 0;
    const uint8_t vertical = 0x80;
    const uint8_t forward = static_cast<uint8_t>(0x80 >> i);
    const uint8_t backward = static_cast<uint8_t>(0x01 << i);
    switch (style) {
      case HatchStyle::kHorizontal:
        rows[i] = horizontal;
        break;
      case HatchStyle::kVertical:
        rows[i] = vertical;
        break;
      case HatchStyle::kForwardDiagonal:
        rows[i] = forward;
        break;
      case HatchStyle::kBackwardDiagonal:
        rows[i] = backward;
        break;
      case HatchStyle::kCross:
        rows[i] = horizontal | vertical;
        break;
      case HatchStyle::kDiagonalCross:
        rows[i] = forward | backward;
        break;
    }
  }
  return rows;
}

// Device pixels per logical unit of the fixed mapping modes, from the device's size in millimetres.
double MillimetresPerUnit(MapMode mode) {
  switch (mode) {
    case MapMode::kLoMetric:
      return 0.1;
    case MapMode::kHiMetric:
      return 0.01;
    case MapMode::kLoEnglish:
      return 0.254;
    case MapMode::kHiEnglish:
      return 0.0254;
    case MapMode::kTwips:
      return 25.4 / 1440;
    default:
      // Zero tells Mapping that the mode has no fixed physical scale.
      return 0;
  }
}

// The zero bounds are placeholders that DrawBox overwrites.
constexpr BoxShape kOval{0, 0, 0, 0, 0, 0, true};

int32_t ToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

DeviceContext::DeviceContext(const Surface& surface) : painter_(surface) {}

// The returned depth is also the number that RestoreDC takes for this state: the first save on an
// empty stack gives 1.
int DeviceContext::SaveDC() {
  saved_.push_back(state_);
  return static_cast<int>(saved_.size());
}

bool DeviceContext::RestoreDC(int which) {
  const int depth = static_cast<int>(saved_.size());
  // Negative numbers count back from the top and positive ones from 1. With three saved states, -1
  // gives index 2 and 1 gives index 0; 0 and -4 both give -1 and are refused.
  const int index = which < 0 ? depth + which : which - 1;
  if (index < 0 || index >= depth) return false;
  state_ = saved_[index];
  // Drops the restored state and those saved after it, so a number works only once. The copy into
  // state_ must come first, as this destroys the element.
  saved_.resize(index);
  ApplyClip();
  return true;
}

// Modes outside the enumeration are ignored. Entering a fixed mode resets the extents, so a later
// change to kAnisotropic starts at one to one; switching between kIsotropic and kAnisotropic keeps
// them.
void DeviceContext::SetMapMode(MapMode mode) {
  if (mode < MapMode::kText || mode > MapMode::kAnisotropic) return;
  state_.mapMode = mode;
  if (mode != MapMode::kIsotropic && mode != MapMode::kAnisotropic) {
    state_.windowExtent = {1, 1};
    state_.viewportExtent = {1, 1};
  }
}

void DeviceContext::SetWindowExtent(QzPoint extent) {
  // Checked before the mode, so a zero extent throws even where the extent would be ignored.
  // Mapping divides by the window extent, and ToLogical by a scale made from both extents, so
  // neither may become zero.
  if (extent.x == 0 || extent.y == 0) throw QZ_ERROR_INVALID_PARAMETER;
  if (state_.mapMode == MapMode::kIsotropic || state_.mapMode == MapMode::kAnisotropic)
    state_.windowExtent = extent;
}

void DeviceContext::SetViewportExtent(QzPoint extent) {
  if (extent.x == 0 || extent.y == 0) throw QZ_ERROR_INVALID_PARAMETER;
  if (state_.mapMode == MapMode::kIsotropic || state_.mapMode == MapMode::kAnisotropic) {
    state_.viewportExtent = extent;
  }
}

AxisMap DeviceContext::Mapping() const {
  double sx = 1;
  double sy = 1;
  if (const double mm = MillimetresPerUnit(state_.mapMode); mm > 0) {
    sx = mm * kDeviceWidthPixels / kDeviceWidthMillimetres;
    // The minus sign makes logical y grow upwards in the fixed modes. In kLoMetric the scales are
    // 0.1 * 1920 / 508, about 0.378, and -0.1 * 1080 / 286, about -0.378.
    sy = -mm * kDeviceHeightPixels / kDeviceHeightMillimetres;
  } else if (state_.mapMode != MapMode::kText) {
    sx = static_cast<double>(state_.viewportExtent.x) / state_.windowExtent.x;
    sy = static_cast<double>(state_.viewportExtent.y) / state_.windowExtent.y;
    if (state_.mapMode == MapMode::kIsotropic) {
      // Both axes take the smaller magnitude but keep their own direction: scales of 2 and -3
      // become 2 and -2.
      const double scale = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(scale, sx);
      sy = std::copysign(scale, sy);
    }
  }
  return {sx, state_.viewportOrigin.x - state_.windowOrigin.x * sx, sy,
          state_.viewportOrigin.y - state_.windowOrigin.y * sy};
}

// The scaled distance is rounded before the viewport origin is added, so moving that origin shifts
// results by whole pixels. With scale 0.5 and viewport origin -1, logical 1 gives 1 - 1 = 0,
// whereas rounding the sum -0.5 would give -1. The subtraction is done in double because the
// difference of two int32_t values may not fit in one.
DevicePoint DeviceContext::ToDevice(QzPoint logical) const {
  const AxisMap map = Mapping();
  return {RoundHalfAway((static_cast<double>(logical.x) - state_.windowOrigin.x) * map.scaleX) +
              state_.viewportOrigin.x,
          RoundHalfAway((static_cast<double>(logical.y) - state_.windowOrigin.y) * map.scaleY) +
              state_.viewportOrigin.y};
}

// Undoes the steps of ToDevice in reverse and saturates to 32 bits. Rounding makes the round trip
// inexact: at scale 0.5, logical 1 becomes device 1, which comes back as 2.
QzPoint DeviceContext::ToLogical(DevicePoint device) const {
  const AxisMap map = Mapping();
  return {ToInt32(RoundHalfAway(static_cast<double>(device.x - state_.viewportOrigin.x) / map.scaleX) +
                  state_.windowOrigin.x),
          ToInt32(RoundHalfAway(static_cast<double>(device.y - state_.viewportOrigin.y) / map.scaleY) +
                  state_.windowOrigin.y)};
}

std::vector<DevicePoint> DeviceContext::ToDevice(std::span<const QzPoint> points) const {
  std::vector<DevicePoint> device;
  device.reserve(points.size());
  for (const QzPoint& p : points) device.push_back(ToDevice(p));
  return device;
}

DevicePen DeviceContext::DeviceOutlinePen() const {
  const Pen& pen = state_.pen;
  // Only the horizontal scale counts, even when the axes differ. A width of 3 at scale 0.5 is 1.5,
  // rounded to 2; width 0, or one that rounds to 0, becomes 1.
  const double width = std::abs(static_cast<double>(pen.width) * Mapping().scaleX);
  return {pen.style != Pen::Style::kNull, SurfacePixel(pen.color), std::max(1.0, std::round(width))};
}

Paint BrushPaint(const Brush& brush, ColorRef textColor, ColorRef backgroundColor, BackgroundMode mode,
                 QzPoint origin) {
  Paint paint;
  paint.originX = origin.x;
  paint.originY = origin.y;
  switch (brush.style) {
    case Brush::Style::kNull:
      // Leaves the paint's kind at its default, as in the empty Paint that DrawBox uses for
      // unfilled shapes.
      break;
    case Brush::Style::kSolid:
      paint = Paint::Solid(SurfacePixel(brush.color));
      break;
    case Brush::Style::kHatched:
      paint.kind = Paint::Kind::kPattern;
      paint.rows = HatchRows(brush.hatch);
      paint.pixel = SurfacePixel(brush.color);
      paint.background = SurfacePixel(backgroundColor);
      paint.transparentBackground = mode == BackgroundMode::kTransparent;
      break;
    case Brush::Style::kPattern:
      paint.kind = Paint::Kind::kPattern;
      paint.rows = brush.pattern;
      // The colours swap roles compared with a hatch: set bits take `pixel`, which for a pattern
      // has to be the background colour. The background mode is not consulted here.
      paint.pixel = SurfacePixel(backgroundColor);
      paint.background = SurfacePixel(textColor);
      break;
  }
  return paint;
}

// The brush origin is passed on unmapped, so changes to the window or viewport do not move the
// pattern.
Paint DeviceContext::DevicePaint(const Brush& brush) const {
  return BrushPaint(brush, state_.textColor, state_.backgroundColor, state_.backgroundMode,
                    state_.brushOrigin);
}

FontSpec DeviceContext::DeviceFont() const {
  FontSpec font = state_.font;
  const AxisMap map = Mapping();
  // The absolute scale keeps the sign of the font's height when an axis is flipped: -12 at a
  // vertical scale of -0.5 becomes -6.
  font.height = ToInt32(RoundHalfAway(font.height * std::abs(map.scaleY)));
  font.width = ToInt32(RoundHalfAway(font.width * std::abs(map.scaleX)));
  return font;
}

void DeviceContext::ApplyClip() {
  if (state_.clip) {
    painter_.SetClip(*state_.clip);
  } else {
    painter_.ResetClip();
  }
}

void DeviceContext::SetClip(std::optional<std::vector<PixelRect>> rects) {
  state_.clip = std::move(rects);
  ApplyClip();
}

namespace {
// Sorts the corners, since a negative scale or a reversed logical rectangle can swap them, then
// saturates to 32 bits.
PixelRect OrderedDeviceRect(DevicePoint a, DevicePoint b) {
  return {ToInt32(std::min(a.x, b.x)), ToInt32(std::min(a.y, b.y)), ToInt32(std::max(a.x, b.x)),
          ToInt32(std::max(a.y, b.y))};
}
}  // namespace

void DeviceContext::IntersectClipRect(const QzRect& logical) {
  const PixelRect rect =
      OrderedDeviceRect(ToDevice({logical.left, logical.top}), ToDevice({logical.right, logical.bottom}));
  std::vector<PixelRect> kept;
  // Starts from the painter's list because state_.clip may be none. If nothing overlaps, `kept` is
  // an empty list, which is still a clip and not the same as none.
  for (const PixelRect& part : painter_.clip()) {
    const PixelRect inside = Intersection(part, rect);
    if (!inside.empty()) kept.push_back(inside);
  }
  SetClip(std::move(kept));
}

void DeviceContext::ExcludeClipRect(const QzRect& logical) {
  const PixelRect rect =
      OrderedDeviceRect(ToDevice({logical.left, logical.top}), ToDevice({logical.right, logical.bottom}));
  std::vector<PixelRect> kept;
  for (const PixelRect& part : painter_.clip()) {
    // One part can leave several pieces, so the list may grow with each exclusion.
    for (const PixelRect& piece : SubtractRect(part, rect)) kept.push_back(piece);
  }
  SetClip(std::move(kept));
}

void DeviceContext::LineTo(QzPoint point) {
  // The position is stored in logical units, so a mapping change after MoveTo also moves the start
  // of this line.
  const DevicePoint path[2] = {ToDevice(state_.position), ToDevice(point)};
  StrokePath(painter_, path, false, DeviceOutlinePen());
  state_.position = point;
}

void DeviceContext::Polyline(std::span<const QzPoint> points) {
  StrokePath(painter_, ToDevice(points), false, DeviceOutlinePen());
}

void DeviceContext::Polygon(std::span<const QzPoint> points) {
  const std::vector<QzPoint> polygon(points.begin(), points.end());
  PolyPolygon(std::span(&polygon, 1));
}

void DeviceContext::PolyPolygon(std::span<const std::vector<QzPoint>> polygons) {
  std::vector<std::vector<DevicePoint>> device;
  for (const auto& polygon : polygons) device.push_back(ToDevice(polygon));
  // The polygons are filled in one call so that the fill rule sees them together: under kEvenOdd a
  // polygon inside another leaves a hole. Outlines follow so that they lie over the fill.
  FillPolygons(painter_, device, state_.fillRule, DevicePaint(state_.brush));
  for (const auto& polygon : device) StrokePath(painter_, polygon, true, DeviceOutlinePen());
}

void DeviceContext::DrawBox(const QzRect& rect, const BoxShape& corners, const Sweep& sweep, bool filled) {
  const DevicePoint a = ToDevice({rect.left, rect.top});
  const DevicePoint b = ToDevice({rect.right, rect.bottom});
  BoxShape shape = corners;
  // The bounds are sorted after mapping, because with a negative vertical scale the logical top
  // lands below the logical bottom.
  shape.left = std::min(a.x, b.x);
  shape.top = std::min(a.y, b.y);
  shape.right = std::max(a.x, b.x);
  shape.bottom = std::max(a.y, b.y);
  DrawBoxShape(painter_, shape, sweep, DeviceOutlinePen(), filled ? DevicePaint(state_.brush) : Paint{});
}

Sweep DeviceContext::MakeSweep(Sweep::Kind kind, QzPoint start, QzPoint end) const {
  return {kind, ToDevice(start), ToDevice(end)};
}

void DeviceContext::Rectangle(const QzRect& rect) { DrawBox(rect, {}, {}, true); }

void DeviceContext::RoundRect(const QzRect& rect, int32_t cornerWidth, int32_t cornerHeight) {
  const AxisMap map = Mapping();
  BoxShape shape;
  // Corner sizes are lengths, so they take the scale without an origin or sign: 20 at scale -0.5
  // gives 10.
  shape.cornerWidth = std::abs(cornerWidth * map.scaleX);
  shape.cornerHeight = std::abs(cornerHeight * map.scaleY);
  DrawBox(rect, shape, {}, true);
}

void DeviceContext::Ellipse(const QzRect& rect) { DrawBox(rect, kOval, {}, true); }

void DeviceContext::Arc(const QzRect& rect, QzPoint start, QzPoint end) {
  DrawBox(rect, kOval, MakeSweep(Sweep::Kind::kArc, start, end), false);
}

void DeviceContext::Pie(const QzRect& rect, QzPoint start, QzPoint end) {
  DrawBox(rect, kOval, MakeSweep(Sweep::Kind::kPie, start, end), true);
}

void DeviceContext::Chord(const QzRect& rect, QzPoint start, QzPoint end) {
  DrawBox(rect, kOval, MakeSweep(Sweep::Kind::kChord, start, end), true);
}

void DeviceContext::FillRect(const QzRect& rect, const Brush& brush) {
  // Cutting to the clip box first bounds the loop, so a huge rectangle costs no more rows than the
  // clip has. The row at box.bottom is not painted, and the pen plays no part.
  const PixelRect box =
      Intersection(OrderedDeviceRect(ToDevice({rect.left, rect.top}), ToDevice({rect.right, rect.bottom})),
                   painter_.ClipBox());
  const Paint paint = DevicePaint(brush);
  for (int32_t y = box.top; y < box.bottom; ++y) painter_.FillSpan(y, box.left, box.right, paint);
}

void DeviceContext::SetPixel(QzPoint point, ColorRef color) {
  const DevicePoint p = ToDevice(point);
  painter_.SetPixel(p.x, p.y, SurfacePixel(color));
}

void DeviceContext::StretchDib(const QzRect& destination, const QzRect& source, const QzBitmapInfo& info,
                               const void* bits, RasterOp op) {
  const QzRect rows = DibSourceRect(info.header, source.left, source.top,
                                    SaturatingCast<int32_t>(int64_t{source.right} - source.left),
                                    SaturatingCast<int32_t>(int64_t{source.bottom} - source.top));
  StretchBitmap(destination, ViewOfDib(info, bits), rows, op);
}

// The view points at the surface's own pixels without copying, so later drawing shows through it.
BitmapView DeviceContext::AsBitmap() const {
  const Surface& s = surface();
  return {s.pixels, s.width, s.height, 32, s.lineBytes};
}

void DeviceContext::StretchBitmap(const QzRect& destination, const BitmapView& source,
                                  const QzRect& sourceRect, RasterOp op, const BitmapView* mask) {
  // The corners are passed on unsorted, unlike in FillRect, because their order carries the
  // mirroring.
  StretchPixels(painter_, ToDevice({destination.left, destination.top}),
                ToDevice({destination.right, destination.bottom}), source, sourceRect, op, mask);
}

void DeviceContext::ParallelogramBitmap(const std::array<QzPoint, 3>& corners, const BitmapView& source,
                                        const QzRect& sourceRect, const BitmapView* mask) {
  ParallelogramPixels(painter_, {ToDevice(corners[0]), ToDevice(corners[1]), ToDevice(corners[2])}, source,
                      sourceRect, mask);
}

TextExtent DeviceContext::GetTextExtent(std::u32string_view text) const {
  // Text is measured with the device font and then scaled back: 30 pixels at scale 0.5 are 60
  // logical units. Absolute scales keep the extent from changing sign on a flipped axis.
  const TextExtent device = MeasureText(DeviceFont(), text);
  const AxisMap map = Mapping();
  return {ToInt32(RoundHalfAway(device.cx / std::abs(map.scaleX))),
          ToInt32(RoundHalfAway(device.cy / std::abs(map.scaleY)))};
}

TextMetrics DeviceContext::GetTextMetrics() const { return MeasureFont(DeviceFont()); }

void DeviceContext::PaintText(QzPoint point, std::u32string_view text, const Paint& glyphs, bool background) {
  const Paint fill = Paint::Solid(SurfacePixel(state_.backgroundColor));
  DrawTextRun(painter_, DeviceFont(), ToDevice(point), state_.textAlign, text, glyphs,
              background ? &fill : nullptr);
}

void DeviceContext::TextOut(QzPoint point, std::u32string_view text) {
  PaintText(point, text, Paint::Solid(SurfacePixel(state_.textColor)),
            state_.backgroundMode == BackgroundMode::kOpaque);
}

void DeviceContext::FillTextGlyphs(QzPoint point, std::u32string_view text, const Brush& brush) {
  // No background is painted here, whatever the background mode says.
  PaintText(point, text, DevicePaint(brush), false);
}

}  // namespace qz
