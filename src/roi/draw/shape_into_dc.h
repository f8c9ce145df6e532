// The shapes of the drawing calls painted with a device context's pens and brushes, and an image's
// display form in a context of its own, whose painted pixels are written back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/device_context.h"
#include "qzocore/drawing.h"
#include "qzocore/image.h"

namespace qz {

// The values that each shape code needs.
constexpr int32_t NeededShapeValues(int32_t shape) {
  switch (shape) {
    case QZ_SHAPE_CROSS:
    case QZ_SHAPE_POINT:
    case QZ_SHAPE_POLYGON:
    case QZ_SHAPE_POLYLINE:
      return 2;
    case QZ_SHAPE_ARC:
    case QZ_SHAPE_ANNULUS:
      return 6;
    case QZ_SHAPE_ROTATED_RECTANGLE:
      return 5;
    default:
      return 4;
  }
}

// Draws one shape in the colour word (blue in the low byte) with a pen of `penWidth` logical units.
// Outline modes stroke, fill modes fill, and the blend mode mixes a rectangle 60 % colour into what lies
// beneath, keeping the fourth byte. A coordinate of 0x7FFFFFFF ends a polygon or polyline there and makes
// any other shape draw nothing; so do too few values. The context's pen and brush are left as they were.
void DrawShapeIntoDC(DeviceContext& context, int32_t shape, std::span<const int32_t> values, uint32_t mode,
                     uint32_t colorWord, int32_t penWidth);

// The display form of an image in a 32-bit context of the image's size, with every pixel painted from now
// on recorded.
class DibSection {
 public:
  explicit DibSection(const Image& image);
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  DeviceContext& context() { return context_; }

  // Writes each painted pixel into the image, of the same size, by the conversion rule from a 32-bit
  // colour with fourth byte 0. No other pixel and nothing else of the image changes.
  void WriteBack(Image& image) const;

 private:
  std::vector<uint32_t> pixels_;
  Surface surface_;
  DeviceContext context_;
};

}  // namespace qz
