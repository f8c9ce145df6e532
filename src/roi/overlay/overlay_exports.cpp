// The exports that put shapes, points, regions, bitmaps, metafiles and texts on an image's overlays.
#include <cstring>

#include "core/array.h"
#include "core/guard.h"
#include "qzocore/drawing.h"
#include "qzocore/overlays.h"
#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/metafile_item.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/overlay_operations.h"
#include "roi/overlay/shape_item.h"
#include "roi/overlay/text_item.h"

namespace qz {
namespace {

// Draw modes of the point-list operations: outlines (0, 3) and fills (1, 4), but no blending.
bool IsOutlineOrFill(uint32_t mode) { return mode == 0 || mode == 1 || mode == 3 || mode == 4; }

// Adds one item to the named group of the image's overlays. The overlays are made first, and the item
// after them, so that its failure leaves the overlays there.
template <class Make>
int32_t AddItem(Image* image, Array1D_struct* const* group, Make&& make) {
  // Guarded turns what is thrown inside into the returned status, so `make` can report a bad
  // argument by throwing.
  return Guarded([&] {
    const auto object = GetOrCreateImOverlayExtraInfo(Required(image));
    const GroupName name = GroupNameIn(group);
    // The item is made before Add is entered, so a refused argument puts nothing into the group.
    // The group name is read earlier still, and a failure there comes before any of the item's
    // own.
    OverlaySet{object->groups, object->owner}.Add(name, make());
  });
}

// Runs an operation on the image's overlays, made when there are none.
template <class Work>
int32_t WithOverlays(Image* image, Work&& work) {
  // For operations that may add several items or none, or that insert through a helper needing the
  // whole set. The overlays exist before `work` checks its arguments, so they stay even when it
  // throws.
  return Guarded([&] {
    const auto object = GetOrCreateImOverlayExtraInfo(Required(image));
    work(OverlaySet{object->groups, object->owner});
  });
}

// The defaults, a pen of width 1 and unscaled coordinates, serve the exports that have no such
// parameters: polygon, rectangle and oval.
ShapeStyle Style(uint32_t mode, uint32_t color, uint32_t penWidth = 1, uint8_t scaledCoordinates = 0) {
  return {mode, color, static_cast<int32_t>(penWidth), scaledCoordinates != 0};
}

// Views n points as 2n integers without copying: (1, 2), (3, 4) reads as 1, 2, 3, 4. This relies
// on QzPoint being exactly two int32_t, x first, and the view is valid only as long as the
// caller's array.
std::span<const int32_t> PointValues(const Array1D_struct* points) {
  const std::span<const QzPoint> elements = ArrayElements<const QzPoint>(Required(points));
  return {reinterpret_cast<const int32_t*>(elements.data()), elements.size() * 2};
}

// Copied out: in a host array the points lie four bytes into the block, too close for doubles.
std::vector<QzPointF64> DoublePoints(const Array1D_struct* points) {
  const uint32_t count = ArraySize(Required(points));
  std::vector<QzPointF64> copied(count);
  // An empty vector may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (count > 0) std::memcpy(copied.data(), ArrayData(*points), count * sizeof(QzPointF64));
  return copied;
}

// The shape takes its box as left, top, right, bottom, unlike the metafile item's stored order.
std::unique_ptr<OverlayItem> RectangleItem(int32_t shape, const QzRect* rect, uint32_t mode, uint32_t color) {
  const QzRect box = Required(rect);
  const int32_t values[] = {box.left, box.top, box.right, box.bottom};
  return std::make_unique<OverlayShapeItem>(shape, std::span(values), Style(mode, color));
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t OverlayLine(Image* image, const QzPoint* start, const QzPoint* end, const uint32_t* color,
                    uint32_t penWidth, Array1D_struct* const* group, uint8_t scaledCoordinates) {
  return WithOverlays(image, [&](OverlaySet overlays) {
    OverlayGroup& into = GroupForInsert(overlays, GroupNameIn(group));
    // Inserting at the current size appends: with three items in the group the line goes in at
    // index 3. The two points and the colour are passed on as pointers, unchecked here.
    InsertLineItem(overlays, into, into.items.size(), start, end, color, penWidth, scaledCoordinates != 0);
  });
}

int32_t OverlayLines(Image* image, const Array1D_struct* points, uint32_t mode, const uint32_t* color,
                     Array1D_struct* const* group, uint8_t scaledCoordinates, uint32_t penWidth) {
  return AddItem(image, group, [&] {
    const uint32_t lineColor = Required(color);
    if (!IsOutlineOrFill(mode)) throw QZ_ERROR_UNSUPPORTED_DRAW_MODE;
    // The mode picks the shape as well as the style: 1 and 4 fill, which takes a polygon, while 0
    // and 3 leave an open polyline.
    const int32_t shape = mode == 1 || mode == 4 ? QZ_SHAPE_POLYGON : QZ_SHAPE_POLYLINE;
    return std::make_unique<OverlayShapeItem>(shape, PointValues(points),
                                              Style(mode, lineColor, penWidth, scaledCoordinates));
  });
}

// Pen width and scaled coordinates come in the opposite order to OverlayLines. Both are integers,
// so a swapped call would still compile.
int32_t OverlaySubPixelLines(Image* image, const Array1D_struct* points, uint32_t mode, const uint32_t* color,
                             Array1D_struct* const* group, uint32_t penWidth, uint8_t scaledCoordinates) {
  return AddItem(image, group, [&]() -> std::unique_ptr<OverlayItem> {
    const uint32_t lineColor = Required(color);
    // Narrower than IsOutlineOrFill: the shape here is always a polyline, so the fill modes 1 and
    // 4 are refused too.
    if (mode != 0 && mode != 3) throw QZ_ERROR_UNSUPPORTED_DRAW_MODE;
    return OverlayShapeItem::FromPoints(QZ_SHAPE_POLYLINE, DoublePoints(points),
                                        Style(mode, lineColor, penWidth, scaledCoordinates));
  });
}

int32_t OverlayPolygon(Image* image, const Array1D_struct* points, uint32_t mode, const uint32_t* color,
                       Array1D_struct* const* group) {
  return AddItem(image, group, [&] {
    const uint32_t fillColor = Required(color);
    if (!IsOutlineOrFill(mode)) throw QZ_ERROR_UNSUPPORTED_DRAW_MODE;
    // Outline modes keep the polygon shape here, whereas OverlayLines makes a polyline of the same
    // points.
    return std::make_unique<OverlayShapeItem>(QZ_SHAPE_POLYGON, PointValues(points), Style(mode, fillColor));
  });
}

int32_t OverlayRect(Image* image, const QzRect* rect, uint32_t mode, const uint32_t* color,
                    Array1D_struct* const* group) {
  // The colour is checked before the rectangle, since it is read as an argument of RectangleItem.
  // The mode goes into the style as given.
  return AddItem(image, group,
                 [&] { return RectangleItem(QZ_SHAPE_RECTANGLE, rect, mode, Required(color)); });
}

int32_t OverlayOval(Image* image, const QzRect* rect, uint32_t mode, const uint32_t* color,
                    Array1D_struct* const* group) {
  return AddItem(image, group, [&] { return RectangleItem(QZ_SHAPE_OVAL, rect, mode, Required(color)); });
}

int32_t OverlayArc(Image* image, const QzRect* rect, double startAngle, double endAngle, uint32_t mode,
                   const uint32_t* color, Array1D_struct* const* group) {
  return WithOverlays(image, [&](OverlaySet overlays) {
    // Colour and rectangle are checked before the group is asked for, so a null one leaves the
    // groups untouched.
    const uint32_t arcColor = Required(color);
    const QzRect& box = Required(rect);
    OverlayGroup& into = GroupForInsert(overlays, GroupNameIn(group));
    InsertArcItem(overlays, into, into.items.size(), box, startAngle, endAngle, mode, arcColor);
  });
}

int32_t OverlayArc2(Image* image, const QzPointF64* corner1, const QzPointF64* corner2, double startAngle,
                    double endAngle, uint32_t mode, const uint32_t* color, Array1D_struct* const* group,
                    uint32_t penWidth, uint8_t scaledCoordinates) {
  return WithOverlays(image, [&](OverlaySet overlays) {
    const uint32_t arcColor = Required(color);
    OverlayGroup& into = GroupForInsert(overlays, GroupNameIn(group));
    // Unlike the box of OverlayArc, the corners are handed over as pointers, after the group has
    // been obtained.
    InsertArcItemFromPoints(overlays, into, into.items.size(), corner1, corner2, startAngle, endAngle, mode,
                            arcColor, penWidth, scaledCoordinates != 0);
  });
}

int32_t OverlayPoints(Image* image, const Array1D_struct* points, const Array1D_struct* colors,
                      uint32_t defaultColor, uint32_t symbol, const Array2D_struct* symbolBitmap,
                      Array1D_struct* const* group) {
  return WithOverlays(image, [&](OverlaySet overlays) {
    // Null `colors` is no error: it becomes an empty list, and `defaultColor` is passed along with
    // it. `points`, in contrast, must not be null.
    const std::span<const uint32_t> colorList =
        colors ? ArrayElements<const uint32_t>(*colors) : std::span<const uint32_t>();
    AddPointSymbols(overlays, ArrayElements<const QzPoint>(Required(points)), colorList, symbol, symbolBitmap,
                    GroupNameIn(group), defaultColor);
  });
}

int32_t OverlayROI(Image* image, const ROI* roi, const Array2D_struct* symbolBitmap,
                   Array1D_struct* const* group) {
  // Checked ahead of WithOverlays, so a bad symbol array returns before any overlays are made for
  // the image. The sizes themselves are not used.
  uint32_t rows = 0, columns = 0;
  if (const int32_t status = GetArray2DSize(symbolBitmap, &rows, &columns); status != QZ_OK) return status;
  return WithOverlays(image, [&](OverlaySet overlays) {
    // The flag after the bitmap is true here and false in OverlayROIWithPointSymbol, so calling
    // that export with QZ_POINT_SYMBOL_POINT is not the same call.
    AddROIItems(overlays, Required(roi), QZ_POINT_SYMBOL_POINT, symbolBitmap, true, GroupNameIn(group));
  });
}

int32_t OverlayROIWithPointSymbol(Image* image, const ROI* roi, uint32_t symbol,
                                  const Array2D_struct* symbolBitmap, Array1D_struct* const* group) {
  return WithOverlays(image, [&](OverlaySet overlays) {
    AddROIItems(overlays, Required(roi), symbol, symbolBitmap, false, GroupNameIn(group));
  });
}

int32_t OverlayBitmap(Image* image, const QzPoint* destination, const Array2D_struct* pixels,
                      Array1D_struct* const* group) {
  return WithOverlays(image, [&](OverlaySet overlays) {
    uint32_t rows = 0, columns = 0;
    ThrowIfFailed(GetArray2DSize(pixels, &rows, &columns));
    // An array of, say, 0 x 5 succeeds without adding an item, even when `destination` is null,
    // because that is checked only afterwards.
    if (rows == 0 || columns == 0) return;
    const QzPoint at = Required(destination);
    overlays.Add(GroupNameIn(group), std::make_unique<OverlayBitmapItem>(at.x, at.y, *pixels, true));
  });
}

int32_t OverlayMetafile(Image* image, const QzMetafile* metafile, const QzRect* rect,
                        Array1D_struct* const* group) {
  // The item shares ownership of the metafile found for the handle. Only the handle must be
  // non-null; a null `rect` selects the metafile's own frame.
  return AddItem(image, group,
                 [&] { return std::make_unique<OverlayMetafileItem>(NonNull(metafile), rect); });
}

int32_t OverlayText(Image* image, const char* text, uint32_t fontKind, const char* fontName,
                    uint32_t fontSize, uint32_t style, uint32_t horizontalAlignment,
                    uint32_t verticalAlignment, const uint32_t* textColor, const uint32_t* backgroundColor,
                    const QzPoint* origin, double angle, Array1D_struct* const* group) {
  return AddItem(image, group, [&] {
    TextItemFont font;
    font.kind = fontKind;
    // A null font name is allowed and becomes an empty face, as building a string_view from a null
    // pointer is undefined. The view borrows the caller's characters.
    font.face = fontName ? std::string_view(fontName) : std::string_view();
    font.size = fontSize;
    font.style = style;
    font.horizontal = horizontalAlignment;
    font.vertical = verticalAlignment;
    font.textColor = Required(textColor);
    font.backgroundColor = Required(backgroundColor);
    const QzPoint at = Required(origin);
    // The text is checked last, so a null colour or origin is reported ahead of a null text. Kind,
    // size, style and alignments reach the item as given.
    return std::make_unique<OverlayTextItem>(NonNull(text), font, at.x, at.y, angle);
  });
}
