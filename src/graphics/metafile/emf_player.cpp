/*
 * Replays the drawing records of an enhanced metafile onto a device context, scaled so that the
 * metafile's frame fills a given rectangle. Records arrive one at a time and in order; each
 * changes the drawing state, fills a slot of the object table, collects path figures or paints at
 * once. Coordinates pass from logical units through the world transform and the page mapping to
 * pixels of the reference device, and from there to pixels of the target. The clip lives both in
 * the drawing state and in the painter, so whatever changes one must bring the other along.
 */
#include "graphics/metafile/emf_player.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <variant>

#include "graphics/blit.h"
#include "graphics/metafile/metafile.h"
#include "graphics/text/text_run.h"
#include "qzocore/status.h"
#include "sbk/scope_exit.h"

namespace qz {
namespace {

using namespace emf;

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  // With a = 2, d = 3, e = 10 and the rest zero, the point (4, 5) becomes (18, 15).
  Point2 operator()(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  // This after `first`.
  Affine After(const Affine& first) const {
    return {a * first.a + c * first.b, b * first.a + d * first.b,     a * first.c + c * first.d,
            b * first.c + d * first.d, a * first.e + c * first.f + e, b * first.e + d * first.f + f};
  }
  // The square root of the area factor gives one length factor for both axes, which pen widths
  // need. Factors of 2 across and 8 down give 4; a mirrored axis makes the determinant negative,
  // hence the absolute value.
  double Scale() const { return std::sqrt(std::abs(a * d - b * c)); }
  // False means that upright boxes stay upright, so two opposite corners describe them. A half
  // turn or a mirroring also counts as false, because it changes the signs of a and d alone.
  bool Turns() const { return b != 0 || c != 0; }
};

// Read straight from the record's bytes, so the order and width of the fields are the file layout
// and must not change.
struct LogFont {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  uint16_t face[32];
};
static_assert(sizeof(LogFont) == 92);

// A pen as the metafile defines it, with its width in logical units. It becomes device pixels in
// Pen() at each stroke, so a mapping that changes after the pen was selected still affects its
// width.
struct MetaPen {
  bool visible = true;
  bool cosmetic = false;  // always one device pixel
  int32_t width = 0;
  ColorRef color = 0;
};

using Object = std::variant<std::monostate, MetaPen, Brush, FontSpec>;

// Everything that kSaveDC stores and kRestoreDC brings back. The object table and the path being
// recorded are members of the player instead, so a restore leaves them as they are.
struct PlayState {
  Affine world;
  MapMode mapMode = MapMode::kText;
  Point2 windowOrigin, viewportOrigin;
  // Transform() divides by the window extent, so it starts at 1 and the records that set or scale
  // it skip zeros.
  Point2 windowExtent{1, 1}, viewportExtent{1, 1};
  MetaPen pen;
  Brush brush = Brush::Solid(0xFFFFFF);
  FontSpec font = StockFont(kStockSystemFont);
  ColorRef textColor = 0;
  ColorRef backgroundColor = 0xFFFFFF;
  BackgroundMode backgroundMode = BackgroundMode::kOpaque;
  uint32_t textAlign = 0;
  FillRule fillRule = FillRule::kEvenOdd;
  bool clockwise = false;
  Point2 position;
  QzPoint brushOrigin{0, 0};
  // Shared, so that saved states do not copy it.
  std::shared_ptr<const std::vector<PixelRect>> clip;
};

constexpr double kFarthest = 1e12;  // device coordinates are kept within this

// Rounds to the nearest pixel with halves going away from zero: 2.5 gives 3 and -2.5 gives -3. The
// cast drops the fraction towards zero, so the half is added with the sign of the value.
DevicePoint Round(Point2 p) {
  auto round = [](double v) {
    // Converting a NaN or an out-of-range double to int64_t is undefined, so NaN becomes 0 and
    // infinities end at the limit before the cast.
    v = std::clamp(std::isnan(v) ? 0.0 : v, -kFarthest, kFarthest);
    return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5);
  };
  return {round(p.x), round(p.y)};
}

// Holds the state of one playback. The metafile and the painter are held by reference and must
// outlive the object.
class Player {
 public:
  Player(const Metafile& metafile, DeviceContext& dc, const QzRect& rect)
      : metafile_(metafile), painter_(dc.painter()), objects_(metafile.header().handles) {
    const Header& h = metafile.header();
    // Ratio of the reference device's size in pixels to its size in millimetres; the metric,
    // English and twips map modes are built on it.
    pixelsPerMmX_ = static_cast<double>(h.deviceWidth) / h.millimetresWidth;
    pixelsPerMmY_ = static_cast<double>(h.deviceHeight) / h.millimetresHeight;
    // The frame, in pixels of the reference device, fills the rectangle.
    const double left = h.frame.left * pixelsPerMmX_ / 100;
    // Frame edges are in hundredths of a millimetre, hence the 100: at 4 pixels per millimetre an
    // edge at 21000 lies at pixel 840.
    const double top = h.frame.top * pixelsPerMmY_ / 100;
    double width = (static_cast<double>(h.frame.right) - h.frame.left) * pixelsPerMmX_ / 100;
    double height = (static_cast<double>(h.frame.bottom) - h.frame.top) * pixelsPerMmY_ / 100;
    // An empty frame would make the scale below a division by zero.
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    const double sx = (static_cast<double>(rect.right) - rect.left) / width;
    const double sy = (static_cast<double>(rect.bottom) - rect.top) / height;
    // The offsets cancel the frame's own origin, so its left edge lands exactly on rect.left: left
    // * sx + (rect.left - left * sx). A frame 840 pixels wide in a rectangle of 420 gives sx =
    // 0.5.
    const Affine toRect{sx, 0, 0, sy, rect.left - left * sx, rect.top - top * sy};
    const AxisMap map = dc.Mapping();
    const Affine toDevice{map.scaleX, 0, 0, map.scaleY, map.offsetX, map.offsetY};
    // Rectangle first, then the context's own mapping. Both parts only scale and shift, so
    // playback_ never turns anything; the region code in Record() relies on that when it maps just
    // two corners.
    playback_ = toDevice.After(toRect);
    // Kept for three uses: the painter gets it back after playback, it bounds kOffsetClipRgn, and
    // kExtSelectClipRgn starts from it in modes other than kAnd.
    baseClip_ = painter_.clip();
    state_.clip = std::make_shared<const std::vector<PixelRect>>(baseClip_);
  }

  void Play() {
    // Declared ahead of the loop so that the context's clip also returns when a record throws half
    // way.
    const ScopeExit restoreClip([&] { painter_.SetClip(baseClip_); });
    metafile_.ForEachRecord([&](uint32_t type, ByteReader payload) { Record(type, payload); });
  }

 private:
  // Logical units to device pixels.
  Affine Transform() const {
    // Worked out afresh at each call from the current state, so nothing needs updating when a
    // record changes the mode, an origin, an extent or the world transform. Loops over points
    // therefore fetch it once.
    double sx = 1, sy = 1;
    switch (state_.mapMode) {
      case MapMode::kText:
        break;
      case MapMode::kLoMetric:
        // One unit is a tenth of a millimetre here. The y factor is negative in the fixed-size
        // modes because their y axis points up while pixels count downwards.
        sx = pixelsPerMmX_ / 10;
        sy = -pixelsPerMmY_ / 10;
        break;
      case MapMode::kHiMetric:
        sx = pixelsPerMmX_ / 100;
        sy = -pixelsPerMmY_ / 100;
        break;
      case MapMode::kLoEnglish:
        // A hundredth of an inch is 0.254 mm; the next mode uses a thousandth, and twips are
        // 1/1440 of 25.4 mm.
        sx = pixelsPerMmX_ * 0.254;
        sy = -pixelsPerMmY_ * 0.254;
        break;
      case MapMode::kHiEnglish:
        sx = pixelsPerMmX_ * 0.0254;
        sy = -pixelsPerMmY_ * 0.0254;
        break;
      case MapMode::kTwips:
        sx = pixelsPerMmX_ * 25.4 / 1440;
        sy = -pixelsPerMmY_ * 25.4 / 1440;
        break;
      case MapMode::kIsotropic:
      case MapMode::kAnisotropic:
        sx = state_.viewportExtent.x / state_.windowExtent.x;
        sy = state_.viewportExtent.y / state_.windowExtent.y;
        if (state_.mapMode == MapMode::kIsotropic) {
          // Both axes take the smaller size so that the picture fits without distortion, and each
          // keeps its own sign. A viewport of 200 by -100 over a window of 100 by 100 gives 2 and
          // -1, which become 1 and -1.
          const double scale = std::min(std::abs(sx), std::abs(sy));
          sx = std::copysign(scale, sx);
          sy = std::copysign(scale, sy);
        }
        break;
    }
    // The offsets make the window origin land on the viewport origin: origin * sx + (viewport -
    // origin * sx) leaves just the viewport value.
    const Affine page{sx,
                      0,
                      0,
                      sy,
                      state_.viewportOrigin.x - state_.windowOrigin.x * sx,
                      state_.viewportOrigin.y - state_.windowOrigin.y * sy};
    // Read from the inside out: world transform, then page mapping, then playback. Swapping any
    // two would apply the offsets of one in the units of another.
    return playback_.After(page.After(state_.world));
  }

  DevicePoint Device(Point2 logical) const { return Round(Transform()(logical.x, logical.y)); }

  DevicePen Pen() const {
    if (!state_.pen.visible) return {false};
    // A width of 10 at scale 1.5 gives 15 pixels; a width of 3 at scale 0.25 rounds to 1. Anything
    // that would round to 0 is lifted to 1 below, so a visible pen never vanishes.
    const double width = state_.pen.cosmetic ? 1 : std::round(state_.pen.width * Transform().Scale());
    return {true, SurfacePixel(state_.pen.color), std::max(1.0, width)};
  }

  // Built from the state at the moment of drawing, so colours, background mode and brush origin
  // set after the brush was selected still count.
  Paint BrushFill() const {
    return BrushPaint(state_.brush, state_.textColor, state_.backgroundColor, state_.backgroundMode,
                      state_.brushOrigin);
  }

  // For use after state_.clip was replaced directly, as kRestoreDC and Text() do; SetClip()
  // already updates both sides.
  void ApplyClip() { painter_.SetClip(*state_.clip); }

  // The painter keeps the clip as disjoint rectangles inside the surface, so it never outgrows the surface.
  void SetClip(std::vector<PixelRect> rects) {
    // The list is read back from the painter, not stored as passed, so the state holds the clip in
    // the form the painter keeps. A new vector is made each time because saved states may still
    // share the old one.
    painter_.SetClip(std::move(rects));
    state_.clip = std::make_shared<const std::vector<PixelRect>>(painter_.clip());
  }

  // A logical rectangle as device pixels: the box around its four transformed corners.
  PixelRect DeviceBox(const RectL& r) const {
    // All four corners are needed because a turned transform can put the extremes on any of them.
    // Mirrored mappings also come out ordered, with left <= right and top <= bottom.
    const Affine t = Transform();
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const auto& [x, y] :
         {std::pair{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
      const DevicePoint p = Round(t(x, y));
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
    }
    // Round() allows values up to 1e12, far outside int32_t, so they are limited before the cast.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(left), clamp(top), clamp(right), clamp(bottom)};
  }

  void IntersectClip(const PixelRect& box) {
    std::vector<PixelRect> kept;
    for (const PixelRect& part : *state_.clip) {
      if (const PixelRect inside = Intersection(part, box); !inside.empty()) kept.push_back(inside);
    }
    SetClip(std::move(kept));
  }

  template <class PointType>
  std::vector<Point2> ReadPoints(ByteReader& payload, uint32_t count) {
    // Checks the record's count against the payload before it is used to size an allocation.
    payload.Require(count, sizeof(PointType));
    std::vector<Point2> points;
    points.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const auto point = payload.Read<PointType>();
      points.push_back({static_cast<double>(point.x), static_cast<double>(point.y)});
    }
    return points;
  }

  std::vector<DevicePoint> ToDevice(std::span<const Point2> points) const {
    const Affine t = Transform();
    std::vector<DevicePoint> device;
    device.reserve(points.size());
    for (const Point2& p : points) device.push_back(Round(t(p.x, p.y)));
    return device;
  }

  // Cubic Béziers from `start` through each triple of points, as straight segments.
  static std::vector<Point2> Flatten(Point2 start, std::span<const Point2> controls) {
    constexpr int kSteps = 16;
    // The start comes first, followed by 16 points for each full triple; one or two points left
    // over at the end are ignored. Six controls make two curves and 33 points in all.
    std::vector<Point2> points{start};
    for (size_t i = 0; i + 2 < controls.size(); i += 3) {
      // Copies rather than references, because push_back below may move the vector's storage. The
      // last point written is the end of the previous curve, which is how the pieces join.
      const Point2 p0 = points.back(), p1 = controls[i], p2 = controls[i + 1], p3 = controls[i + 2];
      for (int step = 1; step <= kSteps; ++step) {
        // The last step has t = 1 and u = 0, so each curve ends exactly on p3. The work is done in
        // logical units, which an affine map applied afterwards does not distort.
        const double t = static_cast<double>(step) / kSteps, u = 1 - t;
        points.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
      }
    }
    return points;
  }

  // A figure of the path being recorded, in device pixels.
  struct Figure {
    std::vector<DevicePoint> points;
    bool closed = false;
  };

  // Points become device pixels as they are added, so a transform that changes later in the path
  // affects just the points that follow.
  void AddToPath(std::span<const Point2> points, bool startsFigure, bool closed) {
    if (points.empty()) return;
    // A closed figure takes no more points: a kLineTo after kCloseFigure opens a new figure, which
    // begins at the current position because Lines() puts that first.
    if (startsFigure || path_.empty() || path_.back().closed) path_.push_back({});
    for (const DevicePoint& p : ToDevice(points)) path_.back().points.push_back(p);
    if (closed) path_.back().closed = true;
  }

  // Common end of the line, polygon and Bézier records. `fromPosition` puts the current position
  // in front of the points and, within a path, continues the open figure instead of starting one.
  void Lines(std::span<const Point2> points, bool fromPosition, bool closedShape) {
    std::vector<Point2> path;
    if (fromPosition) path.push_back(state_.position);
    path.insert(path.end(), points.begin(), points.end());
    if (!path.empty()) state_.position = path.back();
    if (inPath_) {
      AddToPath(path, !fromPosition, closedShape);
      return;
    }
    if (closedShape) {
      const std::vector<DevicePoint> polygon = ToDevice(path);
      // The fill goes first so that the outline is painted over its edge.
      FillPolygons(painter_, std::span(&polygon, 1), state_.fillRule, BrushFill());
      StrokePath(painter_, polygon, true, Pen());
    } else {
      StrokePath(painter_, ToDevice(path), false, Pen());
    }
  }

  template <class PointType>
  void PolyRecord(uint32_t type, ByteReader& payload) {
    payload.Skip(16);  // bounds
    const auto count = payload.Read<uint32_t>();
    const std::vector<Point2> points = ReadPoints<PointType>(payload, count);
    switch (type) {
      case kPolygon:
      case kPolygon16:
        Lines(points, false, true);
        break;
      case kPolyline:
      case kPolyline16:
        Lines(points, false, false);
        break;
      case kPolylineTo:
      case kPolylineTo16:
        Lines(points, true, false);
        break;
      case kPolyBezier:
      case kPolyBezier16:
        // The first point is the start of the curve, not a control point, and the test keeps
        // points[0] from being read in an empty list.
        if (!points.empty()) Lines(Flatten(points[0], std::span(points).subspan(1)), false, false);
        break;
      default: {  // a Bézier from the current position
        // Flatten() returns the start as its first point. It is dropped on the next line because
        // Lines() adds the current position itself.
        const std::vector<Point2> curve = Flatten(state_.position, points);
        Lines(std::span(curve).subspan(1), true, false);
        break;
      }
    }
  }

  template <class PointType>
  void PolyPolyRecord(bool polygons, ByteReader& payload) {
    payload.Skip(16);
    const auto figures = payload.Read<uint32_t>();
    const auto total = payload.Read<uint32_t>();
    // Must stand before the vector of counts is allocated, as `figures` comes straight from the
    // record.
    payload.Require(figures, 4);
    std::vector<uint32_t> counts(figures);
    uint64_t sum = 0;
    for (uint32_t& count : counts) sum += count = payload.Read<uint32_t>();
    // The spans below are cut from one array by these counts, so they must add up to exactly the
    // points that were read. Counts of 3 and 4 with a total of 7 start at 0 and 3. The 64-bit sum
    // cannot wrap round to a matching value.
    if (sum != total) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    const std::vector<Point2> points = ReadPoints<PointType>(payload, total);
    std::vector<std::vector<DevicePoint>> device;
    size_t at = 0;
    for (const uint32_t count : counts) {
      const std::span<const Point2> figure(points.data() + at, count);
      at += count;
      if (inPath_) {
        AddToPath(figure, true, polygons);
      } else {
        device.push_back(ToDevice(figure));
      }
    }
    if (inPath_) return;
    // The polygons are filled in one call, not one by one, so that the fill rule works across them
    // and an inner ring can cut a hole in an outer one.
    if (polygons) FillPolygons(painter_, device, state_.fillRule, BrushFill());
    for (const auto& figure : device) StrokePath(painter_, figure, polygons, Pen());
  }

  // An oval, rectangle or sweep of the box; in a path, the rectangle and the oval become polygons.
  void Box(uint32_t type, ByteReader& payload) {
    const auto r = payload.Read<RectL>();
    const Affine t = Transform();
    if (inPath_) {
      std::vector<Point2> outline;
      if (type == kRectangle) {
        outline = {{double(r.left), double(r.top)},
                   {double(r.right), double(r.top)},
                   {double(r.right), double(r.bottom)},
                   {double(r.left), double(r.bottom)}};
      } else {
        constexpr int kSteps = 64;
        for (int i = 0; i < kSteps; ++i) {
          const double angle = 2 * std::numbers::pi * i / kSteps;
          // As doubles, the sums and differences of two edges cannot overflow the way int32_t
          // would.
          const double left = r.left, top = r.top, right = r.right, bottom = r.bottom;
          outline.push_back({(left + right) / 2 + (right - left) / 2 * std::cos(angle),
                             (top + bottom) / 2 + (bottom - top) / 2 * std::sin(angle)});
        }
      }
      AddToPath(outline, true, true);
      return;
    }
    const DevicePoint a = Round(t(r.left, r.top));
    const DevicePoint b = Round(t(r.right, r.bottom));
    BoxShape shape;
    // A mapping with a negative factor swaps the edges, so they are sorted again in device space.
    shape.left = std::min(a.x, b.x);
    shape.top = std::min(a.y, b.y);
    shape.right = std::max(a.x, b.x);
    shape.bottom = std::max(a.y, b.y);
    Sweep sweep;
    bool filled = true;
    switch (type) {
      case kRectangle:
        break;
      case kRoundRect: {
        const auto corner = payload.Read<QzPoint>();
        // The corner is a size, not a position: it takes the scale without the offset, and loses
        // the sign of a mirrored axis.
        shape.cornerWidth = std::abs(corner.x * t.a);
        shape.cornerHeight = std::abs(corner.y * t.d);
        break;
      }
      case kEllipse:
        shape.oval = true;
        break;
      default: {
        shape.oval = true;
        QzPoint start = payload.Read<QzPoint>();
        QzPoint end = payload.Read<QzPoint>();
        // The sweep passed on has a single sense, so the other arc direction is expressed by
        // exchanging the two ends. The mirror test below may exchange them again, and then the two
        // cancel out: clockwise in kLoMetric, with an unturned world transform, keeps the recorded
        // order.
        if (state_.clockwise) std::swap(start, end);
        sweep.kind = type == kArc   ? Sweep::Kind::kArc
                     : type == kPie ? Sweep::Kind::kPie
                                    : Sweep::Kind::kChord;
        sweep.start = Round(t(start.x, start.y));
        sweep.end = Round(t(end.x, end.y));
        // A mirrored mapping turns the sweep's sense around.
        if (t.a * t.d - t.b * t.c < 0) std::swap(sweep.start, sweep.end);
        filled = type != kArc;
        break;
      }
    }
    DrawBoxShape(painter_, shape, sweep, Pen(), filled ? BrushFill() : Paint{});
  }

  // Uses up the path: it is cleared at the end, so a second fill or stroke record finds nothing to
  // draw. Figures left open are still filled; `closed` matters to the stroke alone.
  void DrawPath(bool fill, bool stroke) {
    if (fill) {
      std::vector<std::vector<DevicePoint>> polygons;
      for (const Figure& figure : path_) polygons.push_back(figure.points);
      FillPolygons(painter_, polygons, state_.fillRule, BrushFill());
    }
    if (stroke) {
      for (const Figure& figure : path_) StrokePath(painter_, figure.points, figure.closed, Pen());
    }
    path_.clear();
  }

  // A device-independent bitmap inside the record: the header, its colour table and its bits.
  struct Dib {
    // Its row pointer leads into the bytes of the record, so a Dib must not be used after the
    // record is gone.
    BitmapView view;
    std::vector<uint32_t> palette;
  };

  static Dib ReadDib(ByteSpan record, uint32_t infoOffset, uint32_t infoSize, uint32_t bitsOffset,
                     uint32_t bitsSize) {
    // The offsets count from the start of the whole record, not of its payload, which is why the
    // callers pass both.
    ByteReader whole(record, QZ_ERROR_INVALID_METAFILE_HANDLE);
    whole.Seek(infoOffset);
    ByteReader info = whole.TakeReader(infoSize);
    const auto headerSize = info.Read<uint32_t>();
    const auto width = info.Read<int32_t>();
    const auto height = info.Read<int32_t>();
    info.Skip(2);
    const auto bitCount = info.Read<uint16_t>();
    const auto compression = info.Read<uint32_t>();
    info.Skip(12);
    const auto used = info.Read<uint32_t>();
    // Accepts uncompressed bitmaps of the listed depths. INT32_MIN is refused because std::abs
    // below could not represent its positive value.
    if (headerSize < 40 || width <= 0 || height == 0 || height == INT32_MIN || compression != 0 ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)) {
      throw QZ_ERROR_UNSUPPORTED_FUNCTION;
    }
    Dib dib;
    // The colour table follows the header, whose stated size may be more than the 40 bytes
    // required above.
    info.Seek(headerSize);
    if (bitCount <= 8) {
      // Zero stands for a full table, 256 entries at 8 bits. A larger count than the depth can
      // address is cut: 300 at 4 bits becomes 16.
      const uint32_t entries = used != 0 ? std::min<uint32_t>(used, 1u << bitCount) : 1u << bitCount;
      info.Require(entries, 4);
      for (uint32_t i = 0; i < entries; ++i) dib.palette.push_back(info.Read<uint32_t>());
    }
    const ptrdiff_t line = BitmapView::StoredLineBytes(width, bitCount);
    const int32_t rows = std::abs(height);
    whole.Seek(bitsOffset);
    // Proves that all rows lie inside the bits before any row pointer is formed; the saturating
    // product cannot wrap to a small number.
    if (SaturatingMul(static_cast<uint64_t>(line), rows) > bitsSize) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    const ByteSpan bits = whole.Take(bitsSize);
    dib.view.width = width;
    dib.view.height = rows;
    dib.view.bitCount = bitCount;
    // A positive height means that the bottom row is stored first. The view then starts at the
    // last stored line and steps backwards: 3 rows of 8 bytes give a start of 16 and a step of -8.
    dib.view.lineBytes = height > 0 ? -line : line;
    dib.view.topRow = height > 0 ? bits.data() + (rows - 1) * line : bits.data();
    dib.view.palette = dib.palette;
    return dib;
  }

  static RasterOp OpOf(uint32_t rop) {
    switch (rop) {
      case kSourceAnd:
        return RasterOp::kAnd;
      case kSourcePaint:
        return RasterOp::kOr;
      case kSourceInvert:
        return RasterOp::kXor;
      default:
        return RasterOp::kCopy;
    }
  }

  void Transfer(int32_t x, int32_t y, int32_t width, int32_t height, const BitmapView& source,
                const QzRect& sourceRect, uint32_t rop) {
    const Affine t = Transform();
    // Added as doubles, since x + width may exceed int32_t.
    const double right = static_cast<double>(x) + width;
    const double bottom = static_cast<double>(y) + height;
    if (t.Turns()) {
      // Top left, top right and bottom left are enough, as an affine image of a rectangle is a
      // parallelogram and its fourth corner follows from these three.
      ParallelogramPixels(painter_, {Round(t(x, y)), Round(t(right, y)), Round(t(x, bottom))}, source,
                          sourceRect, nullptr);
    } else {
      StretchPixels(painter_, Round(t(x, y)), Round(t(right, bottom)), source, sourceRect, OpOf(rop),
                    nullptr);
    }
  }

  void BlockTransfer(uint32_t type, ByteSpan record, ByteReader& payload) {
    payload.Skip(16);
    // Declarators separated by commas are initialised from left to right, so the reads follow the
    // record's layout. As arguments of one function call they would have no fixed order.
    const auto x = payload.Read<int32_t>(), y = payload.Read<int32_t>();
    const auto width = payload.Read<int32_t>(), height = payload.Read<int32_t>();
    const auto rop = payload.Read<uint32_t>();
    const auto sx = payload.Read<int32_t>(), sy = payload.Read<int32_t>();
    payload.Skip(24 + 4 + 4);  // the source's transform, background colour and colour usage
    const auto infoOffset = payload.Read<uint32_t>(), infoSize = payload.Read<uint32_t>();
    const auto bitsOffset = payload.Read<uint32_t>(), bitsSize = payload.Read<uint32_t>();
    // kBitBlt has no source size of its own and copies at the target's size; kStretchBlt carries
    // two more fields at this point.
    int32_t sourceWidth = width, sourceHeight = height;
    if (type == kStretchBlt) {
      sourceWidth = payload.Read<int32_t>();
      sourceHeight = payload.Read<int32_t>();
    }
    const Dib dib = ReadDib(record, infoOffset, infoSize, bitsOffset, bitsSize);
    Transfer(x, y, width, height, dib.view,
             {sx, sy, static_cast<int32_t>(int64_t{sx} + sourceWidth),
              static_cast<int32_t>(int64_t{sy} + sourceHeight)},
             rop);
  }

  void StretchDib(ByteSpan record, ByteReader& payload) {
    payload.Skip(16);
    const auto x = payload.Read<int32_t>(), y = payload.Read<int32_t>();
    const auto sx = payload.Read<int32_t>(), sy = payload.Read<int32_t>();
    const auto sw = payload.Read<int32_t>(), sh = payload.Read<int32_t>();
    const auto infoOffset = payload.Read<uint32_t>(), infoSize = payload.Read<uint32_t>();
    const auto bitsOffset = payload.Read<uint32_t>(), bitsSize = payload.Read<uint32_t>();
    payload.Skip(4);
    const auto rop = payload.Read<uint32_t>();
    const auto width = payload.Read<int32_t>(), height = payload.Read<int32_t>();
    const Dib dib = ReadDib(record, infoOffset, infoSize, bitsOffset, bitsSize);
    // The source rectangle of a bottom-up bitmap is counted from its bottom row.
    const bool bottomUp = dib.view.lineBytes < 0;
    // Turned into a row counted from the top: with 100 rows, sy = 10 and sh = 20 give 70, so rows
    // 70 to 89 are used. The 64-bit start keeps the subtraction from overflowing.
    const int64_t top = bottomUp ? int64_t{dib.view.height} - sy - sh : sy;
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    Transfer(x, y, width, height, dib.view, {sx, clamp(top), clamp(int64_t{sx} + sw), clamp(top + sh)}, rop);
  }

  void Text(uint32_t type, ByteSpan record, ByteReader& payload) {
    payload.Skip(16 + 12);  // bounds, graphics mode and scales
    const auto reference = payload.Read<QzPoint>();
    const auto count = payload.Read<uint32_t>();
    const auto offset = payload.Read<uint32_t>();
    const auto options = payload.Read<uint32_t>();
    const auto box = payload.Read<RectL>();
    ByteReader whole(record, QZ_ERROR_INVALID_METAFILE_HANDLE);
    whole.Seek(offset);
    std::u32string text;
    if (type == kExtTextOutW) {
      whole.Require(count, 2);
      std::vector<uint16_t> units(count);
      for (uint16_t& unit : units) unit = whole.Read<uint16_t>();
      text = DecodeUtf16(units);
    } else {
      const ByteSpan bytes = whole.Take(count);
      text = DecodeTextBytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    // The first two are bits of `options`, while kUpdatePosition is a bit of state_.textAlign.
    constexpr uint32_t kOpaque = 2, kClipped = 4, kUpdatePosition = 1;
    const auto clip = state_.clip;
    // Clipping to the box holds for this record alone. The guard is set before the clip changes,
    // and puts back both the state and the painter even if drawing throws.
    const ScopeExit restore([&] {
      state_.clip = clip;
      ApplyClip();
    });
    if (options & kClipped) IntersectClip(DeviceBox(box));
    if (options & kOpaque) {
      // Cutting the box to the clip's bounds first keeps the row loop to rows that can show,
      // however large the recorded box is.
      const PixelRect fill = Intersection(DeviceBox(box), painter_.ClipBox());
      for (int32_t row = fill.top; row < fill.bottom; ++row) {
        painter_.FillSpan(row, fill.left, fill.right, Paint::Solid(SurfacePixel(state_.backgroundColor)));
      }
    }
    const Affine t = Transform();
    FontSpec font = state_.font;
    const double scaleY = std::hypot(t.b, t.d);
    const double scaleX = std::hypot(t.a, t.c);
    auto clamp = [](double v) { return static_cast<int32_t>(std::clamp(std::round(v), -1e9, 1e9)); };
    // The factor is a length and never negative, so the recorded sign of the height survives. The
    // clamp keeps the cast within int32_t.
    font.height = clamp(font.height * scaleY);
    font.width = clamp(font.width * scaleX);
    const Point2 at = state_.textAlign & kUpdatePosition ? state_.position
                                                         : Point2{double(reference.x), double(reference.y)};
    const Paint background = Paint::Solid(SurfacePixel(state_.backgroundColor));
    // The alignment bit for the position has been dealt with above and is masked out. The run gets
    // a background of its own just when the mode is opaque and the box was not already filled.
    DrawTextRun(
        painter_, font, Round(t(at.x, at.y)), state_.textAlign & ~kUpdatePosition, text,
        Paint::Solid(SurfacePixel(state_.textColor)),
        state_.backgroundMode == BackgroundMode::kOpaque && !(options & kOpaque) ? &background : nullptr);
  }

  Object& ObjectAt(uint32_t index) {
    // Slot 0 is never handed out, and the table keeps the size given in the header, so a valid
    // index runs from 1 to one less than that size.
    if (index == 0 || index >= objects_.size()) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    return objects_[index];
  }

  // Stock objects have fixed numbers and no slot in the table. Numbers not handled here, such as 9
  // and 15, leave the state alone.
  void SelectStock(uint32_t index) {
    constexpr ColorRef kGreys[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
    if (index <= 4) state_.brush = Brush::Solid(kGreys[index]);
    if (index == 5) state_.brush = Brush::Null();
    if (index == 6 || index == 7) state_.pen = {true, true, 0, index == 6 ? 0xFFFFFFu : 0u};
    // Clears visibility alone; selecting another pen later replaces the whole pen and makes
    // strokes show again.
    if (index == 8) state_.pen.visible = false;
    if (index >= 10 && index <= 17 && index != 15) state_.font = StockFont(static_cast<int32_t>(index));
    if (index == 18) state_.brush = Brush::Solid(0xFFFFFF);
    if (index == 19) state_.pen = {true, true, 0, 0};
  }

  // Style 1 paints nothing and style 2 is hatched; all others become a solid brush of the colour.
  // The hatch is capped so that the cast stays in range: 9 becomes 5.
  static Brush BrushOf(uint32_t style, ColorRef color, uint32_t hatch) {
    if (style == 1) return Brush::Null();
    Brush brush = Brush::Solid(color & 0xFFFFFF);
    if (style == 2) {
      brush.style = Brush::Style::kHatched;
      brush.hatch = static_cast<HatchStyle>(std::min<uint32_t>(hatch, 5));
    }
    return brush;
  }

  void Record(uint32_t type, ByteReader payload) {
    // Steps back over the 8 bytes in front of the payload, because the offsets of text and bitmaps
    // inside a record count from its first byte.
    const ByteSpan record{payload.rest().data() - 8, payload.remaining() + 8};
    switch (type) {
      case kPolygon:
      case kPolyline:
      case kPolylineTo:
      case kPolyBezier:
      case kPolyBezierTo:
        PolyRecord<QzPoint>(type, payload);
        break;
      case kPolygon16:
      case kPolyline16:
      case kPolylineTo16:
      case kPolyBezier16:
      case kPolyBezierTo16: {
        struct Short {
          int16_t x, y;
        };
        // Indexed from 5 by the distance from kPolyBezier16, so the order of the last five entries
        // must follow the numeric order of the 16-bit types. The leading zeros are never reached.
        constexpr uint32_t kWide[] = {0,          0, 0, 0, 0, kPolyBezier, kPolygon, kPolyline, kPolyBezierTo,
                                      kPolylineTo};
        PolyRecord<Short>(kWide[type - kPolyBezier16 + 5], payload);
        break;
      }
      case kPolyPolyline:
        PolyPolyRecord<QzPoint>(false, payload);
        break;
      case kPolyPolygon:
        PolyPolyRecord<QzPoint>(true, payload);
        break;
      case kPolyPolyline16:
      case kPolyPolygon16: {
        struct Short {
          int16_t x, y;
        };
        PolyPolyRecord<Short>(type == kPolyPolygon16, payload);
        break;
      }
      case kSetWindowExtEx:
      case kSetViewportExtEx: {
        const auto extent = payload.Read<QzPoint>();
        if (extent.x == 0 || extent.y == 0) break;  // the platform refuses it too
        (type == kSetWindowExtEx ? state_.windowExtent : state_.viewportExtent) = {double(extent.x),
                                                                                   double(extent.y)};
        break;
      }
      case kSetWindowOrgEx:
      case kSetViewportOrgEx: {
        const auto origin = payload.Read<QzPoint>();
        (type == kSetWindowOrgEx ? state_.windowOrigin : state_.viewportOrigin) = {double(origin.x),
                                                                                   double(origin.y)};
        break;
      }
      case kScaleViewportExtEx:
      case kScaleWindowExtEx: {
        const auto xNum = payload.Read<int32_t>(), xDenom = payload.Read<int32_t>();
        const auto yNum = payload.Read<int32_t>(), yDenom = payload.Read<int32_t>();
        // A zero denominator would divide by zero here, and a zero numerator would leave an extent
        // that Transform() later divides by.
        if (xNum == 0 || xDenom == 0 || yNum == 0 || yDenom == 0) break;
        Point2& extent = type == kScaleWindowExtEx ? state_.windowExtent : state_.viewportExtent;
        // Multiplied before it is divided, in doubles, so nothing is truncated: 100 scaled by 3/2
        // is 150.
        extent = {extent.x * xNum / xDenom, extent.y * yNum / yDenom};
        break;
      }
      case kSetBrushOrgEx:
        state_.brushOrigin = payload.Read<QzPoint>();
        break;
      case kSetPixelV: {
        const auto point = payload.Read<QzPoint>();
        const auto color = payload.Read<uint32_t>();
        const DevicePoint p = Device({double(point.x), double(point.y)});
        painter_.SetPixel(p.x, p.y, SurfacePixel(color));
        break;
      }
      case kSetMapMode: {
        const auto mode = payload.Read<uint32_t>();
        // Tested before the cast, so an unknown number leaves the mode as it was; the background
        // mode below follows the same rule.
        if (mode >= 1 && mode <= 8) state_.mapMode = static_cast<MapMode>(mode);
        break;
      }
      case kSetBkMode: {
        const auto mode = payload.Read<uint32_t>();
        if (mode == 1 || mode == 2) state_.backgroundMode = static_cast<BackgroundMode>(mode);
        break;
      }
      case kSetPolyFillMode:
        state_.fillRule = payload.Read<uint32_t>() == 2 ? FillRule::kWinding : FillRule::kEvenOdd;
        break;
      case kSetTextAlign:
        state_.textAlign = payload.Read<uint32_t>();
        break;
      case kSetTextColor:
        state_.textColor = payload.Read<uint32_t>() & 0xFFFFFF;
        break;
      case kSetBkColor:
        state_.backgroundColor = payload.Read<uint32_t>() & 0xFFFFFF;
        break;
      case kSetArcDirection:
        state_.clockwise = payload.Read<uint32_t>() == 2;
        break;
      case kOffsetClipRgn: {
        const auto offset = payload.Read<QzPoint>();
        const Affine t = Transform();
        // An offset is a distance, so the shift of the transform stays out: 10 units at a factor
        // of 2 move by 20 pixels. It is rounded once for all rectangles, which keeps neighbours
        // touching.
        const auto dx = static_cast<int32_t>(std::clamp(std::round(offset.x * t.a), -1e9, 1e9));
        const auto dy = static_cast<int32_t>(std::clamp(std::round(offset.y * t.d), -1e9, 1e9));
        std::vector<PixelRect> moved;
        for (const PixelRect& r : *state_.clip) {
          moved.push_back({SaturatingCast<int32_t>(int64_t{r.left} + dx),
                           SaturatingCast<int32_t>(int64_t{r.top} + dy),
                           SaturatingCast<int32_t>(int64_t{r.right} + dx),
                           SaturatingCast<int32_t>(int64_t{r.bottom} + dy)});
        }
        // Moving never reaches beyond the clip that the context gave.
        std::vector<PixelRect> kept;
        for (const PixelRect& r : moved) {
          for (const PixelRect& base : baseClip_) {
            if (const PixelRect inside = Intersection(r, base); !inside.empty()) kept.push_back(inside);
          }
        }
        SetClip(std::move(kept));
        break;
      }
      case kExcludeClipRect: {
        const PixelRect hole = DeviceBox(payload.Read<RectL>());
        std::vector<PixelRect> kept;
        // A part that the hole splits is replaced by the pieces around it.
        for (const PixelRect& part : *state_.clip) {
          for (const PixelRect& piece : SubtractRect(part, hole)) kept.push_back(piece);
        }
        SetClip(std::move(kept));
        break;
      }
      case kIntersectClipRect:
        IntersectClip(DeviceBox(payload.Read<RectL>()));
        break;
      case kExtSelectClipRgn: {
        const auto size = payload.Read<uint32_t>();
        const auto mode = payload.Read<uint32_t>();
        constexpr uint32_t kAnd = 1;
        // kAnd narrows the current clip, other modes begin with the context's clip. Without region
        // data that starting list is itself the result, which is how a record can drop earlier
        // clipping.
        std::vector<PixelRect> rects = mode == kAnd ? *state_.clip : baseClip_;
        if (size >= 32) {
          // A region of rectangles in pixels of the reference device.
          ByteReader region = payload.TakeReader(size);
          region.Skip(8);
          const auto count = region.Read<uint32_t>();
          region.Skip(4 + 16);
          region.Require(count, 16);
          // clear() follows because a vector that was moved from has unspecified contents, and
          // `rects` is filled again below.
          const std::vector<PixelRect> current = std::move(rects);
          rects.clear();
          for (uint32_t i = 0; i < count; ++i) {
            const auto r = region.Read<RectL>();
            // playback_ alone, not Transform(): these rectangles are already in reference pixels,
            // so the world transform and map mode must not touch them.
            const Point2 a = playback_(r.left, r.top), b = playback_(r.right, r.bottom);
            const DevicePoint p = Round(a), q = Round(b);
            auto clamp = [](int64_t v) {
              return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
            };
            const PixelRect box{clamp(std::min(p.x, q.x)), clamp(std::min(p.y, q.y)),
                                clamp(std::max(p.x, q.x)), clamp(std::max(p.y, q.y))};
            for (const PixelRect& part : current) {
              if (const PixelRect inside = Intersection(part, box); !inside.empty()) rects.push_back(inside);
            }
          }
        }
        SetClip(std::move(rects));
        break;
      }
      case kMoveToEx: {
        const auto point = payload.Read<QzPoint>();
        state_.position = {double(point.x), double(point.y)};
        // Starts a figure that already holds this point, so that lines that follow extend it and
        // do not join the previous figure.
        if (inPath_) path_.push_back({ToDevice(std::span(&state_.position, 1)), false});
        break;
      }
      case kLineTo: {
        const auto point = payload.Read<QzPoint>();
        const Point2 to{double(point.x), double(point.y)};
        Lines(std::span(&to, 1), true, false);
        break;
      }
      case kSaveDC:
        saved_.push_back(state_);
        break;
      case kRestoreDC: {
        const auto relative = payload.Read<int32_t>();
        // Counts back from the newest saved state: with three saved, -1 gives index 2 and -3 gives
        // index 0. Zero, positive values and steps past the oldest state are ignored.
        const int64_t index = static_cast<int64_t>(saved_.size()) + relative;
        if (relative >= 0 || index < 0) break;
        state_ = saved_[static_cast<size_t>(index)];
        // Drops the restored state together with those saved after it, so each can be restored
        // once.
        saved_.resize(static_cast<size_t>(index));
        // The assignment above changed the state's clip alone; without this the painter would go
        // on using the former one.
        ApplyClip();
        break;
      }
      case kSetWorldTransform:
        state_.world = ReadTransform(payload);
        break;
      case kModifyWorldTransform: {
        // Read ahead of the mode because it comes first in the record, even for mode 1, which does
        // not use it.
        const Affine given = ReadTransform(payload);
        switch (payload.Read<uint32_t>()) {
          case 1:
            state_.world = {};
            break;
          case 2:
            // The given transform acts before the current one here, and after it in mode 3. With a
            // world scale of 2 and a given shift of 10, mode 2 yields 2x + 20 and mode 3 yields 2x
            // + 10.
            state_.world = state_.world.After(given);
            break;
          case 3:
            state_.world = given.After(state_.world);
            break;
          case 4:
            state_.world = given;
            break;
          default:
            break;
        }
        break;
      }
      case kSelectObject: {
        const auto index = payload.Read<uint32_t>();
        if (index & kStockObject) {
          SelectStock(index & ~kStockObject);
          break;
        }
        const Object& object = ObjectAt(index);
        // At most one of the three tests matches, and an empty slot matches none. The object is
        // copied into the state, so deleting it from the table later does not change what is
        // selected.
        if (const auto* pen = std::get_if<MetaPen>(&object)) state_.pen = *pen;
        if (const auto* brush = std::get_if<Brush>(&object)) state_.brush = *brush;
        if (const auto* font = std::get_if<FontSpec>(&object)) state_.font = *font;
        break;
      }
      case kCreatePen: {
        Object& object = ObjectAt(payload.Read<uint32_t>());
        const auto style = payload.Read<uint32_t>();
        const auto width = payload.Read<QzPoint>();
        const auto color = payload.Read<uint32_t>();
        // Line style 5 draws nothing, and a width of 0 asks for the one-pixel line.
        object = MetaPen{(style & 0xF) != 5, width.x == 0, width.x, color & 0xFFFFFF};
        break;
      }
      case kExtCreatePen: {
        Object& object = ObjectAt(payload.Read<uint32_t>());
        payload.Skip(16);
        const auto style = payload.Read<uint32_t>();
        const auto width = payload.Read<uint32_t>();
        const auto brushStyle = payload.Read<uint32_t>();
        const auto color = payload.Read<uint32_t>();
        const bool geometric = (style & 0x10000) != 0;
        // Without the geometric bit the recorded width is ignored and the line stays one pixel
        // wide. The width is unsigned in the record, so it is capped before it becomes int32_t.
        object = MetaPen{(style & 0xF) != 5 && brushStyle != 1, !geometric || width == 0,
                         static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX)), color & 0xFFFFFF};
        break;
      }
      case kCreateBrushIndirect: {
        Object& object = ObjectAt(payload.Read<uint32_t>());
        const auto style = payload.Read<uint32_t>();
        const auto color = payload.Read<uint32_t>();
        object = BrushOf(style, color, payload.Read<uint32_t>());
        break;
      }
      case kExtCreateFontIndirectW: {
        Object& object = ObjectAt(payload.Read<uint32_t>());
        const auto logFont = payload.Read<LogFont>();
        FontSpec font{logFont.height,         logFont.width,
                      logFont.escapement,     logFont.weight == 0 ? 400 : logFont.weight,
                      logFont.italic != 0,    logFont.underline != 0,
                      logFont.strikeOut != 0, {}};
        const auto face = std::u16string_view(reinterpret_cast<const char16_t*>(logFont.face), 32);
        // The name may fill all 32 units with no terminator; find() then returns npos and substr()
        // takes everything. Units outside ASCII are left out of the name.
        for (const char16_t unit : face.substr(0, face.find(u'\0'))) {
          if (unit < 0x80) font.face.push_back(static_cast<char>(unit));
        }
        object = font;
        break;
      }
      case kDeleteObject: {
        const auto index = payload.Read<uint32_t>();
        // The slot is emptied, not erased, so the indexes of the other objects stay valid. Stock
        // objects are passed over.
        if (!(index & kStockObject)) ObjectAt(index) = std::monostate{};
        break;
      }
      case kRectangle:
      case kRoundRect:
      case kEllipse:
      case kArc:
      case kChord:
      case kPie:
        Box(type, payload);
        break;
      case kBeginPath:
        inPath_ = true;
        path_.clear();
        break;
      case kEndPath:
        // Stops collecting but keeps the figures for a later fill or stroke record; kAbortPath is
        // the one that throws them away.
        inPath_ = false;
        break;
      case kAbortPath:
        inPath_ = false;
        path_.clear();
        break;
      case kCloseFigure:
        if (!path_.empty()) path_.back().closed = true;
        break;
      case kFillPath:
        DrawPath(true, false);
        break;
      case kStrokeAndFillPath:
        DrawPath(true, true);
        break;
      case kStrokePath:
        DrawPath(false, true);
        break;
      case kBitBlt:
      case kStretchBlt:
        BlockTransfer(type, record, payload);
        break;
      case kStretchDIBits:
        StretchDib(record, payload);
        break;
      case kExtTextOutA:
      case kExtTextOutW:
        Text(type, record, payload);
        break;
      default:
        break;  // the header, the end, and the records that draw nothing
    }
  }

  static Affine ReadTransform(ByteReader& payload) {
    Affine t;
    for (double* field : {&t.a, &t.b, &t.c, &t.d, &t.e, &t.f}) {
      // A NaN or an infinity would spread into every later coordinate through the products in
      // After(), so it is replaced by 0.
      const auto value = payload.Read<float>();
      *field = std::isfinite(value) ? value : 0;
    }
    return t;
  }

  const Metafile& metafile_;
  Painter& painter_;
  std::vector<Object> objects_;
  double pixelsPerMmX_ = 1;
  double pixelsPerMmY_ = 1;
  Affine playback_;
  std::vector<PixelRect> baseClip_;
  PlayState state_;
  // Grows with kSaveDC and is cut back by kRestoreDC; the newest state is at the end.
  std::vector<PlayState> saved_;
  bool inPath_ = false;
  std::vector<Figure> path_;
};

}  // namespace

// The player is a temporary, so each call starts with default state and an empty object table, and
// nothing carries over to the next playback.
void PlayEnhancedMetafile(const Metafile& metafile, DeviceContext& dc, const QzRect& rect) {
  Player(metafile, dc, rect).Play();
}

}  // namespace qz
