/// Overlays: named groups of shapes, texts, bitmaps and metafiles that an image carries over its pixels
/// as one extra-information object (CLSID_ImOverlayExtraInfo). They travel with copies of the image and in
/// its files, and stay when its pixels are written unless their disposal is forced.
///
/// Every function that adds a graphic takes the image's overlays (making them on first use, which takes
/// back any pending disposal of the image's extra information) and appends one item to the group named
/// by `*group`, creating the group at the end of the list when there is none. A group name is the slot of
/// a byte string, compared byte for byte with no case folding and no terminator; a slot holding null is
/// the empty name. A name list is the slot of a string array (an array of 8-byte elements, each a byte
/// string) in either form; a list without strings, or a slot that is null or holds null, names every group.
///
/// Colours are words in RGB32 pixel order: blue in the low byte, then green, red and a fourth byte.
/// Draw modes are those of <qzocore/drawing.h>. A new group has every transform behaviour 0, so until its
/// properties are set it disappears when the image is scaled and is left out of shifted, rotated and
/// mirrored copies. Each added item draws into the image that owns the overlays.
///
/// The overlays of one image must not be changed by two threads at once; the caller holds the image's
/// lock (<qzocore/locks.h>).
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/device_context.h"
#include "qzocore/regions.h"

QZ_BEGIN_C

/// What happens to a group when its image is scaled, shifted, rotated or mirrored into a copy: 0 the
/// group is removed (scaling) or left out (copies); 1 it stays, and copies take its items unchanged; 2
/// its items are scaled in place, or copied and moved with the picture. Scaling treats other values as 1,
/// copies as 0.
typedef struct QzOverlayProperties {
  uint32_t scale;
  uint32_t shift;
  uint32_t rotation;
  uint32_t symmetry;
} QzOverlayProperties;

static_assert(sizeof(QzOverlayProperties) == 16, "four words, in this order");

/// Point symbols of `OverlayPoints` and `OverlayROIWithPointSymbol`.
typedef enum OverlayPointSymbol QZ_BASE_UINT32 {
  QZ_POINT_SYMBOL_POINT = 0,
  QZ_POINT_SYMBOL_CROSS = 1,
  QZ_POINT_SYMBOL_BITMAP = 2,  ///< the symbol bitmap in the point's colour, centred on the point
} OverlayPointSymbol;

/// A line from `start` to `end` in draw mode 0. `penWidth` 1 burns with the pixel kernels; other widths
/// draw through a device context. With `scaledCoordinates` set a zoomed display multiplies the coordinates
/// and keeps the pen's width. The group is made first, so when the line is refused (a null `color`, `start`
/// or `end`) an empty group of that name stays. A group of 2,147,483,647 items is
/// QZ_ERROR_CONTAINER_LIMIT_INT32.
QZ_API int32_t OverlayLine(Image* image, const QzPoint* start, const QzPoint* end, const uint32_t* color,
                           uint32_t penWidth, Array1D_struct* const* group, uint8_t scaledCoordinates);

/// The QzPoint elements of `points` joined: a closed polygon in draw modes 1 and 4, an open polyline in
/// modes 0 and 3. Mode 2 and modes above 4 are QZ_ERROR_UNSUPPORTED_DRAW_MODE; too few points
/// QZ_ERROR_INSUFFICIENT_POINTS.
QZ_API int32_t OverlayLines(Image* image, const Array1D_struct* points, uint32_t mode, const uint32_t* color,
                            Array1D_struct* const* group, uint8_t scaledCoordinates, uint32_t penWidth);

/// An open polyline through the QzPointF64 elements of `points`, kept exactly. Only draw modes 0 and 3;
/// others are QZ_ERROR_UNSUPPORTED_DRAW_MODE.
QZ_API int32_t OverlaySubPixelLines(Image* image, const Array1D_struct* points, uint32_t mode,
                                    const uint32_t* color, Array1D_struct* const* group, uint32_t penWidth,
                                    uint8_t scaledCoordinates);

/// A closed polygon through the QzPoint elements of `points`, pen width 1. Draw modes 0, 1, 3 and 4;
/// others are QZ_ERROR_UNSUPPORTED_DRAW_MODE.
QZ_API int32_t OverlayPolygon(Image* image, const Array1D_struct* points, uint32_t mode,
                              const uint32_t* color, Array1D_struct* const* group);

/// A rectangle, or the oval inside it, pen width 1. The corners are kept as given. A draw mode above 4 is
/// QZ_ERROR_UNSUPPORTED_DRAW_MODE.
QZ_API int32_t OverlayRect(Image* image, const QzRect* rect, uint32_t mode, const uint32_t* color,
                           Array1D_struct* const* group);
QZ_API int32_t OverlayOval(Image* image, const QzRect* rect, uint32_t mode, const uint32_t* color,
                           Array1D_struct* const* group);

/// An arc of the oval inside `rect` from `startAngle` to `endAngle`, in degrees counterclockwise, kept in
/// whole thousandths of a degree (rounded up from half), pen width 1. The corners are put in order. The
/// group is made before the arc, as in `OverlayLine`; a null `color` or `rect` makes nothing.
QZ_API int32_t OverlayArc(Image* image, const QzRect* rect, double startAngle, double endAngle, uint32_t mode,
                          const uint32_t* color, Array1D_struct* const* group);

/// As `OverlayArc`, for the oval with the corners `corner1` and `corner2`, in any order, and with a pen
/// width and the scaled-coordinates flag of `OverlayLine`. A null `color` makes nothing; a null corner
/// leaves the group empty.
QZ_API int32_t OverlayArc2(Image* image, const QzPointF64* corner1, const QzPointF64* corner2,
                           double startAngle, double endAngle, uint32_t mode, const uint32_t* color,
                           Array1D_struct* const* group, uint32_t penWidth, uint8_t scaledCoordinates);

/// One symbol at each QzPoint of `points`. Point i takes colour i of `colors` (u32 words; may be null);
/// past the end of the list a point takes the colour of the one before it, the first `defaultColor`.
/// `symbol` is an OverlayPointSymbol: for QZ_POINT_SYMBOL_BITMAP each point gets its own copy of the u32
/// `symbolBitmap` with every non-zero pixel in the point's colour (the caller's bitmap is not changed). A
/// pixel whose fourth byte is not 0 is transparent. Another symbol is QZ_ERROR_INVALID_POINT_SYMBOL. The
/// first failure ends the call; the symbols added before it stay.
QZ_API int32_t OverlayPoints(Image* image, const Array1D_struct* points, const Array1D_struct* colors,
                             uint32_t defaultColor, uint32_t symbol, const Array2D_struct* symbolBitmap,
                             Array1D_struct* const* group);

/// One item for each contour of `roi`, in its colour. A point contour shows `symbolBitmap` centred on the
/// point as it stands, or a point when the bitmap is empty; `OverlayROIWithPointSymbol` shows `symbol`
/// instead, as `OverlayPoints` does. Contours of a shape that overlays cannot show are skipped. A failing
/// contour does not stop the others; the first failure is returned.
QZ_API int32_t OverlayROI(Image* image, const ROI* roi, const Array2D_struct* symbolBitmap,
                          Array1D_struct* const* group);
QZ_API int32_t OverlayROIWithPointSymbol(Image* image, const ROI* roi, uint32_t symbol,
                                         const Array2D_struct* symbolBitmap, Array1D_struct* const* group);

/// A copy of the u32 `pixels` with its upper left corner at `destination`. A pixel whose fourth byte is
/// not 0 is transparent. An array without rows or columns adds nothing and returns QZ_OK.
QZ_API int32_t OverlayBitmap(Image* image, const QzPoint* destination, const Array2D_struct* pixels,
                             Array1D_struct* const* group);

/// A copy of `metafile` played into `rect` (left, top, right, bottom), or into its own frame when `rect` is
/// null or all 0. A pointer that is no live metafile of `QzCreateMetafile` is
/// QZ_ERROR_INVALID_METAFILE_HANDLE.
QZ_API int32_t OverlayMetafile(Image* image, const QzMetafile* metafile, const QzRect* rect,
                               Array1D_struct* const* group);

/// A text with its anchor at `origin`, turned by `angle` degrees counterclockwise. The font, style,
/// alignments and colours mean what they mean to `KPDrawText` (<qzocore/drawing.h>); `fontName` is used
/// for font kind 0 only, and null counts as the empty name. `text` and `fontName` are zero-terminated.
QZ_API int32_t OverlayText(Image* image, const char* text, uint32_t fontKind, const char* fontName,
                           uint32_t fontSize, uint32_t style, uint32_t horizontalAlignment,
                           uint32_t verticalAlignment, const uint32_t* textColor,
                           const uint32_t* backgroundColor, const QzPoint* origin, double angle,
                           Array1D_struct* const* group);

/// Stores the properties of the first group of that name. An image without overlays, or without that
/// group, is QZ_ERROR_OVERLAY_GROUP_NOT_FOUND.
QZ_API int32_t GetOverlayProperties(Image* image, Array1D_struct* const* group,
                                    QzOverlayProperties* properties);

/// Gives the listed groups (every group for an empty list) the properties, in list order. A name without a
/// group is QZ_ERROR_OVERLAY_GROUP_NOT_FOUND; the groups set before it keep their new properties.
QZ_API int32_t SetOverlayProperties(Image* image, Array1D_struct* const* names,
                                    const QzOverlayProperties* properties);

/// Removes the listed groups with their items (every group for an empty list), in list order; a name without
/// a group ends the call with QZ_ERROR_OVERLAY_GROUP_NOT_FOUND, and the groups removed before it stay
/// removed. Overlays left without any item are discarded at the image's next pixel write.
QZ_API int32_t ClearOverlays(Image* image, Array1D_struct* const* names);

/// Copies the items of the listed groups of `source` (every group for an empty list) into the groups of the
/// same names of `destination`; a group that `destination` lacks is made with the source group's
/// properties, one that it has keeps its own. A name that `source` lacks is
/// QZ_ERROR_OVERLAY_GROUP_NOT_FOUND, and no group after it is copied. One image as both, or a source
/// without overlays, does nothing.
QZ_API int32_t CopyImageOverlays(const Image* source, Image* destination, Array1D_struct* const* names);

/// As `SaveImageOverlay` (<qzocore/extra_info.h>): the version and saved form of the overlays in a block
/// that the caller frees with `FreeRPCBuffer`.
QZ_API int32_t Priv_SaveImageOverlay(Image* image, uint8_t** data, uint32_t* size);

/// Returns QZ_OK and does nothing: overlays are not loaded this way.
QZ_API int32_t Priv_LoadImageOverlay(void);

/// Scales the overlays for an image resized by `sx` and `sy`, by each group's scale behaviour: groups of
/// behaviour 0 are removed, those of 2 scaled in place (rotated rectangles become polygons, annuli their
/// two arcs and end lines). A failing item does not stop the others; the first failure is returned.
/// Overlays left without any item are discarded at the image's next pixel write. An image without
/// overlays is QZ_OK.
QZ_API int32_t ScaleImOverlays(Image* image, double sx, double sy);

/// Replaces the overlays of `destination` by those of `source`, each group by its shift, rotation or
/// symmetry behaviour: 1 copies the items unchanged, 2 moves them with the picture, any other leaves the
/// group out. Each copy draws into `destination`; rotations and mirrors turn about its centre.
/// `source` may be `destination`. The first failure ends the copy with its status (a copy of other images
/// keeps the groups made so far, a copy of one image keeps its overlays as they were), except that a
/// rotation drops an item that cannot be turned and goes on. Overlays left without any item are discarded
/// at the next pixel write of `destination`.
///
/// The shift moves the items by `offset`.
QZ_API int32_t ShiftAndDuplicateImOverlays(const Image* source, Image* destination, const QzPoint* offset);

/// The rotation first moves the items by (-`x`, -`y`) unless `noShift` is set or both are 0, then turns
/// them by `angle` degrees counterclockwise as displayed. Shapes that a turn cannot keep become polygons.
QZ_API int32_t RotateAndDuplicateImOverlays(const Image* source, Image* destination, float angle,
                                            uint32_t noShift, int32_t x, int32_t y);

/// The mirror of a width w and height h: `code` 0 flips rows (y -> h - y), 1 columns (x -> w - x), 2 both,
/// 3 transposes ((x, y) -> (y, x)), 4 transposes the other way ((x, y) -> (w - y, h - x)); other codes leave
/// the items as they are.
QZ_API int32_t SymmetryAndDuplicateImOverlays(const Image* source, Image* destination, uint32_t code);

/// Marks the image's overlays for disposal at the next write of its pixels. An image without overlays is
/// unchanged. Adding overlays takes the mark off again.
QZ_API int32_t ForceImOverlayDisposeOnImageWrite(Image* image);

/// Makes `destination` a copy of `source` with the items of the groups in `names` burned into its pixels,
/// each group in list order and its items in group order. `destination` may be `source`; it takes the
/// source's size, border, attributes and a copy of its overlays, which is marked for disposal at the next
/// write of its pixels.
///
/// The result is RGB32, or U8 when `keepGrey` is not 0, the source is U8, it has overlays, none of them
/// needs colour (shapes and texts of grey colours; bitmaps and metafiles always need it) and `palette` is
/// null or the grey identity: 256 entries, entry i of grey level i. A U8 source without overlays gives
/// RGB32. `palette`, which may be null, maps the grey levels of a U8 source to colours: with
/// `paletteFormat` 0 its entries are colour integers 0x00RRGGBB, with any other format ColorValue
/// records in RGB; the result's fourth bytes are 0. A palette with entries for a source of another type
/// is QZ_ERROR_PALETTE_NEEDS_8_BITS. A palette without entries converts the pixels as none would, but it
/// is no grey identity either, so the result is RGB32.
///
/// `names` may be null, and may hold null: every group. A name without group in the source is
/// QZ_ERROR_OVERLAY_GROUP_NOT_FOUND, after the groups named before it were drawn. Every item of a group is
/// drawn even after one fails; the first failure is returned. When converting the pixels fails, its status
/// is returned at once and a source that is also the destination is unchanged.
QZ_API int32_t MergeOverlays(const Image* source, Image* destination, const Array1D_struct* palette,
                             uint32_t paletteFormat, int32_t keepGrey, Array1D_struct* const* names);

QZ_END_C
