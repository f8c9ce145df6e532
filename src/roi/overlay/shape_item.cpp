#include "roi/overlay/shape_item.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/guard.h"
#include "qzocore/drawing.h"
#include "qzocore/regions.h"
#include "roi/draw/ink.h"
#include "roi/draw/shape_into_dc.h"
#include "roi/oval_outline.h"
#include "roi/rounding.h"

namespace qz {
namespace {

constexpr uint32_t kLastDrawMode = 4;
constexpr double kFullTurn = 360000.0;

// Shapes whose first four values are two corners of a box.
bool HasCorners(int32_t shape) {
  return shape == QZ_SHAPE_ARC || shape == QZ_SHAPE_RECTANGLE || shape == QZ_SHAPE_OVAL ||
         shape == QZ_SHAPE_ROTATED_RECTANGLE;
}

// The values that hold points, as a count of leading (x, y) pairs.
size_t PointValues(int32_t shape, size_t count) {
  switch (shape) {
    case QZ_SHAPE_CROSS:
    case QZ_SHAPE_POINT:
    case QZ_SHAPE_ANNULUS:
      return 2;
    case QZ_SHAPE_ARC:
    case QZ_SHAPE_LINE:
    case QZ_SHAPE_RECTANGLE:
    case QZ_SHAPE_OVAL:
    case QZ_SHAPE_ROTATED_RECTANGLE:
      return 4;
    case QZ_SHAPE_POLYGON:
    case QZ_SHAPE_POLYLINE:
      return count & ~size_t{1};
    default:
      return 0;
  }
}

// Angles in thousandths of a degree that leave the range by a half turn or less come back into it.
double IntoTurn(double angle) {
  if (angle > kFullTurn) return angle - kFullTurn;
  if (angle < 0) return angle + kFullTurn;
  return angle;
}

void CheckShape(uint32_t mode, size_t count, int32_t shape) {
  if (mode > kLastDrawMode) throw QZ_ERROR_UNSUPPORTED_DRAW_MODE;
  if (count == 0 || count < static_cast<size_t>(NeededShapeValues(shape))) throw QZ_ERROR_INSUFFICIENT_POINTS;
}

uint8_t Byte(uint32_t word, int shift) { return static_cast<uint8_t>(word >> shift); }

// The closed outline of a rotated rectangle: its unturned top left, top right, bottom right, bottom left
// and top left again.
std::vector<double> RotatedRectangleOutline(std::span<const double> values) {
  int32_t rounded[5];
  for (size_t i = 0; i < 5; ++i) rounded[i] = RoundHalfAway(values[i]);
  RotatedRectGeometry geometry{};
  RotatedRectCorners corners{};
  ConvertToROIRotatedRectangle(rounded, &geometry, &corners);
  std::vector<double> outline;
  for (int corner : {0, 1, 3, 2, 0}) {
    outline.push_back(corners.corner[corner].x);
    outline.push_back(corners.corner[corner].y);
  }
  return outline;
}

// A turn about the centre of the image, exact for quarter turns.
struct Turn {
  double cx, cy, w, h, cosine, sine;
  int quarter;  // 1, 2 or 3 for 90, 180 or 270 degrees, else 0

  void Apply(double& x, double& y) const {
    const double dx = x - cx, dy = y - cy;
    x = cx + dx * cosine - dy * sine;
    y = cy + dx * sine + dy * cosine;
  }
  void ApplyQuarter(double& x, double& y) const {
    const double dx = x - cx, dy = y - cy;
    switch (quarter) {
      case 1:
        x = cx + dy, y = cy - dx;
        break;
      case 2:
        x = w - x, y = h - y;
        break;
      default:
        x = cx - dy, y = cy + dx;
        break;
    }
  }
};

}  // namespace

OverlayShapeItem::OverlayShapeItem(int32_t shape, std::span<const double> values, const ShapeStyle& style)
    : shape_(shape), values_(values.begin(), values.end()), style_(style) {
  CheckShape(style.mode, values.size(), shape);
  if (HasCorners(shape)) {
    for (size_t i = 0; i < 2; ++i) {
      if (values_[i] > values_[i + 2]) std::swap(values_[i], values_[i + 2]);
    }
  }
}

OverlayShapeItem::OverlayShapeItem(int32_t shape, std::span<const int32_t> values, const ShapeStyle& style)
    : shape_(shape), values_(values.begin(), values.end()), style_(style) {
  CheckShape(style.mode, values.size(), shape);
}

std::unique_ptr<OverlayShapeItem> OverlayShapeItem::FromPoints(int32_t shape,
                                                               std::span<const QzPointF64> points,
                                                               const ShapeStyle& style) {
  if (style.mode > kLastDrawMode) throw QZ_ERROR_UNSUPPORTED_DRAW_MODE;
  if (HasCorners(shape)) throw QZ_ERROR_UNSUPPORTED_FUNCTION;
  std::vector<double> values;
  for (const QzPointF64& point : points) values.push_back(point.x), values.push_back(point.y);
  return std::make_unique<OverlayShapeItem>(shape, std::span<const double>(values), style);
}

namespace {

// Gives a device context its saved state back.
class SavedState {
 public:
  explicit SavedState(DeviceContext& context) : context_(context), saved_(context.SaveDC()) {}
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;
  ~SavedState() { context_.RestoreDC(saved_); }

 private:
  DeviceContext& context_;
  int saved_;
};

}  // namespace

void OverlayShapeItem::DrawToDC(DeviceContext& context, const OverlayView& view) const {
  const bool mapped = view.Complete() && (style_.scaledCoordinates || shape_ == QZ_SHAPE_LINE);
  double zoom = 1;
  std::optional<SavedState> saved;
  if (mapped) {
    const QzPoint viewport = *view.viewportExtent, window = *view.windowExtent;
    if (window.x == 0 || window.y == 0) throw QZ_ERROR_INVALID_PARAMETER;
    saved.emplace(context);
    const int64_t half = (int64_t{viewport.x} / window.x - 1) / 2;
    context.SetViewportOrigin(
        {SaturatingCast<int32_t>(int64_t{view.destinationOrigin->x} - view.imageOrigin->x + half),
         SaturatingCast<int32_t>(int64_t{view.destinationOrigin->y} - view.imageOrigin->y + half)});
    context.SetMapMode(MapMode::kAnisotropic);
    if (style_.scaledCoordinates) {
      context.SetViewportExtent({1, 1});
      context.SetWindowExtent({1, 1});
      zoom = static_cast<double>(viewport.x) / window.x;
    } else {
      context.SetViewportExtent(viewport);
      context.SetWindowExtent(window);
    }
  }
  // Only coordinates are zoomed: an arc's, an annulus's and a rotated rectangle's angles stay.
  const bool hasAngles =
      shape_ == QZ_SHAPE_ARC || shape_ == QZ_SHAPE_ANNULUS || shape_ == QZ_SHAPE_ROTATED_RECTANGLE;
  const size_t zoomed = hasAngles ? 4 : values_.size();
  std::vector<int32_t> rounded(values_.size());
  for (size_t i = 0; i < values_.size(); ++i)
    rounded[i] = RoundHalfAway(i < zoomed ? values_[i] * zoom : values_[i]);
  DrawShapeIntoDC(context, shape_, rounded, style_.mode, style_.color, style_.penWidth);
}

void OverlayShapeItem::DrawToImage() const {
  if (style_.penWidth != 1) return OverlayItem::DrawToImage();
  std::vector<int32_t> rounded(values_.size());
  std::ranges::transform(values_, rounded.begin(), RoundHalfAway);
  ThrowIfFailed(DrawFlatShape(&Required(target), shape_, rounded.data(), static_cast<int32_t>(rounded.size()),
                              style_.mode, style_.color));
}

std::unique_ptr<OverlayItem> OverlayShapeItem::Clone() const {
  return std::make_unique<OverlayShapeItem>(shape_, std::span<const double>(values_), style_);
}

void OverlayShapeItem::Serialize(Oculon::PropertyExchange& exchange) {
  int32_t shape = shape_;
  uint32_t count = static_cast<uint32_t>(values_.size());
  exchange.Exchange32(&shape);
  exchange.Exchange32(&count);
  if (count == 0) throw QZ_ERROR_INSUFFICIENT_POINTS;
  if (exchange.IsLoading()) {
    // Counted against the bytes that the record still holds before anything is allocated for them.
    if (count > INT32_MAX || uint64_t{count} * 8 > exchange.BytesLeft() ||
        count < static_cast<uint32_t>(NeededShapeValues(shape)))
      throw QZ_ERROR_DATA_CORRUPTED;
    values_.assign(count, 0.0);
  }
  for (double& value : values_) exchange.Exchange64(&value);
  uint32_t penWidth = static_cast<uint32_t>(style_.penWidth);
  exchange.Exchange32(&penWidth);
  uint32_t mode = style_.mode;
  exchange.Exchange32(&mode);
  // An item that no constructor could have made would refuse every copy of its image.
  if (exchange.IsLoading() && mode > kLastDrawMode) throw QZ_ERROR_DATA_CORRUPTED;
  uint8_t red = Byte(style_.color, 16), green = Byte(style_.color, 8), blue = Byte(style_.color, 0),
          fourth = Byte(style_.color, 24);
  exchange.Exchange8(&red);
  exchange.Exchange8(&green);
  exchange.Exchange8(&blue);
  exchange.Exchange8(&fourth);
  uint8_t scaled = style_.scaledCoordinates;
  if (exchange.IsAtLeastVersion(kOverlayScaledVersion)) exchange.Exchange8(&scaled);
  if (exchange.IsLoading()) {
    shape_ = shape;
    style_.penWidth = static_cast<int32_t>(penWidth);
    style_.mode = mode;
    style_.color = uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16 | uint32_t{fourth} << 24;
    style_.scaledCoordinates = scaled != 0;
  }
}

bool OverlayShapeItem::IsColored() const {
  const uint8_t blue = Byte(style_.color, 0);
  return Byte(style_.color, 8) != blue || Byte(style_.color, 16) != blue;
}

void OverlayShapeItem::Transform(double sx, double sy, std::vector<std::unique_ptr<OverlayItem>>& items,
                                 size_t& position) {
  if (shape_ == QZ_SHAPE_ANNULUS) {
    int32_t rounded[6];
    for (size_t i = 0; i < 6; ++i) rounded[i] = RoundHalfAway(values_[i]);
    AnnulusGeometry geometry{};
    AnnulusPoints points{};
    ConvertToROIAnnulusAndScaleExtra(rounded, &geometry, &points, sx, sy);
    constexpr size_t kMostItems = 0x7FFFFFFF;
    if (items.size() + 3 > kMostItems) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
    // Arc angles are kept as whole thousandths of a degree, rounded up from half.
    const double start = std::trunc(values_[4] / 1000 * 1000 + 0.5),
                 end = std::trunc(values_[5] / 1000 * 1000 + 0.5);
    // Filled arcs are pies. A filled ring is the outer pie with the whole inner disc over it in the
    // complement colour, on the boxes that a filled annulus takes, its right and bottom edges included, as
    // it is drawn; the other way round the outer pie would cover the hole.
    const bool filled = style_.mode == kDrawFill || style_.mode == kDrawInvertFill;
    const int32_t edge = filled ? 1 : 0;
    auto arc = [&](QzPoint topLeft, QzPoint bottomRight, uint32_t color, bool whole = false) {
      const double values[] = {double(topLeft.x),
                               double(topLeft.y),
                               double(bottomRight.x) + edge,
                               double(bottomRight.y) + edge,
                               whole ? 0.0 : start,
                               whole ? 360000.0 : end};
      ShapeStyle style;
      style.mode = style_.mode;
      style.color = color;
      return std::make_unique<OverlayShapeItem>(QZ_SHAPE_ARC, std::span(values), style);
    };
    auto line = [](QzPoint from, QzPoint to) {
      return std::vector<double>{double(from.x), double(from.y), double(to.x), double(to.y)};
    };
    ShapeStyle lineStyle;
    lineStyle.color = style_.color;
    lineStyle.penWidth = style_.penWidth;
    std::unique_ptr<OverlayItem> innerArc = arc(points.innerBoxTopLeft, points.innerBoxBottomRight,
                                                filled ? style_.color ^ 0xFFFFFFu : style_.color, filled);
    std::unique_ptr<OverlayItem> outerArc =
        arc(points.outerBoxTopLeft, points.outerBoxBottomRight, style_.color);
    std::unique_ptr<OverlayItem> inserted[] = {
        std::move(filled ? outerArc : innerArc), std::move(filled ? innerArc : outerArc),
        std::make_unique<OverlayShapeItem>(
            QZ_SHAPE_LINE, std::span<const double>(line(points.innerEnd, points.outerEnd)), lineStyle)};
    // Like any added item, the pieces draw into the image of the item that they replace.
    for (auto& piece : inserted) piece->target = target;
    std::vector<double> startLine = line(points.innerStart, points.outerStart);
    items.insert(items.begin() + static_cast<ptrdiff_t>(position),
                 std::make_move_iterator(std::begin(inserted)), std::make_move_iterator(std::end(inserted)));
    position += 3;
    shape_ = QZ_SHAPE_LINE;
    values_ = std::move(startLine);
    // A filled ring is painted, in mode 4 too; a line in mode 4 would invert the ring along its edge.
    if (filled) style_.mode = kDrawFill;
  } else if (shape_ == QZ_SHAPE_ROTATED_RECTANGLE) {
    std::vector<double> outline = RotatedRectangleOutline(values_);
    for (size_t i = 0; i < outline.size(); i += 2) outline[i] *= sx, outline[i + 1] *= sy;
    shape_ = QZ_SHAPE_POLYGON;
    values_ = std::move(outline);
  } else {
    // Points and corners; an arc's angles stay.
    const size_t points = PointValues(shape_, values_.size());
    for (size_t i = 0; i < points; i += 2) values_[i] *= sx, values_[i + 1] *= sy;
  }
  ++position;
}

void OverlayShapeItem::Translate(QzPoint shift) {
  const size_t points = PointValues(shape_, values_.size());
  for (size_t i = 0; i < points; i += 2) {
    values_[i] += shift.x;
    values_[i + 1] += shift.y;
  }
}

void OverlayShapeItem::Mirror(uint32_t code, int32_t width, int32_t height) {
  if (code > 4) return;
  const double w = width, h = height;
  const size_t points = PointValues(shape_, values_.size());
  for (size_t i = 0; i < points; i += 2) {
    const double x = values_[i], y = values_[i + 1];
    switch (code) {
      case 0:
        values_[i + 1] = h - y;
        break;
      case 1:
        values_[i] = w - x;
        break;
      case 2:
        values_[i] = w - x, values_[i + 1] = h - y;
        break;
      case 3:
        values_[i] = y, values_[i + 1] = x;
        break;
      // The height for x: using the width for both misplaces items on an image that is not square.
      default:
        values_[i] = w - y, values_[i + 1] = h - x;
        break;
    }
  }
  if (shape_ == QZ_SHAPE_ROTATED_RECTANGLE) {
    // A transpose reverses the sense of the turn as a flip does, and its corners are already exchanged:
    // a further quarter turn would put the rectangle across its old place.
    static constexpr double kBase[] = {kFullTurn, 180000.0, 0, kFullTurn, kFullTurn};
    double& angle = values_[4];
    angle = IntoTurn(code == 2 ? angle + 180000.0 : kBase[code] - angle);
  } else if (shape_ == QZ_SHAPE_ARC || shape_ == QZ_SHAPE_ANNULUS) {
    static constexpr double kBase[] = {kFullTurn, 180000.0, 0, 270000.0, 90000.0};
    double& start = values_[4];
    double& end = values_[5];
    if (code == 2) {
      start = IntoTurn(start + 180000.0), end = IntoTurn(end + 180000.0);
    } else {
      const double oldStart = start;
      start = IntoTurn(kBase[code] - end), end = IntoTurn(kBase[code] - oldStart);
    }
  }
}

void OverlayShapeItem::Rotate(float angle, int32_t width, int32_t height) {
  float r = std::fmod(angle, 360.0f);
  if (r < 0) r += 360.0f;
  if (r == 0 || r == 360.0f) return;
  const double t = angle / -57.29577951;
  const Turn turn{width * 0.5,
                  height * 0.5,
                  double(width),
                  double(height),
                  std::cos(t),
                  std::sin(t),
                  r == 90.0f    ? 1
                  : r == 180.0f ? 2
                  : r == 270.0f ? 3
                                : 0};
  const double turnedAngle = angle * 1000.0;
  // Worked on a copy, so that a failure changes nothing.
  int32_t shape = shape_;
  std::vector<double> values = values_;
  auto turnPoints = [&](size_t count) {
    for (size_t i = 0; i + 1 < count; i += 2) turn.Apply(values[i], values[i + 1]);
  };
  switch (shape) {
    case QZ_SHAPE_LINE:
    case QZ_SHAPE_POLYGON:
    case QZ_SHAPE_POLYLINE:
    case QZ_SHAPE_CROSS:
    case QZ_SHAPE_POINT:
      turnPoints(PointValues(shape, values.size()));
      break;
    case QZ_SHAPE_ANNULUS:
      turnPoints(2);
      values[4] += turnedAngle;
      values[5] += turnedAngle;
      break;
    case QZ_SHAPE_RECTANGLE:
    case QZ_SHAPE_ROTATED_RECTANGLE:
      if (shape == QZ_SHAPE_RECTANGLE && turn.quarter) {
        turn.ApplyQuarter(values[0], values[1]);
        turn.ApplyQuarter(values[2], values[3]);
        break;
      }
      if (shape == QZ_SHAPE_RECTANGLE) values.resize(4), values.push_back(0);
      values = RotatedRectangleOutline(values);
      shape = QZ_SHAPE_POLYGON;
      turnPoints(values.size());
      break;
    case QZ_SHAPE_OVAL:
    case QZ_SHAPE_ARC: {
      const double width = values[2] - values[0], height = values[3] - values[1];
      if (width == height) {
        double x = (values[0] + values[2]) / 2, y = (values[1] + values[3]) / 2;
        turn.Apply(x, y);
        values[0] = x - width / 2, values[1] = y - height / 2, values[2] = x + width / 2,
        values[3] = y + height / 2;
      } else if (turn.quarter) {
        turn.ApplyQuarter(values[0], values[1]);
        turn.ApplyQuarter(values[2], values[3]);
      } else {
        int32_t box[4];
        for (size_t i = 0; i < 4; ++i) box[i] = RoundHalfAway(values[i]);
        // The outline mirrors its two sweeps into four quarters, and a saved item takes eight bytes a
        // value in an overlay of at most INT32_MAX bytes. A polygon that could never be saved is not
        // kept: such an oval cannot be turned, found before its outline is built.
        const OvalSweeps sweeps(box[0], box[1], box[2], box[3]);
        if (8 * (sweeps.Columns() + sweeps.Rows()) > INT32_MAX / 8) throw QZ_ERROR_INVALID_ROI;
        const PointList<QzPoint> outline =
            shape == QZ_SHAPE_OVAL ? OvalOutline(box[0], box[1], box[2], box[3])
                                   : OvalArc(box[0], box[1], box[2], box[3], values[4], values[5]);
        if (outline.empty()) return;
        const bool open = shape == QZ_SHAPE_ARC && values[4] != values[5];
        shape = outline.size() == 1 ? QZ_SHAPE_POINT : open ? QZ_SHAPE_POLYLINE : QZ_SHAPE_POLYGON;
        values.clear();
        for (const QzPoint& point : outline) values.push_back(point.x), values.push_back(point.y);
        turnPoints(values.size());
        break;
      }
      if (shape == QZ_SHAPE_ARC) values[4] += turnedAngle, values[5] += turnedAngle;
      break;
    }
    default:
      return;
  }
  shape_ = shape;
  values_ = std::move(values);
}

std::unique_ptr<OverlayShapeItem> LoadLegacyShapeItem(ByteReader& reader) {
  const auto shape = reader.Read<int32_t>();
  const auto count = reader.Read<uint32_t>();
  if (count == 0) throw QZ_ERROR_INSUFFICIENT_POINTS;
  if (count > INT32_MAX || count < static_cast<uint32_t>(NeededShapeValues(shape)))
    throw QZ_ERROR_DATA_CORRUPTED;
  reader.Require(count, 4);
  std::vector<double> values(count);
  for (double& value : values) value = reader.Read<int32_t>();
  ShapeStyle style;
  style.mode = reader.Read<uint32_t>();
  style.color = reader.Read<uint32_t>();
  return std::make_unique<OverlayShapeItem>(shape, std::span<const double>(values), style);
}

}  // namespace qz
