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
/// draws nothing. Filled polygons, pies and rings are painted as a device context paints them; each pixel
/// that they cover gets what converting the 32-bit colour into the image's type gives, and nothing else
/// of the image changes.
QZ_API int32_t DrawFlatShape(Image* image, int32_t shape, const int32_t* values, int32_t count, uint32_t mode,
                             uint32_t color);

/// Copies `source` into `destination` (unless they are one image), then writes `text` into it: lines apart at
/// line feeds, each read as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise. The font is made from
/// `faceName`, `size` (the cell height in pixels; negative: the em height; 0: 16) and `style` (1 bold, 2
/// italic, 4 underline, 32 strike-out) for `fontKind` 0; kinds 1 to 3 are the stock fonts, others the default
/// one. `angle` is in degrees counterclockwise, truncated to whole degrees. The anchor (`x`, `y`) is at the
/// left, centre or right (`horizontalAlignment` 0 to 2) and the bottom, top or baseline (`verticalAlignment`
/// 0 to 2) of the first line, other values counting as left and top; with `keepInside` it is moved so that
/// the text stays inside the image. Colour words have blue in the low byte, and a fourth byte other than 0
/// makes the colour transparent; a U8 image takes only their low bytes. `mode` 0 paints the background, 1
/// leaves it, 2 inverts the pixels under the glyphs (twice gives the image back), others go by the colour
/// words. A transparent text colour over an opaque background fills the glyph shapes with the background
/// colour. Only the pixels that the glyphs or their background paint change, and they get a fourth byte of 0;
/// the last column and row of the image are never drawn in. `width` receives the width of the widest line, or
/// 0 when nothing is drawn; `fontFound`, when not null, 1 if the family asked for was found. Both images are
/// U8 or both RGB32: another source type is QZ_ERROR_INVALID_IMAGE_TYPE, a destination of another type than
/// the source QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE; without a usable font the status is
/// QZ_ERROR_FONT_FILE_NOT_FOUND.
QZ_API int32_t KPDrawText(const Image* source, Image* destination, const char* text, uint32_t fontKind,
                          const char* faceName, int32_t size, uint32_t style, uint32_t horizontalAlignment,
                          uint32_t verticalAlignment, uint32_t textColor, uint32_t backgroundColor,
                          uint32_t mode, int32_t x, int32_t y, uint32_t* width, uint32_t* fontFound,
                          double angle, int32_t keepInside);

QZ_END_C
