/*
 * Builds shape and bitmap items from points, contours and pixels, keeps them in named groups, and
 * removes, copies or scales those groups. Items enter a group in two ways: OverlaySet::Add appends
 * by group name, while Insert puts one at a position in a group already looked up, as
 * GroupForInsert does. Both make the set's owner the item's target. Errors are thrown as status
 * codes; a loop that has to go on after one catches it with StatusOf, remembers the first and
 * throws it at the end.
 */
#include "roi/overlay/overlay_operations.h"

#include <algorithm>
#include <cmath>

#include "core/array.h"
#include "core/guard.h"
#include "qzocore/drawing.h"
#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/shape_item.h"

namespace qz {
namespace {

constexpr size_t kMostGroupItems = 0x7FFFFFFF;

ShapeStyle Style(uint32_t mode, uint32_t color, uint32_t penWidth = 1, bool scaledCoordinates = false) {
  return {mode, color, static_cast<int32_t>(penWidth), scaledCoordinates};
}

// A position past the end appends: 9 in a group of 3 items becomes 3. Room is not checked here, so
// RequireRoom has to come before.
void Insert(OverlaySet overlays, OverlayGroup& group, size_t position, std::unique_ptr<OverlayItem> item) {
  item->target = overlays.owner;
  group.items.insert(group.items.begin() + static_cast<ptrdiff_t>(std::min(position, group.items.size())),
                     std::move(item));
}

// Called before an item is built, so that a full group, one of 2147483647 items, stays as it was.
void RequireRoom(const OverlayGroup& group) {
  if (group.items.size() >= kMostGroupItems) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
}

// Arc angles are kept in whole thousandths of a degree, rounded up from half.
double Thousandths(double degrees) { return std::trunc(degrees * 1000 + 0.5); }

// The overlay shape of a contour shape; 0 with `shown` false for shapes that overlays do not show.
bool OverlayShapeOf(uint32_t contourShape, int32_t& shape) {
  // Point contours are not listed and fall to the default, so AddROIItems has to take them out
  // before it comes here. `shape` is not written when the result is false.
  switch (contourShape) {
    case QZ_ROI_LINE:
      shape = QZ_SHAPE_LINE;
      return true;
    case QZ_ROI_RECTANGLE:
      shape = QZ_SHAPE_RECTANGLE;
      return true;
    case QZ_ROI_OVAL:
      shape = QZ_SHAPE_OVAL;
      return true;
    case QZ_ROI_POLYGON:
    case QZ_ROI_CLOSED_FREEHAND:
      shape = QZ_SHAPE_POLYGON;
      return true;
    case QZ_ROI_ANNULUS:
      shape = QZ_SHAPE_ANNULUS;
      return true;
    case QZ_ROI_BROKEN_LINE:
    case QZ_ROI_FREEHAND_LINE:
      shape = QZ_SHAPE_POLYLINE;
      return true;
    case QZ_ROI_ROTATED_RECTANGLE:
      shape = QZ_SHAPE_ROTATED_RECTANGLE;
      return true;
    default:
      return false;
  }
}

std::span<const QzPoint> ContourPoints(const ROIContour& contour) {
  if (!contour.values) return {};
  // Two int32 values are read as one point, and an odd last value is dropped: 5 values give 2
  // points. The span refers to the contour's own memory and must not outlive it.
  return {reinterpret_cast<const QzPoint*>(contour.values), contour.valueCount / 2};
}

// The pixels of a symbol bitmap, row after row.
struct Pixels {
  std::span<const uint32_t> values;
  ArrayExtent extent;
};

Pixels PixelsOf(const Array2D_struct& bitmap) {
  const ArrayExtent extent = ArraySize(bitmap);
  if (extent.rows == 0 || extent.columns == 0) return {{}, extent};
  // Widened before the multiplication: 70000 x 70000 is 4.9 billion pixels, more than 32 bits
  // hold. The span points into the bitmap and copies nothing.
  return {{static_cast<const uint32_t*>(ArrayData(bitmap)), uint64_t{extent.rows} * extent.columns}, extent};
}

}  // namespace

void OverlaySet::Add(GroupName name, std::unique_ptr<OverlayItem> item,
                     const OverlayGroupProperties& properties) {
  item->target = owner;
  AddItemToGroup(groups, name, std::move(item), properties);
}

// Groups without items add nothing, so 0 does not mean that there are no groups. The scaling and
// copying exports dispose of the overlay info on 0.
size_t OverlaySet::CountItems() const {
  size_t count = 0;
  for (const OverlayGroup& group : groups) count += group.items.size();
  return count;
}

GroupName GroupNameIn(Array1D_struct* const* slot) {
  // The slot itself must not be null, though the array in it may be; GroupNamesIn accepts a null
  // slot as well.
  const Array1D_struct* name = Required(slot);
  const uint32_t length = name ? ArraySize(*name) : 0;
  if (length == 0) return {};
  return {static_cast<const uint8_t*>(ArrayData(*name)), length};
}

std::vector<GroupName> GroupNamesIn(Array1D_struct* const* slot) {
  return GroupNamesOf(slot ? *slot : nullptr);
}

OverlayGroup& GroupForInsert(OverlaySet overlays, GroupName name) {
  if (OverlayGroup* group = FindGroup(overlays.groups, name)) return *group;
  return AppendGroup(overlays.groups, name, {});
}

void InsertLineItem(OverlaySet overlays, OverlayGroup& group, size_t position, const QzPoint* start,
                    const QzPoint* end, const uint32_t* color, uint32_t penWidth, bool scaledCoordinates) {
  RequireRoom(group);
  const uint32_t lineColor = Required(color);
  const QzPoint from = Required(start), to = Required(end);
  const double values[] = {double(from.x), double(from.y), double(to.x), double(to.y)};
  Insert(overlays, group, position,
         std::make_unique<OverlayShapeItem>(QZ_SHAPE_LINE, std::span(values),
                                            Style(0, lineColor, penWidth, scaledCoordinates)));
}

void InsertArcItem(OverlaySet overlays, OverlayGroup& group, size_t position, const QzRect& rect,
                   double startAngle, double endAngle, uint32_t mode, uint32_t color) {
  RequireRoom(group);
  // As doubles, the corners go to the constructor that puts them in order: left 30 and right 10
  // are kept as 10 and 30. A start angle of 12.3456 degrees is kept as 12346.
  const double values[] = {double(rect.left),   double(rect.top),        double(rect.right),
                           double(rect.bottom), Thousandths(startAngle), Thousandths(endAngle)};
  Insert(overlays, group, position,
         std::make_unique<OverlayShapeItem>(QZ_SHAPE_ARC, std::span(values), Style(mode, color)));
}

void InsertArcItemFromPoints(OverlaySet overlays, OverlayGroup& group, size_t position,
                             const QzPointF64* corner1, const QzPointF64* corner2, double startAngle,
                             double endAngle, uint32_t mode, uint32_t color, uint32_t penWidth,
                             bool scaledCoordinates) {
  RequireRoom(group);
  const QzPointF64 first = Required(corner1), second = Required(corner2);
  const double values[] = {
      first.x, first.y, second.x, second.y, Thousandths(startAngle), Thousandths(endAngle)};
  Insert(overlays, group, position,
         std::make_unique<OverlayShapeItem>(QZ_SHAPE_ARC, std::span(values),
                                            Style(mode, color, penWidth, scaledCoordinates)));
}

void AddPointSymbols(OverlaySet overlays, std::span<const QzPoint> points, std::span<const uint32_t> colors,
                     uint32_t symbol, const Array2D_struct* bitmap, GroupName name, uint32_t defaultColor) {
  // Declared outside the loop so that the last colour carries over: with two colours for four
  // points, the third and fourth take the second colour.
  uint32_t color = defaultColor;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i < colors.size()) color = colors[i];
    const QzPoint point = points[i];
    const int32_t values[] = {point.x, point.y};
    // Looked at inside the loop, so an unknown symbol or a null bitmap raises no error when there
    // are no points.
    switch (symbol) {
      case QZ_POINT_SYMBOL_POINT:
        overlays.Add(name,
                     std::make_unique<OverlayShapeItem>(QZ_SHAPE_POINT, std::span(values), Style(0, color)));
        break;
      case QZ_POINT_SYMBOL_CROSS:
        overlays.Add(name,
                     std::make_unique<OverlayShapeItem>(QZ_SHAPE_CROSS, std::span(values), Style(0, color)));
        break;
      case QZ_POINT_SYMBOL_BITMAP: {
        // Each point gets its own recoloured copy: the caller's bitmap stays as it was, and a colour of
        // 0 does not wipe the symbol for the points after it.
        const Pixels symbolPixels = PixelsOf(Required(bitmap));
        std::vector<uint32_t> recoloured(symbolPixels.values.begin(), symbolPixels.values.end());
        for (uint32_t& pixel : recoloured) {
          if (pixel != 0) pixel = color;
        }
        const ArrayExtent extent = symbolPixels.extent;
        // Centred by half the size, which can leave a fraction: around x 10, 4 columns begin at 8
        // and 5 columns at 7.5.
        overlays.Add(name, std::make_unique<OverlayBitmapItem>(point.x - extent.columns * 0.5,
                                                               point.y - extent.rows * 0.5, recoloured,
                                                               extent.rows, extent.columns));
        break;
      }
      default:
        throw QZ_ERROR_INVALID_POINT_SYMBOL;
    }
  }
}

void AddROIContourItem(OverlaySet overlays, const ROIContour* contour, GroupName name) {
  int32_t shape = 0;
  if (!contour || !OverlayShapeOf(contour->shapeType, shape)) return;
  // Null values give an empty span whatever `valueCount` says, and the item's constructor then
  // throws QZ_ERROR_INSUFFICIENT_POINTS. As int32, the values take the constructor that leaves
  // corners in the order given.
  const std::span<const int32_t> values(contour->values, contour->values ? contour->valueCount : 0);
  overlays.Add(name, std::make_unique<OverlayShapeItem>(shape, values, Style(0, contour->color)));
}

void AddROIItems(OverlaySet overlays, const ROI& roi, uint32_t symbol, const Array2D_struct* bitmap,
                 bool bitmapAsItStands, GroupName name) {
  Pixels shown{};
  // An empty `shown` is what sends point contours to AddPointSymbols below. This runs outside
  // StatusOf, so a failure here ends the call before a contour is tried.
  if (bitmap && bitmapAsItStands) shown = PixelsOf(*bitmap);
  int32_t firstFailure = QZ_OK;
  for (const ROIContour* contour = roi.firstContour; contour; contour = contour->next) {
    // Caught per contour: a failure loses the rest of that contour's points, while those already
    // added stay.
    const int32_t status = StatusOf([&] {
      if (contour->shapeType != QZ_ROI_POINT) return AddROIContourItem(overlays, contour, name);
      if (shown.values.empty()) {
        const uint32_t color = contour->color;
        return AddPointSymbols(overlays, ContourPoints(*contour), std::span(&color, 1), symbol, bitmap, name,
                               color);
      }
      // The bitmap as it stands, its middle pixel on the point.
      for (const QzPoint point : ContourPoints(*contour)) {
        // Whole pixels, unlike the recoloured symbol: around x 10, 5 columns begin at 8 and 4
        // columns at 9, since 3 / 2 gives 1. In 64 bits a point near INT32_MIN does not overflow.
        const int64_t x = int64_t{point.x} - (int64_t{shown.extent.columns} - 1) / 2;
        const int64_t y = int64_t{point.y} - (int64_t{shown.extent.rows} - 1) / 2;
        overlays.Add(name, std::make_unique<OverlayBitmapItem>(double(x), double(y), shown.values,
                                                               shown.extent.rows, shown.extent.columns));
      }
    });
    // Later contours are still shown, but the first failure is what the caller hears of.
    if (firstFailure == QZ_OK) firstFailure = status;
  }
  ThrowIfFailed(firstFailure);
}

void RemoveGroups(OverlayGroups& groups, std::span<const GroupName> names) {
  if (names.empty()) {
    groups.clear();
    return;
  }
  for (const GroupName name : names) {
    // Searched afresh for each name, since the erase below makes the iterator unusable. Nothing is
    // put back on failure: with a present name before a missing one, the first group is already
    // gone when the error is thrown. A name listed twice needs two groups of that name.
    const auto found = std::ranges::find_if(
        groups, [&](const OverlayGroup& group) { return std::ranges::equal(group.name, name); });
    if (found == groups.end()) throw QZ_ERROR_OVERLAY_GROUP_NOT_FOUND;
    groups.erase(found);
  }
}

void CopyGroupInto(OverlaySet destination, const OverlayGroup& group) {
  // By index: a copy into the set that holds the group adds to the group that it reads.
  const size_t count = group.items.size();
  // The properties matter only when the destination has no group of that name yet; an existing
  // group keeps its own.
  for (size_t i = 0; i < count; ++i) destination.Add(group.name, group.items[i]->Clone(), group.properties);
}

void CopyNamedGroupsInto(OverlaySet destination, OverlayGroups& source, std::span<const GroupName> names) {
  if (names.empty()) {
    for (const OverlayGroup& group : source) CopyGroupInto(destination, group);
    return;
  }
  // After a failed copy the remaining names are still looked up, and a missing one is what is reported.
  int32_t copyFailure = QZ_OK;
  for (const GroupName name : names) {
    const OverlayGroup* group = FindGroup(source, name);
    if (!group) throw QZ_ERROR_OVERLAY_GROUP_NOT_FOUND;
    if (copyFailure == QZ_OK) copyFailure = StatusOf([&] { CopyGroupInto(destination, *group); });
  }
  ThrowIfFailed(copyFailure);
}

void ScaleAll(OverlayGroups& groups, double sx, double sy) {
  // Groups to be dropped go first, so they are gone even if scaling an item fails later.
  std::erase_if(groups, [](const OverlayGroup& group) {
    return group.properties.scale == static_cast<uint32_t>(OverlayTransformBehavior::kDrop);
  });
  int32_t firstFailure = QZ_OK;
  for (OverlayGroup& group : groups) {
    if (group.properties.scale != static_cast<uint32_t>(OverlayTransformBehavior::kTransform)) continue;
    for (size_t position = 0; position < group.items.size();) {
      const size_t before = position;
      const int32_t status =
          StatusOf([&] { group.items[position]->Transform(sx, sy, group.items, position); });
      if (firstFailure == QZ_OK) firstFailure = status;
      // A failed item leaves the position where it was; the walk goes on after it.
      if (position == before) ++position;
    }
  }
  ThrowIfFailed(firstFailure);
}

}  // namespace qz
