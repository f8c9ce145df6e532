// The software device context: drawing state, mapping from logical to device pixels, and the drawing
// calls, over a 32-bit surface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/bitmap_view.h"
#include "graphics/painter.h"
#include "graphics/raster.h"
#include "graphics/surface.h"
#include "graphics/text/fonts.h"
#include "graphics/text/text_run.h"
#include "qzocore/base.h"
#include "qzocore/device_context.h"

namespace qz {

struct Pen {
  enum class Style { kSolid, kNull };
  Style style = Style::kSolid;
  int32_t width = 1;  // logical units; 0 is one device pixel
  ColorRef color = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};

enum class HatchStyle : int32_t {
  kHorizontal,
  kVertical,
  kForwardDiagonal,
  kBackwardDiagonal,
  kCross,
  kDiagonalCross
};

struct Brush {
  enum class Style { kSolid, kNull, kHatched, kPattern };
  Style style = Style::kSolid;
  ColorRef color = 0xFFFFFF;
  HatchStyle hatch = HatchStyle::kHorizontal;
  std::array<uint8_t, 8> pattern{};  // kPattern: 0 bits in the text colour, 1 bits in the background colour

  static Brush Solid(ColorRef color) { return {Style::kSolid, color}; }
  static Brush Null() { return {Style::kNull}; }
  friend bool operator==(const Brush&, const Brush&) = default;
};

enum class MapMode : int32_t {
  kText = 1,
  kLoMetric,
  kHiMetric,
  kLoEnglish,
  kHiEnglish,
  kTwips,
  kIsotropic,
  kAnisotropic
};
enum class BackgroundMode : int32_t { kTransparent = 1, kOpaque = 2 };

// The device that every context pretends to be.
inline constexpr int32_t kDeviceWidthPixels = 1920;
inline constexpr int32_t kDeviceHeightPixels = 1080;
inline constexpr int32_t kDeviceWidthMillimetres = 508;
inline constexpr int32_t kDeviceHeightMillimetres = 286;
inline constexpr ColorRef kButtonFaceColor = 0xF0F0F0;

// What a brush paints: hatches in its colour on the background colour (left alone when the background
// mode is transparent), patterns with 0 bits in the text colour and 1 bits in the background colour.
Paint BrushPaint(const Brush& brush, ColorRef textColor, ColorRef backgroundColor, BackgroundMode mode,
                 QzPoint origin);

// What `SaveDC` keeps and `RestoreDC` brings back.
struct DcState {
  Pen pen;
  Brush brush;
  FontSpec font = StockFont(kStockSystemFont);
  ColorRef textColor = 0;
  ColorRef backgroundColor = 0xFFFFFF;
  BackgroundMode backgroundMode = BackgroundMode::kOpaque;
  uint32_t textAlign = kAlignLeft | kAlignTop;
  FillRule fillRule = FillRule::kEvenOdd;
  MapMode mapMode = MapMode::kText;
  QzPoint windowOrigin{0, 0};
  QzPoint windowExtent{1, 1};
  QzPoint viewportOrigin{0, 0};
  QzPoint viewportExtent{1, 1};
  QzPoint brushOrigin{0, 0};
  QzPoint position{0, 0};
  std::optional<std::vector<PixelRect>> clip;  // device pixels; none: the whole surface
};

// The affine map from logical to device coordinates: device = logical * scale + offset, per axis.
struct AxisMap {
  double scaleX = 1, offsetX = 0, scaleY = 1, offsetY = 0;
};

class DeviceContext {
 public:
  explicit DeviceContext(const Surface& surface);

  const Surface& surface() const { return painter_.surface(); }
  Painter& painter() { return painter_; }
  const DcState& state() const { return state_; }

  // Returns the new depth of the stack. RestoreDC(-1) brings back the last state, RestoreDC(n > 0) the
  // state saved as number n; others and missing states are refused with false.
  int SaveDC();
  bool RestoreDC(int which);

  // Mapping. Zero extents are refused with QZ_ERROR_INVALID_PARAMETER.
  void SetMapMode(MapMode mode);
  void SetWindowOrigin(QzPoint origin) { state_.windowOrigin = origin; }
  void SetViewportOrigin(QzPoint origin) { state_.viewportOrigin = origin; }
  void SetWindowExtent(QzPoint extent);
  void SetViewportExtent(QzPoint extent);
  AxisMap Mapping() const;
  DevicePoint ToDevice(QzPoint logical) const;
  QzPoint ToLogical(DevicePoint device) const;

  // State.
  Pen SelectPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
  Brush SelectBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
  FontSpec SelectFont(const FontSpec& font) { return std::exchange(state_.font, font); }
  ColorRef SetTextColor(ColorRef color) { return std::exchange(state_.textColor, color & 0xFFFFFF); }
  ColorRef SetBackgroundColor(ColorRef color) {
    return std::exchange(state_.backgroundColor, color & 0xFFFFFF);
  }
  BackgroundMode SetBackgroundMode(BackgroundMode mode) { return std::exchange(state_.backgroundMode, mode); }
  uint32_t SetTextAlign(uint32_t flags) { return std::exchange(state_.textAlign, flags); }
  void SetFillRule(FillRule rule) { state_.fillRule = rule; }
  void SetBrushOrigin(QzPoint origin) { state_.brushOrigin = origin; }

  // Clipping, in device pixels unless named logical. A clip of none is the whole surface.
  void SetClip(std::optional<std::vector<PixelRect>> rects);
  void IntersectClipRect(const QzRect& logical);
  void ExcludeClipRect(const QzRect& logical);
  PixelRect ClipBox() const { return painter_.ClipBox(); }

  // Records which pixels are painted from now on, for writing back only those.
  void StartRecording() { painter_.StartRecording(); }
  const PaintedPixels* recorded() const { return painter_.recorded(); }

  // Drawing, in logical coordinates. Outlines use the pen, insides the brush.
  void MoveTo(QzPoint point) { state_.position = point; }
  void LineTo(QzPoint point);
  void Polyline(std::span<const QzPoint> points);
  void Polygon(std::span<const QzPoint> points);
  void PolyPolygon(std::span<const std::vector<QzPoint>> polygons);
  void Rectangle(const QzRect& rect);
  void RoundRect(const QzRect& rect, int32_t cornerWidth, int32_t cornerHeight);
  void Ellipse(const QzRect& rect);
  void Arc(const QzRect& rect, QzPoint start, QzPoint end);
  void Pie(const QzRect& rect, QzPoint start, QzPoint end);
  void Chord(const QzRect& rect, QzPoint start, QzPoint end);
  void FillRect(const QzRect& rect, const Brush& brush);
  void SetPixel(QzPoint point, ColorRef color);

  // Copies a rectangle of `source` onto one of this context, the nearest source pixel for each; a
  // negative size mirrors. Destination pixels whose source pixel lies outside the source stay.
  void StretchBitmap(const QzRect& destination, const BitmapView& source, const QzRect& sourceRect,
                     RasterOp op = RasterOp::kCopy, const BitmapView* mask = nullptr);
  // The platform's stretch of a device-independent bitmap: `source` counts rows from the bottom of a
  // bitmap stored bottom-up, and the bitmap's colour table gives the colours of 1, 4 and 8 bits.
  void StretchDib(const QzRect& destination, const QzRect& source, const QzBitmapInfo& info, const void* bits,
                  RasterOp op = RasterOp::kCopy);
  // A view of this context's own pixels, to be used as a source.
  BitmapView AsBitmap() const;
  // Copies the bitmap onto the parallelogram whose corners are the images of its upper left, upper
  // right and lower left corners. With a mask, only pixels whose mask bit is 1 are copied.
  void ParallelogramBitmap(const std::array<QzPoint, 3>& corners, const BitmapView& source,
                           const QzRect& sourceRect, const BitmapView* mask = nullptr);

  // Text at the reference point, aligned as the text-align flags say, in the text colour on the
  // background when it is opaque.
  void TextOut(QzPoint point, std::u32string_view text);
  // The glyph shapes alone, painted with `brush`.
  void FillTextGlyphs(QzPoint point, std::u32string_view text, const Brush& brush);
  TextExtent GetTextExtent(std::u32string_view text) const;
  TextMetrics GetTextMetrics() const;

  // What the mapping makes of the state's pen, brush and font.
  DevicePen DeviceOutlinePen() const;
  Paint DevicePaint(const Brush& brush) const;
  FontSpec DeviceFont() const;

 private:
  void ApplyClip();
  std::vector<DevicePoint> ToDevice(std::span<const QzPoint> points) const;
  void DrawBox(const QzRect& rect, const BoxShape& shape, const Sweep& sweep, bool filled);
  Sweep MakeSweep(Sweep::Kind kind, QzPoint start, QzPoint end) const;
  void PaintText(QzPoint point, std::u32string_view text, const Paint& glyphs, bool background);

  Painter painter_;
  DcState state_;
  std::vector<DcState> saved_;
};

}  // namespace qz
