// Regions into and out of the host's region value.
#include <algorithm>
#include <array>
#include <memory>

#include "core/guard.h"
#include "hostbind/regions/host_region_arrays.h"
#include "qzocore/host_regions.h"

using namespace qz;

namespace {

constexpr std::array<int32_t, 4> kNoBounds = {};

struct RegionDeleter {
  void operator()(ROI* roi) const noexcept { DestroyROI(roi); }
};

void Empty(PXROI& value, HostArrayForm form) noexcept {
  if (value.rectangle) StatusOf([&] { HostRectangleArray(value.rectangle, form).Assign({}); });
  if (value.contours) StatusOf([&] { HostContourArray(value.contours, form).Release(); });
}

int32_t Convert(const ROI* roi, PXROI* value, HostArrayForm form) {
  return Guarded([&] {
    const ROI& region = Required(roi);
    PXROI& target = Required(value);
    const int32_t status = StatusOf([&] {
      const std::array<int32_t, 4> bounds = {region.left, region.top, region.right, region.bottom};
      // Without contours an unbounded rectangle has no values, and a bounded one four zeros.
      std::span<const int32_t> rectangle = bounds;
      if (region.contourCount == 0)
        rectangle =
            form == HostArrayForm::kBounded ? std::span<const int32_t>(kNoBounds) : rectangle.first(0);
      HostRectangleArray(target.rectangle, form).Assign(rectangle);
      HostContourArray(target.contours, form).Fill(region);
    });
    if (status != QZ_OK) Empty(target, form);
    return status;
  });
}

}  // namespace

ROI* CreateFromPXROI(const PXROI* value) {
  return GuardedOr(static_cast<ROI*>(nullptr), [&] {
    std::unique_ptr<ROI, RegionDeleter> roi(NonNull(CreateROI(), QZ_ERROR_OUT_OF_MEMORY));
    const std::span<const PX_ROIContour_struct> elements = ReadHostContours(Required(value).contours);
    for (const PX_ROIContour_struct& element : elements) {
      const std::span<const int32_t> values = ReadHostValues(element.values);
      ROIContour* contour = NonNull(
          AddROIContour(roi.get(), static_cast<ContourType>(element.contourType),
                        static_cast<ROIType>(element.shapeType), static_cast<uint32_t>(values.size())),
          QZ_ERROR_OUT_OF_MEMORY);
      std::ranges::copy(values, contour->values);
      ThrowIfFailed(ValidateROIContour(contour, 0));
    }
    UpdateROIBoundingRect(roi.get());
    return roi.release();
  });
}

// Neither conversion switches the thread's environment: the records are built on the host's handles, so
// a program without a host gets a status and is never taken for one.
int32_t ConvertToPXROI(const ROI* roi, PXROI* value) {
  return Convert(roi, value, HostArrayForm::kUnbounded);
}

int32_t ConvertToBoundedPXROI(const ROI* roi, PXROI* value) {
  return Convert(roi, value, HostArrayForm::kBounded);
}

void DisposePXROI(PXROI* value) {
  Guarded([&] {
    if (value) Empty(*value, HostArrayForm::kUnbounded);
  });
}
