/*
 * Builds, copies, resizes and checks contour records, whose coordinates sit in a separately
 * allocated array. Null `values` count as no values whatever `valueCount` says, and the copying
 * and checking code both keep to that.
 */
#include "roi/contour.h"

#include <algorithm>
#include <cstring>

#include "core/guard.h"
#include "core/memory.h"

namespace qz {

OwnedContour MakeContour(ROIType shape, uint32_t count) {
  OwnedContour contour(static_cast<ROIContour*>(Allocate(sizeof(ROIContour))));
  *contour = {.contourType = QZ_CONTOUR_INCLUDED,
              .shapeType = shape,
              .valueCount = 0,
              .capacity = 0,
              .growthStep = 0,
              .values = nullptr,
              .next = nullptr,
              .color = QZ_DEFAULT_CONTOUR_COLOR,
              .id = -1};
  // The record is complete, with null `values`, before this second allocation, so that its deleter
  // finds no unset fields if the allocation throws. The count is set once the array exists.
  if (count > 0) contour->values = static_cast<int32_t*>(Allocate(uint64_t{count} * sizeof(int32_t)));
  contour->valueCount = count;
  return contour;
}

// `next` stays null: one contour is copied, not the chain behind it.
OwnedContour DuplicateContour(const ROIContour& source) {
  OwnedContour copy = MakeContour(source.shapeType, source.values ? source.valueCount : 0);
  copy->contourType = source.contourType;
  copy->color = source.color;
  std::ranges::copy(ValuesOf(source), copy->values);
  return copy;
}

// If the reallocation throws, the count and capacity keep their old values, and any library error
// is reported as QZ_ERROR_MEMORY.
void ResizeValues(ROIContour& contour, uint32_t count) {
  try {
    contour.values = static_cast<int32_t*>(Reallocate(contour.values, uint64_t{count} * sizeof(int32_t)));
  } catch (KPLIBError_enum) {
    throw QZ_ERROR_MEMORY;
  }
  contour.valueCount = count;
  // A growth step of 0 marks a contour that does not grow, and its capacity is left alone.
  if (contour.growthStep != 0) contour.capacity = count;
}

bool HasValidShape(const ROIContour& contour) {
  const uint32_t count = contour.values ? contour.valueCount : 0;
  switch (contour.shapeType) {
    case QZ_ROI_POINT:
      return count >= 2;
    case QZ_ROI_LINE:
    case QZ_ROI_RECTANGLE:
    case QZ_ROI_OVAL:
      return count >= 4;
    case QZ_ROI_POLYGON:
    case QZ_ROI_CLOSED_FREEHAND:
    case QZ_ROI_BROKEN_LINE:
    case QZ_ROI_FREEHAND_LINE:
      // The values are x, y pairs, so an odd count is refused.
      return count != 0 && count % 2 == 0;
    case QZ_ROI_ANNULUS:
      return count >= 6;
    case QZ_ROI_ROTATED_RECTANGLE:
      return count >= 5;
  }
  return false;
}

void RequireValidShape(const ROIContour& contour) {
  if (!HasValidShape(contour)) throw QZ_ERROR_INVALID_ROI;
}

}  // namespace qz
