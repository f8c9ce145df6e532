// Regions into 8-bit masks.
#include <algorithm>
#include <climits>

#include "core/guard.h"
#include "core/image/fill.h"
#include "core/image/pixel_view.h"
#include "qzocore/image.h"
#include "qzocore/image_pixels.h"
#include "roi/contour.h"
#include "roi/geometry.h"
#include "roi/mask_canvas.h"

namespace qz {
namespace {

// A region that reaches past a mask of a given size is painted as into a mask of its own rectangle with
// this border, of which only the pixels inside the given mask are kept.
constexpr int32_t kBeyondBorder = 5;

// Expects `canvas` to hold the background already, because most of the painters store only the
// shape's own pixels. Contours with one of the shape codes in the first test are passed over
// without an error, so the others of the region still get painted.
void PaintContour(const MaskCanvas& canvas, ROIContour& contour, uint8_t value) {
  const uint32_t shape = contour.shapeType;
  if (shape == 0 || shape == 8 || shape == 9 || shape > QZ_ROI_ROTATED_RECTANGLE) return;
  if (IsPolygon(shape) || IsPolyline(shape)) {
    // The painters take count / 2 points: an odd last value is no point and is ignored.
    const size_t count = ValuesOf(contour).size();
    // No values at all paint nothing, while a single value, which cannot make a point, is an
    // error.
    if (count == 0) return;
    if (count < 2) throw QZ_ERROR_INVALID_ROI;
  } else if (!HasValidShape(contour)) {
    throw QZ_ERROR_INVALID_ROI;
  }
  const int32_t* v = contour.values;
  const auto point = [&](uint32_t i) { return canvas.Local(v[2 * i], v[2 * i + 1]); };
  switch (shape) {
    case QZ_ROI_POINT: {
      const QzPoint p = point(0);
      // A point in the border is accepted but stores nothing, since `Set` keeps only pixels inside
      // the mask; one beyond the border fails the whole call.
      if (!canvas.InsideBorder(p.x, p.y)) throw QZ_ERROR_INVALID_COORDINATE;
      canvas.Set(p.x, p.y, value);
      break;
    }
    case QZ_ROI_LINE:
      DrawLineInMask(canvas, point(0), point(1), value);
      break;
    case QZ_ROI_RECTANGLE: {
      const QzPoint a = point(0), b = point(1);
      // Tested on the region values in 64 bits, because `Local` saturates and could change the
      // difference. Right and bottom are exclusive: with zero offsets, values 2, 3, 5, 4 paint
      // columns 2 to 4 of row 3.
      if (int64_t{v[2]} - v[0] < 1 || int64_t{v[3]} - v[1] < 1) throw QZ_ERROR_INVALID_ROI;
      for (int64_t y = std::max<int64_t>(a.y, canvas.store.top);
           y < std::min<int64_t>(b.y, canvas.store.bottom); ++y) {
        canvas.Run(a.x, int64_t{b.x} - 1, y, value);
      }
      break;
    }
    case QZ_ROI_OVAL:
      FillOvalInMask(canvas, contour, value);
      break;
    case QZ_ROI_POLYGON:
    case QZ_ROI_CLOSED_FREEHAND:
      FillPolygonInMask(canvas, contour, value);
      break;
    case QZ_ROI_ANNULUS:
      FillAnnulusInMask(canvas, contour, value);
      break;
    case QZ_ROI_BROKEN_LINE:
    case QZ_ROI_FREEHAND_LINE:
      // Seven values give three points and two segments. Writing `i + 1 <` rather than subtracting
      // from the unsigned count keeps zero points from wrapping round; a lone point draws nothing.
      for (uint32_t i = 0; i + 1 < contour.valueCount / 2; ++i)
        DrawLineInMask(canvas, point(i), point(i + 1), value);
      break;
    case QZ_ROI_ROTATED_RECTANGLE:
      FillRotatedRectInMask(canvas, v, contour.valueCount, value, -1);
      break;
  }
}

// Paints shape and surroundings together, so the mask needs no fill beforehand. A plain rectangle
// goes through the same painter as a rotated one whose fifth value is 0.
void PaintSpecialCase(Image& mask, const ROIContour& contour, uint8_t inside, uint8_t outside) {
  const MaskCanvas canvas(mask);
  if (contour.shapeType == QZ_ROI_ROTATED_RECTANGLE) {
    FillRotatedRectInMask(canvas, contour.values, contour.values ? contour.valueCount : 0, inside, outside);
    return;
  }
  if (contour.shapeType != QZ_ROI_RECTANGLE) throw QZ_ERROR_ROI_NOT_SINGLE_RECTANGLE;
  RequireValidShape(contour);
  const int32_t* v = contour.values;
  if (v[0] >= v[2] || v[1] >= v[3]) throw QZ_ERROR_INVALID_ROI;
  const int32_t rotated[5] = {v[0], v[1], v[2], v[3], 0};
  FillRotatedRectInMask(canvas, rotated, 5, inside, outside);
}

// Rows without a border or padding between them take one fill, which the C library does fastest.
void FillMask(Image& mask, uint8_t value) {
  const PixelView<uint8_t> pixels = PixelsOf<uint8_t>(mask);
  if (pixels.stride() == pixels.width()) {
    // The product is taken in 64 bits: 50000 by 50000 pixels would overflow 32.
    std::fill_n(pixels.address(0, 0), int64_t{pixels.width()} * pixels.height(), value);
  } else {
    FillRows(pixels, value);
  }
}

void PaintMask(Image& mask, int32_t width, int32_t height, const ROI& roi, uint8_t inside, uint8_t outside,
               uint32_t* extendsBeyond) {
  if (mask.pixelType != QZ_IMAGE_U8) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  // One size of -1 is enough to drop both: the mask then takes the region's rectangle. A region
  // from (10, 5) to (30, 15) gives 20 by 10 pixels at offset (10, 5).
  const bool bounded = width == -1 || height == -1;
  int32_t offsetX = 0, offsetY = 0;
  uint32_t beyond = 0;
  if (bounded) {
    width = SaturatingCast<int32_t>(std::max<int64_t>(int64_t{roi.right} - roi.left, 0));
    height = SaturatingCast<int32_t>(std::max<int64_t>(int64_t{roi.bottom} - roi.top, 0));
    offsetX = roi.left, offsetY = roi.top;
  } else {
    beyond =
        roi.contourCount > 0 && (roi.right > width || roi.bottom > height || roi.left < 0 || roi.top < 0);
  }
  // Stored before the resize and the painting, so the caller has it even when those fail.
  StoreIfWanted(extendsBeyond, beyond);
  ThrowIfFailed(ResizeImage(&mask, width, height));
  // The offsets must be set before a `MaskCanvas` is built, which copies them.
  mask.offsetX = offsetX;
  mask.offsetY = offsetY;

  try {
    // Comes before the size check, so an empty region with a given size of zero is not rejected.
    if (!bounded && roi.contourCount == 0) {
      FillMask(mask, inside);
      return;
    }
    if (mask.width == 0 || mask.height == 0) throw QZ_ERROR_INVALID_ROI;
    const ROIContour* only = roi.firstContour;
    if (roi.contourCount == 1 && only &&
        (only->shapeType == QZ_ROI_RECTANGLE || only->shapeType == QZ_ROI_ROTATED_RECTANGLE)) {
      PaintSpecialCase(mask, *only, inside, outside);
      return;
    }
    // List order matters from here on: an excluded contour writes 0 over what earlier ones
    // painted, and a later included one can paint there again.
    FillMask(mask, outside);
    MaskCanvas canvas(mask);
    // For a region spanning columns -10 to 120 and a mask 100 wide, columns 0 to 99 are stored and
    // points from -15 to 124 are accepted.
    if (beyond) canvas.PaintAsInto({roi.left, roi.top, roi.right, roi.bottom}, kBeyondBorder);
    for (ROIContour* contour = roi.firstContour; contour; contour = contour->next) {
      PaintContour(canvas, *contour, contour->contourType == QZ_CONTOUR_EXCLUDED ? 0 : inside);
    }
  } catch (...) {
    // A contour that fails midway leaves no half-painted mask behind.
    Clear(mask);
    throw;
  }
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t ROIToMaskImpl2(Image* mask, int32_t width, int32_t height, const ROI* roi, uint8_t inside,
                       uint8_t outside, uint32_t* extendsBeyond) {
  return Guarded(
      [&] { PaintMask(Required(mask), width, height, Required(roi), inside, outside, extendsBeyond); });
}

int32_t ROIToMaskImpl(Image* mask, int32_t width, int32_t height, const ROI* roi, uint8_t inside,
                      uint32_t* extendsBeyond) {
  return ROIToMaskImpl2(mask, width, height, roi, inside, 0, extendsBeyond);
}

// Paints into the mask at its present size and offsets; unlike the functions above it neither
// resizes it nor clears it on failure.
int32_t DrawSpecialCaseROIContour(Image* mask, const ROIContour* contour, uint8_t inside, uint8_t outside) {
  return Guarded([&] {
    Image& image = Required(mask);
    if (image.pixelType != QZ_IMAGE_U8) throw QZ_ERROR_INVALID_IMAGE_TYPE;
    PaintSpecialCase(image, Required(contour), inside, outside);
  });
}
