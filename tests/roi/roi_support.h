// Regions and point lists for the region tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "qzocore/qzocore.h"

namespace qz::test {

// Arrays of the library's own form, as C callers have them.
class CEnvironment : public testing::Environment {
 public:
  void SetUp() override { SetThreadCore(0); }
};

struct RoiDeleter {
  void operator()(ROI* roi) const { DestroyROI(roi); }
};
using OwnedRoi = std::unique_ptr<ROI, RoiDeleter>;

inline OwnedRoi NewRoi() { return OwnedRoi(CreateROI()); }

// A contour appended with the given values.
inline ROIContour* AddContour(ROI* roi, ROIType shape, std::vector<int32_t> values,
                              ContourType type = QZ_CONTOUR_INCLUDED) {
  ROIContour* contour = AddROIContour(roi, type, shape, static_cast<uint32_t>(values.size()));
  std::copy(values.begin(), values.end(), contour->values);
  UpdateROIBoundingRect(roi);
  return contour;
}

inline std::vector<int32_t> ValuesOf(const ROIContour* contour) {
  return {contour->values, contour->values + contour->valueCount};
}

// Points delivered in an array record by `fill`.
template <class Fill>
std::vector<QzPoint> PointsFrom(Fill&& fill, int32_t* status = nullptr) {
  Array1D_struct record;
  InitArray1D(&record);
  Array1D_struct* array = &record;
  const int32_t result = fill(array);
  if (status) *status = result;
  std::vector<QzPoint> points;
  if (result == 0) {
    uint32_t count = 0;
    const void* data = nullptr;
    GetArray1DSize(array, &count);
    GetConstArray1DPtr(array, &data);
    points.assign(static_cast<const QzPoint*>(data), static_cast<const QzPoint*>(data) + count);
  }
  DisposeArray1DBytes(array);
  return points;
}

}  // namespace qz::test

inline bool operator==(QzPoint a, QzPoint b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, QzPoint p) {
  return out << '(' << p.x << ", " << p.y << ')';
}
