// The region record, its list of contours and the producers of each shape.
#include <algorithm>
#include <climits>

#include "core/guard.h"
#include "core/memory.h"
#include "qzocore/regions.h"
#include "roi/contour.h"
#include "roi/geometry.h"
#include "roi/rounding.h"
#include "sbk/checked.h"

using namespace qz;

namespace {

// The list takes the contour over. Its `next` is not reset here, so it must already be null, or
// the list would run on past lastContour. In an empty list the contour becomes the first as well
// as the last.
void Append(ROI& roi, ROIContour* contour) {
  (roi.lastContour ? roi.lastContour->next : roi.firstContour) = contour;
  roi.lastContour = contour;
  ++roi.contourCount;
}

// MakeContour comes first: if it throws, neither the list nor the id counter has changed. The
// contour is released from its owner only once the list holds it.
ROIContour& AddContour(ROI& roi, uint32_t contourType, uint32_t shapeType, uint32_t count) {
  OwnedContour contour = MakeContour(static_cast<ROIType>(shapeType), count);
  contour->contourType = static_cast<ContourType>(contourType);
  contour->color = roi.color;
  contour->id = roi.nextContourId++;
  Append(roi, contour.get());
  return *contour.release();
}

// Appends a contour of the values that `fill` writes, then updates the rectangle.
template <class Fill>
int32_t Produce(ROI* roi, ROIType shape, uint64_t count, ROIContour** added, Fill&& fill) {
  // Guarded turns what is thrown inside into the returned status. The contour is already in the
  // list when `fill` runs, so `fill` must write all `count` values and must not fail; the
  // rectangle is computed from those values and therefore comes after it.
  return Guarded([&] {
    ROI& region = Required(roi);
    // The count arrives in 64 bits so that a caller's 2 * n + 2 cannot wrap before this check.
    if (count > UINT32_MAX) throw QZ_ERROR_OUT_OF_MEMORY;
    ROIContour* contour = AddROIContour(&region, QZ_CONTOUR_INCLUDED, shape, static_cast<uint32_t>(count));
    if (!contour) throw QZ_ERROR_OUT_OF_MEMORY;
    fill(contour->values);
    UpdateROIBoundingRect(&region);
    StoreIfWanted(added, contour);
  });
}

// The addition is done in 64 bits and then limited: 2147483600 + 100 gives 2147483647 instead of
// wrapping to a negative edge.
int32_t Sum(int32_t a, int64_t b) { return SaturatingCast<int32_t>(a + b); }

// Thousandths of a degree.
int32_t Thousandths(double degrees) { return RoundHalfAway(degrees * 1000.0); }

// The right and bottom edges are left + width and top + height: left 10 with width 20 stores 30.
template <class Rect>
int32_t ProduceRect(ROI* roi, ROIType shape, const Rect* rect, ROIContour** added) {
  if (!rect) return QZ_ERROR_NULL_POINTER;
  return Produce(roi, shape, 4, added, [&](int32_t* v) {
    v[0] = rect->left;
    v[1] = rect->top;
    v[2] = Sum(rect->left, rect->width);
    v[3] = Sum(rect->top, rect->height);
  });
}

// `inclusive` is 0 or 1 and is taken off the far edges: left 10 with width 20 stores a right edge
// of 30 for 0 and 29 for 1.
int32_t ProduceRotated(ROI* roi, const TXRRotatedRect* rect, int64_t inclusive, ROIContour** added) {
  if (!rect) return QZ_ERROR_NULL_POINTER;
  return Produce(roi, QZ_ROI_ROTATED_RECTANGLE, 5, added, [&](int32_t* v) {
    v[0] = rect->left;
    v[1] = rect->top;
    // Widened before the subtraction, so that the smallest int32 width cannot overflow.
    v[2] = Sum(rect->left, int64_t{rect->width} - inclusive);
    v[3] = Sum(rect->top, int64_t{rect->height} - inclusive);
    // An angle of 45.5 is stored as 45500.
    v[4] = Thousandths(rect->angle);
  });
}

struct PointList {
  const QzPoint* points = nullptr;
  uint32_t count = 0;
};

// Throws on failure, so it has to be called within StatusOf or Guarded. The points still belong to
// the array, which must outlive the list.
PointList PointsOf(const Array1D_struct* array) {
  PointList list;
  const void* data = nullptr;
  ThrowIfFailed(GetConstArray1DPtr(array, &data));
  ThrowIfFailed(GetArray1DSize(array, &list.count));
  list.points = static_cast<const QzPoint*>(data);
  if (list.count > 0 && !list.points) throw QZ_ERROR_MEMORY;
  return list;
}

}  // namespace

// Gives null when the allocation fails. Contour ids start at 1, and the caller releases the region
// with DestroyROI.
ROI* CreateROI(void) {
  return GuardedOr(static_cast<ROI*>(nullptr), [] {
    ROI* roi = static_cast<ROI*>(Allocate(sizeof(ROI)));
    *roi = {.left = 0,
            .top = 0,
            .right = 0,
            .bottom = 0,
            .contourCount = 0,
            .firstContour = nullptr,
            .lastContour = nullptr,
            .color = QZ_DEFAULT_CONTOUR_COLOR,
            .nextContourId = 1};
    return roi;
  });
}

void DestroyROI(ROI* roi) {
  if (!roi) return;
  // The contours have to go first, since they can only be reached through the region.
  DestroyROIContours(roi);
  DisposeMemory(roi);
}

// Frees the contours and leaves a usable empty region. Colour and nextContourId stay, so contours
// added later go on with new ids.
void DestroyROIContours(ROI* roi) {
  if (!roi) return;
  for (ROIContour* contour = roi->firstContour; contour;) {
    // Read before the contour is freed, because the link lies inside it.
    ROIContour* next = contour->next;
    DestroyROIContour(contour);
    contour = next;
  }
  roi->contourCount = 0;
  roi->firstContour = roi->lastContour = nullptr;
  roi->left = roi->top = roi->right = roi->bottom = 0;
}

// Replaces the destination's contours or, with `append`, adds copies after them. Colour and next
// id are taken from the source in both cases.
int32_t CopyROI(const ROI* source, ROI* destination, int32_t append) {
  return Guarded([&] {
    const ROI& from = Required(source);
    ROI& to = Required(destination);
    // Copying a region onto itself would otherwise destroy the contours before they are read.
    if (&from == &to && !append) return;
    if (!append) DestroyROIContours(&to);
    // Counted first, so that a region appended to itself copies only what it held.
    const uint32_t count = from.contourCount;
    const ROIContour* contour = from.firstContour;
    try {
      for (uint32_t i = 0; i < count && contour; ++i, contour = contour->next) {
        OwnedContour copy = DuplicateContour(*contour);
        // The copies keep the ids of the source instead of drawing new ones from the destination.
        copy->id = contour->id;
        Append(to, copy.release());
      }
    } catch (KPLIBError_enum) {
      // A failure empties the destination completely, including contours it held before an append.
      DestroyROIContours(&to);
      throw QZ_ERROR_MEMORY;
    }
    const QzRect fromRect = {from.left, from.top, from.right, from.bottom};
    // A rectangle of four zeros counts as not set and is replaced; otherwise the two are joined.
    // Joining {10, 10, 20, 20} to an unset one gives {10, 10, 20, 20}, not a rectangle stretched
    // to the origin.
    if (to.left == 0 && to.top == 0 && to.right == 0 && to.bottom == 0) {
      to.left = fromRect.left, to.top = fromRect.top, to.right = fromRect.right, to.bottom = fromRect.bottom;
    } else {
      to.left = std::min(to.left, fromRect.left);
      to.top = std::min(to.top, fromRect.top);
      to.right = std::max(to.right, fromRect.right);
      to.bottom = std::max(to.bottom, fromRect.bottom);
    }
    to.color = from.color;
    to.nextContourId = from.nextContourId;
  });
}

uint32_t GetInitialDefaultContourColor(void) { return QZ_DEFAULT_CONTOUR_COLOR; }

int32_t SetROIColor(ROI* roi, const uint32_t* color) {
  return Guarded([&] {
    ROI& region = Required(roi);
    // Copied before the loop, so `color` may point at a colour inside this very region. A null
    // argument fails before anything is changed.
    const uint32_t value = Required(color);
    for (ROIContour* contour = region.firstContour; contour; contour = contour->next) contour->color = value;
    region.color = value;
  });
}

// Stores the edges as given, without looking at the contours; the next UpdateROIBoundingRect
// replaces them.
void SetROIBoundingRect(ROI* roi, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!roi) return;
  roi->left = left, roi->top = top, roi->right = right, roi->bottom = bottom;
}

void UpdateROIBoundingRect(ROI* roi) {
  if (!roi) return;
  // Starts inside out, so that the first extents joined to it win on each edge.
  QzRect rect = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  bool any = false;
  for (const ROIContour* contour = roi->firstContour; contour; contour = contour->next) {
    any |= AddContourExtents(*contour, rect);
  }
  // With no extents found, the inside-out start values must not reach the region, so it gets four
  // zeros.
  if (!any) rect = {0, 0, 0, 0};
  roi->left = rect.left, roi->top = rect.top, roi->right = rect.right, roi->bottom = rect.bottom;
}

uint32_t GetROIContourCount(const ROI* roi) { return roi ? roi->contourCount : 0; }

// Walks the list from the start, so visiting the contours by rising index takes quadratic time;
// following `next` does not.
ROIContour* GetROIContour(const ROI* roi, uint32_t index) {
  if (!roi || index >= roi->contourCount) return nullptr;
  ROIContour* contour = roi->firstContour;
  for (uint32_t i = 0; i < index && contour; ++i) contour = contour->next;
  return contour;
}

// Gives the first contour with the id. When there is none, `found` is left untouched and the
// status is QZ_ERROR_CONTOUR_NOT_FOUND.
int32_t FindContour(const ROI* roi, int32_t id, ROIContour** found) {
  return Guarded([&] {
    const ROI& region = Required(roi);
    ROIContour*& result = Required(found);
    ROIContour* contour = region.firstContour;
    for (uint32_t i = 0; i < region.contourCount && contour; ++i, contour = contour->next) {
      if (contour->id == id) {
        result = contour;
        return;
      }
    }
    throw QZ_ERROR_CONTOUR_NOT_FOUND;
  });
}

// One contour of a shape not listed here, such as a line or a point, makes the answer 0. A null
// region or one without contours counts as closed.
int32_t ROIIsClosed(const ROI* roi) {
  if (!roi) return 1;
  for (const ROIContour* contour = roi->firstContour; contour; contour = contour->next) {
    switch (contour->shapeType) {
      case QZ_ROI_RECTANGLE:
      case QZ_ROI_OVAL:
      case QZ_ROI_POLYGON:
      case QZ_ROI_CLOSED_FREEHAND:
      case QZ_ROI_ANNULUS:
      case QZ_ROI_ROTATED_RECTANGLE:
        break;
      default:
        return 0;
    }
  }
  return 1;
}

// Only links the contour: id, colour and bounding rectangle stay as they are. The region then owns
// it and frees it along with its other contours.
void AddContourToROIContourList(ROI* roi, ROIContour* contour) {
  if (roi && contour) Append(*roi, contour);
}

// Gives the contour with room for `valueCount` values, still owned by the region. The caller
// writes the values and then calls UpdateROIBoundingRect, since the rectangle is not touched here.
ROIContour* AddROIContour(ROI* roi, ContourType contourType, ROIType shapeType, uint32_t valueCount) {
  return GuardedOr(static_cast<ROIContour*>(nullptr),
                   [&] { return &AddContour(Required(roi), contourType, shapeType, valueCount); });
}

ROIContour* AddGrowableROIContour(ROI* roi, ContourType contourType, ROIType shapeType, uint32_t reserve) {
  // One coordinate takes two values, so less room than that would not hold even the first.
  const uint32_t room = std::max(reserve, 2u);
  ROIContour* contour = AddROIContour(roi, contourType, shapeType, room);
  if (contour) {
    // The contour was made with `room` values to get the memory; it now counts as empty, with that
    // room as its capacity. A growthStep other than 0 is what lets AddROIContourCoordinate accept
    // it.
    contour->valueCount = 0;
    contour->capacity = contour->growthStep = room;
  }
  return contour;
}

int32_t AddROIContourCoordinate(ROIContour* contour, int32_t x, int32_t y) {
  return Guarded([&] {
    ROIContour& growing = Required(contour);
    // Contours of a fixed size have no growth step and are refused.
    if (growing.growthStep == 0) throw QZ_ERROR_INVALID_ROI;
    // With a room of 4, two coordinates fit and the third grows it to 8. The first test keeps
    // `capacity - 2` from wrapping below zero.
    if (growing.capacity < 2 || growing.valueCount > growing.capacity - 2) {
      const uint64_t capacity = uint64_t{growing.capacity} + growing.growthStep;
      if (capacity > UINT32_MAX) throw QZ_ERROR_MEMORY;
      try {
        // The block may move, so value pointers fetched earlier must be fetched again after an
        // added coordinate.
        growing.values = static_cast<int32_t*>(Reallocate(growing.values, capacity * sizeof(int32_t)));
      } catch (KPLIBError_enum) {
        throw QZ_ERROR_MEMORY;
      }
      growing.capacity = static_cast<uint32_t>(capacity);
    }
    growing.values[growing.valueCount] = x;
    growing.values[growing.valueCount + 1] = y;
    // The bounding rectangle is not updated, as the contour does not know its region; call
    // UpdateROIBoundingRect after the last coordinate.
    growing.valueCount += 2;
  });
}

// Unlinks the contour without freeing it: the caller owns the result and releases it with
// DestroyROIContour. It is looked up by address, and a contour that is not in this region gives
// null and changes nothing.
ROIContour* RemoveROIContour(ROI* roi, ROIContour* contour) {
  if (!roi || !contour || !roi->firstContour) return nullptr;
  ROIContour* previous = nullptr;
  ROIContour* at = roi->firstContour;
  while (at && at != contour) previous = at, at = at->next;
  if (!at) return nullptr;
  (previous ? previous->next : roi->firstContour) = contour->next;
  // When the only contour goes, `previous` is null and both ends of the list become null.
  if (roi->lastContour == contour) roi->lastContour = previous;
  --roi->contourCount;
  // Cleared so that the contour can be appended to another list without dragging its old followers
  // along.
  contour->next = nullptr;
  contour->id = -1;
  UpdateROIBoundingRect(roi);
  return contour;
}

ROIContour* CreateEmptyROIContour(void) {
  return GuardedOr(static_cast<ROIContour*>(nullptr),
                   [] { return MakeContour(static_cast<ROIType>(0), 0).release(); });
}

// A negative count is taken as 0. The contour belongs to no region until it is added to one.
ROIContour* CreateROIContour(ROIType shapeType, int32_t valueCount, int32_t clear) {
  return GuardedOr(static_cast<ROIContour*>(nullptr), [&] {
    OwnedContour contour = MakeContour(shapeType, static_cast<uint32_t>(std::max(valueCount, 0)));
    if (clear) std::ranges::fill(ValuesOf(*contour), 0);
    return contour.release();
  });
}

ROIContour* CopyROIContour(const ROIContour* contour) {
  return GuardedOr(static_cast<ROIContour*>(nullptr),
                   [&] { return DuplicateContour(Required(contour)).release(); });
}

// Does not unlink: a contour still in a region must first be taken out with RemoveROIContour, or
// the list keeps a pointer to freed memory.
void DestroyROIContour(ROIContour* contour) {
  if (!contour) return;
  DisposeMemory(contour->values);
  DisposeMemory(contour);
}

// This getter and those after it read the contour directly, so it must not be null.
ContourType GetROIContourType(const ROIContour* contour) { return contour->contourType; }
ROIType GetROIType(const ROIContour* contour) { return contour->shapeType; }
// A coordinate is an x and y pair: a line with 4 values gives 2 here, while
// GetROIContourPointCount gives 4.
uint32_t GetROIContourCoordinateCount(const ROIContour* contour) { return contour->valueCount / 2; }
uint32_t GetROIContourPointCount(const ROIContour* contour) { return contour->valueCount; }
int32_t* GetROIContourPointData(ROIContour* contour) { return contour->values; }
int32_t* GetROIContourCoordinateData(ROIContour* contour) { return contour->values; }
const int32_t* GetConstROIContourPointData(const ROIContour* contour) { return contour->values; }
const int32_t* GetConstROIContourCoordinateData(const ROIContour* contour) { return contour->values; }

int32_t ValidateROIContour(const ROIContour* contour, int32_t checkOrder) {
  return Guarded([&] {
    const ROIContour& checked = Required(contour);
    // Comes before the order check, which reads the first four values.
    RequireValidShape(checked);
    const uint32_t shape = checked.shapeType;
    const bool ordered =
        shape == QZ_ROI_RECTANGLE || shape == QZ_ROI_OVAL || shape == QZ_ROI_ROTATED_RECTANGLE;
    const int32_t* v = checked.values;
    // Equal edges pass; only a left beyond the right or a top beyond the bottom is refused.
    if (checkOrder && ordered && (v[0] > v[2] || v[1] > v[3])) throw QZ_ERROR_INVALID_ROI;
  });
}

int32_t AddPointContour(ROI* roi, QzPoint point, ROIContour** added) {
  return Produce(roi, QZ_ROI_POINT, 2, added, [&](int32_t* v) {
    v[0] = point.x;
    v[1] = point.y;
  });
}

int32_t AddLineContour(ROI* roi, QzPoint start, QzPoint end, ROIContour** added) {
  return Produce(roi, QZ_ROI_LINE, 4, added,
                 [&](int32_t* v) { v[0] = start.x, v[1] = start.y, v[2] = end.x, v[3] = end.y; });
}

int32_t AddRectContour(ROI* roi, const TXRRect* rect, ROIContour** added) {
  return ProduceRect(roi, QZ_ROI_RECTANGLE, rect, added);
}

int32_t AddOvalContour(ROI* roi, const TXRRect* rect, ROIContour** added) {
  return ProduceRect(roi, QZ_ROI_OVAL, rect, added);
}

// Repeats the first point at the end to close the outline: 3 points give 8 values.
int32_t AddClosedContour(ROI* roi, const Array1D_struct* points, ROIContour** added) {
  PointList list;
  if (const int32_t status = StatusOf([&] { list = PointsOf(points); })) return status;
  // An empty list has no first point to repeat. Returning here also keeps the null region's own
  // status, which Produce would otherwise have reported.
  if (list.count == 0) return roi ? QZ_ERROR_INVALID_ROI : QZ_ERROR_NULL_POINTER;
  return Produce(roi, QZ_ROI_CLOSED_FREEHAND, 2 * uint64_t{list.count} + 2, added, [&](int32_t* v) {
    for (uint32_t i = 0; i < list.count; ++i) v[2 * i] = list.points[i].x, v[2 * i + 1] = list.points[i].y;
    v[2 * uint64_t{list.count}] = list.points[0].x;
    v[2 * uint64_t{list.count} + 1] = list.points[0].y;
  });
}

// Stores the points without closing them, 3 points as 6 values. An empty array adds a contour
// without values.
int32_t AddOpenContour(ROI* roi, const Array1D_struct* points, ROIContour** added) {
  PointList list;
  if (const int32_t status = StatusOf([&] { list = PointsOf(points); })) return status;
  return Produce(roi, QZ_ROI_BROKEN_LINE, 2 * uint64_t{list.count}, added, [&](int32_t* v) {
    for (uint32_t i = 0; i < list.count; ++i) v[2 * i] = list.points[i].x, v[2 * i + 1] = list.points[i].y;
  });
}

int32_t AddAnnulusContour(ROI* roi, const TXRAnnulus* annulus, ROIContour** added) {
  if (!annulus) return QZ_ERROR_NULL_POINTER;
  return Produce(roi, QZ_ROI_ANNULUS, 6, added, [&](int32_t* v) {
    v[0] = annulus->centerX;
    v[1] = annulus->centerY;
    // Negative radii become 0; which of the two is larger is not checked.
    v[2] = std::max(annulus->innerRadius, 0);
    v[3] = std::max(annulus->outerRadius, 0);
    v[4] = Thousandths(annulus->startAngle);
    v[5] = Thousandths(annulus->endAngle);
  });
}

int32_t AddPXRotatedRectContour(ROI* roi, const PXRotatedRect* rect, ROIContour** added) {
  if (!rect) return QZ_ERROR_NULL_POINTER;
  return Produce(roi, QZ_ROI_ROTATED_RECTANGLE, 5, added, [&](int32_t* v) {
    // This rectangle already holds its right and bottom edges, so they are stored unchanged
    // instead of being summed from a size.
    v[0] = rect->left, v[1] = rect->top, v[2] = rect->right, v[3] = rect->bottom;
    v[4] = Thousandths(rect->angle);
  });
}

int32_t AddExclusiveTXRRotatedRectContour(ROI* roi, const TXRRotatedRect* rect, ROIContour** added) {
  return ProduceRotated(roi, rect, 0, added);
}

int32_t AddInclusiveTXRRotatedRectContour(ROI* roi, const TXRRotatedRect* rect, ROIContour** added) {
  return ProduceRotated(roi, rect, 1, added);
}

// The copy gets a new id from this region but keeps the source's colour, unlike CopyROI, which
// keeps the ids. The source may be a contour of the same region, since appending does not move its
// values.
int32_t CopyContour(ROI* roi, const ROIContour* source, ROIContour** added) {
  return Guarded([&] {
    ROI& region = Required(roi);
    const ROIContour& from = Required(source);
    const auto values = ValuesOf(from);
    ROIContour* contour =
        AddROIContour(&region, from.contourType, from.shapeType, static_cast<uint32_t>(values.size()));
    if (!contour) throw QZ_ERROR_OUT_OF_MEMORY;
    // Replaces the region's colour that AddROIContour has just set.
    contour->color = from.color;
    std::ranges::copy(values, contour->values);
    UpdateROIBoundingRect(&region);
    StoreIfWanted(added, contour);
  });
}
