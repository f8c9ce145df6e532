// The shape item: lines, rectangles, ovals, arcs, polygons, polylines, annuli, rotated rectangles, points
// and crosses, held as the f64 values of a drawing call's shape code.
#pragma once

#include <span>
#include <vector>

#include "core/byte_reader.h"
#include "qzocore/regions.h"
#include "roi/overlay/overlay_item.h"

namespace qz {

struct ShapeStyle {
  uint32_t mode = 0;     // a draw mode, 0..4
  uint32_t color = 0;    // a colour word, blue in the low byte
  int32_t penWidth = 1;  // 1 burns with the pixel kernels; other widths draw through a device context
  // Set: the coordinates are zoomed and drawn 1:1, so the pen keeps its width on screen.
  bool scaledCoordinates = false;
};

class OverlayShapeItem final : public OverlayItem {
 public:
  // Empty, for loading.
  OverlayShapeItem() = default;
  // A draw mode above 4 is QZ_ERROR_UNSUPPORTED_DRAW_MODE; fewer values than the shape needs is
  // QZ_ERROR_INSUFFICIENT_POINTS. The corners of an arc, rectangle, oval or rotated rectangle are put in
  // order (left before right, top before bottom) in the item's copy.
  OverlayShapeItem(int32_t shape, std::span<const double> values, const ShapeStyle& style);
  OverlayShapeItem(int32_t shape, std::span<const int32_t> values, const ShapeStyle& style);
  // From points {x, y}. Shapes given by a box (arcs, rectangles, ovals, rotated rectangles) are
  // QZ_ERROR_UNSUPPORTED_FUNCTION.
  static std::unique_ptr<OverlayShapeItem> FromPoints(int32_t shape, std::span<const QzPointF64> points,
                                                      const ShapeStyle& style);

  void DrawToDC(DeviceContext& context, const OverlayView& view) const override;
  void DrawToImage() const override;
  std::unique_ptr<OverlayItem> Clone() const override;
  void Serialize(Oculon::PropertyExchange& exchange) override;
  OverlayItemKind GetKind() const override { return OverlayItemKind::kShape; }
  bool IsColored() const override;
  // Rotated rectangles become polygons, and an annulus becomes its two arcs and end lines: the arcs and
  // the line at the end angle are put in front of the item, which becomes the line at the start angle.
  void Transform(double sx, double sy, std::vector<std::unique_ptr<OverlayItem>>& items,
                 size_t& position) override;
  void Translate(QzPoint shift) override;
  // Shapes that a turn cannot keep become polygons: rotated rectangles, and rectangles and ovals that
  // are not turned by a quarter (a square oval stays an oval).
  void Rotate(float angle, int32_t width, int32_t height) override;
  void Mirror(uint32_t code, int32_t width, int32_t height) override;

  int32_t shape() const { return shape_; }
  std::span<const double> values() const { return values_; }
  const ShapeStyle& style() const { return style_; }

 private:
  int32_t shape_ = 0;
  std::vector<double> values_;
  ShapeStyle style_;
};

// A shape item of the ungrouped legacy form: u32 shape, u32 count, count x i32 values, u32 mode, u32
// colour word. Short or inconsistent data is QZ_ERROR_DATA_CORRUPTED.
std::unique_ptr<OverlayShapeItem> LoadLegacyShapeItem(ByteReader& reader);

}  // namespace qz
