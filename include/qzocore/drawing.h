/// Shapes drawn straight into the pixels of an image.
///
/// Coordinates are pixels, angles thousandths of a degree counterclockwise on the screen. Right and bottom
/// edges of rectangles and ovals lie outside them. Nothing is drawn into the border.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"

QZ_BEGIN_C

/// How the pixel kernels treat a pixel: 0 outline, written; 1 filled, written; 2 filled, blended with
/// the value on RGB32 and inverted elsewhere (ovals draw nothing); 3 outline, inverted; 4 filled,
/// inverted. Lines and spans write in modes 0 and 1 and invert in every other.
///
/// The draw value is the grey level for grey types; for RGB32 and HSL32 it is truncated to a colour word
/// with red in the low byte. Integer types keep its low bits.

/// The shape codes of `DrawFlatShape`, with the values each takes.
typedef enum OverlayShapeCode QZ_BASE_INT32 {
  QZ_SHAPE_CROSS = -3,             ///< x, y: a plus of 3 by 3 pixels
  QZ_SHAPE_ARC = -2,               ///< left, top, right, bottom, start angle, end angle
  QZ_SHAPE_LINE = 0,               ///< x1, y1, x2, y2, both ends drawn
  QZ_SHAPE_RECTANGLE = 1,          ///< left, top, right, bottom
  QZ_SHAPE_OVAL = 2,               ///< its bounding rectangle
  QZ_SHAPE_POINT = 3,              ///< x, y
  QZ_SHAPE_POLYGON = 4,            ///< points, closed by a segment from the first to the last
  QZ_SHAPE_POLYLINE = 5,           ///< points
  QZ_SHAPE_ANNULUS = 6,            ///< centre x, centre y, inner radius, outer radius, start, end angle
  QZ_SHAPE_ROTATED_RECTANGLE = 7,  ///< left, top, right, bottom, angle
} OverlayShapeCode;

/// The draw mode of an overlay shape mode: 0 -> 0, 1 -> 1, 2 -> 3, 3 -> 4, others -> 0.
QZ_API uint32_t ConvertDrawShapeModeToDrawMode(uint32_t shapeMode);

/// Copies `source` into `destination` (unless they are one image), then draws a line (`shape` 0), a
/// rectangle (1) or an oval (2) of the first four `values`. Both images must be U8, I16, SGL, RGB32, HSL32
/// or U16 of one type, else QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE. Another shape, or fewer than four values,
/// draws nothing and returns QZ_OK.
QZ_API int32_t Draw(const Image* source, Image* destination, int32_t shape, const Array1D_struct* values,
                    uint32_t mode, float drawValue);

/// Draws one shape with `mode` and `color`, a colour word in RGB32 pixel order. Arcs write every pixel of
/// their outline, in modes 0 and 3 alike: RGB32 pixels get the colour word as it is. An unknown code is
/// QZ_ERROR_UNSUPPORTED_SHAPE_MODE; fewer values than the shape takes is QZ_ERROR_INSUFFICIENT_POINTS and
/// draws nothing. Filled polygons, arcs and rings are not yet drawn here: QZ_ERROR_UNSUPPORTED_SHAPE_MODE.
QZ_API int32_t DrawFlatShape(Image* image, int32_t shape, const int32_t* values, int32_t count, uint32_t mode,
                             uint32_t color);

QZ_END_C
