// Contour records: making, copying and checking them.
#pragma once

#include <memory>
#include <span>

#include "qzocore/regions.h"

namespace qz {

struct ContourDeleter {
  void operator()(ROIContour* contour) const noexcept { DestroyROIContour(contour); }
};
using OwnedContour = std::unique_ptr<ROIContour, ContourDeleter>;

// A free-standing contour with `count` values that are not initialised. Throws without memory.
OwnedContour MakeContour(ROIType shape, uint32_t count);

// A copy, not growable, with id -1.
OwnedContour DuplicateContour(const ROIContour& contour);

// Gives the contour exactly `count` values, keeping the leading ones; QZ_ERROR_MEMORY without memory.
void ResizeValues(ROIContour& contour, uint32_t count);

inline std::span<int32_t> ValuesOf(const ROIContour& contour) {
  return {contour.values, contour.values ? contour.valueCount : 0};
}

constexpr bool IsPolygon(uint32_t shape) {
  return shape == QZ_ROI_POLYGON || shape == QZ_ROI_CLOSED_FREEHAND;
}
constexpr bool IsPolyline(uint32_t shape) {
  return shape == QZ_ROI_BROKEN_LINE || shape == QZ_ROI_FREEHAND_LINE;
}

// Whether the shape is known and the contour has the values it needs.
bool HasValidShape(const ROIContour& contour);
void RequireValidShape(const ROIContour& contour);

}  // namespace qz
