// The two exported ways of drawing into image pixels.
#include "core/guard.h"
#include "qzocore/drawing.h"
#include "qzocore/image.h"
#include "qzocore/image_pixels.h"
#include "roi/draw/ink.h"
#include "roi/draw/kernels.h"
#include "roi/draw/shape_into_dc.h"
#include "sbk/checked.h"

using namespace qz;

namespace {

bool IsDrawableType(ImageType type) {
  return type == QZ_IMAGE_U8 || type == QZ_IMAGE_I16 || type == QZ_IMAGE_SGL || type == QZ_IMAGE_RGB32 ||
         type == QZ_IMAGE_HSL32 || type == QZ_IMAGE_U16;
}

void DrawShape(Image& image, int32_t shape, const int32_t* v, int32_t count, uint32_t mode, uint32_t color) {
  // -1 lies inside the range of codes but is not a shape, hence its own test.
  if (shape < QZ_SHAPE_CROSS || shape > QZ_SHAPE_ROTATED_RECTANGLE || shape == -1) {
    throw QZ_ERROR_UNSUPPORTED_SHAPE_MODE;
  }
  // Tested before the pointer, so that too few values are reported as such even when `v` is null.
  if (count < NeededShapeValues(shape)) throw QZ_ERROR_INSUFFICIENT_POINTS;
  NonNull(v);
  // The line, rectangle and oval kernels take the colour as this number; the others take the
  // colour word itself.
  const float value = DrawValueOfColor(color);
  // Adds in 64 bits and saturates, so a cross at the edge of the 32-bit range does not wrap to the
  // other side.
  const auto moved = [](int32_t a, int64_t d) { return SaturatingCast<int32_t>(a + d); };
  switch (shape) {
    case QZ_SHAPE_CROSS:
      // The arms reach one pixel from the centre: (10, 20) gives the lines (9, 20) to (11, 20) and
      // (10, 19) to (10, 21).
      DrawLineIntoImage(image, moved(v[0], -1), v[1], moved(v[0], 1), v[1], mode, value);
      DrawLineIntoImage(image, v[0], moved(v[1], -1), v[0], moved(v[1], 1), mode, value);
      break;
    case QZ_SHAPE_ARC:
      DrawArcIntoImage(image, v, mode, color);
      break;
    case QZ_SHAPE_LINE:
      DrawLineIntoImage(image, v[0], v[1], v[2], v[3], mode, value);
      break;
    case QZ_SHAPE_RECTANGLE:
      DrawRectIntoImage(image, v[0], v[1], v[2], v[3], mode, value);
      break;
    case QZ_SHAPE_OVAL:
      DrawOvalIntoImage(image, v[0], v[1], v[2], v[3], mode, value);
      break;
    case QZ_SHAPE_POINT:
      // A point is a line that ends where it starts.
      DrawLineIntoImage(image, v[0], v[1], v[0], v[1], mode, value);
      break;
    case QZ_SHAPE_POLYGON:
    case QZ_SHAPE_POLYLINE:
      // The flag tells the two shapes apart: true for the polygon, false for the polyline. All
      // `count` values are passed on.
      DrawPolygonIntoImage(image, {v, static_cast<size_t>(count)}, shape == QZ_SHAPE_POLYGON, mode, color);
      break;
    case QZ_SHAPE_ANNULUS:
      DrawAnnulusIntoImage(image, v, mode, color);
      break;
    case QZ_SHAPE_ROTATED_RECTANGLE:
      DrawRotatedRectIntoImage(image, v, mode, color);
      break;
  }
}

}  // namespace

// Modes other than 1, 2 and 3, with 0 among them, draw a plain outline.
uint32_t ConvertDrawShapeModeToDrawMode(uint32_t shapeMode) {
  switch (shapeMode) {
    case 1:
      return kDrawFill;
    case 2:
      return kDrawInvertOutline;
    case 3:
      return kDrawInvertFill;
    default:
      return kDrawOutline;
  }
}

// Both images must have the same drawable type, which is settled before the destination is
// changed. The copy comes next, so the destination holds the source picture even if no shape is
// then drawn. Passing one image as both draws in place.
int32_t Draw(const Image* source, Image* destination, int32_t shape, const Array1D_struct* values,
             uint32_t mode, float drawValue) {
  return Guarded([&] {
    const Image& from = Required(source);
    Image& to = Required(destination);
    if (!IsDrawableType(to.pixelType) || from.pixelType != to.pixelType)
      throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
    if (&from != &to) {
      ThrowIfFailed(CopyImagePixels(&from, &to));
      ThrowIfFailed(CopyAttributes(&from, &to));
    }
    uint32_t count = 0;
    const void* data = nullptr;
    ThrowIfFailed(GetArray1DSize(values, &count));
    ThrowIfFailed(GetConstArray1DPtr(values, &data));
    const auto* v = static_cast<const int32_t*>(data);
    // The cast turns a negative shape into a large number, so one comparison keeps the table index
    // below within 0 to 2. An unknown shape, fewer than four values or missing data ends the call
    // without an error.
    if (static_cast<uint32_t>(shape) > 2 || count < 4 || !v) return;
    using Kernel = void (*)(Image&, int32_t, int32_t, int32_t, int32_t, uint32_t, float);
    // Indexed by `shape`: 0 is a line, 1 a rectangle, 2 an oval. This numbering is separate from
    // the codes that `DrawShape` switches on.
    constexpr Kernel kKernels[3] = {DrawLineIntoImage, DrawRectIntoImage, DrawOvalIntoImage};
    kKernels[shape](to, v[0], v[1], v[2], v[3], mode, drawValue);
  });
}

int32_t DrawFlatShape(Image* image, int32_t shape, const int32_t* values, int32_t count, uint32_t mode,
                      uint32_t color) {
  return Guarded([&] { DrawShape(Required(image), shape, values, count, mode, color); });
}
