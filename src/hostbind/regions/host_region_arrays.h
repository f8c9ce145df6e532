// The two host arrays of a host region, seen through records built directly on the host's handles, so that
// they work under either thread core. The handles stay with the host: nothing here disposes of them.
#pragma once

#include <cstdint>
#include <span>

#include "core/host_array.h"
#include "qzocore/host_regions.h"

namespace qz {

// Unbounded arrays are resized by the host; bounded ones only within the block that the host made, and
// their elements' coordinate arrays are the ones that the host preallocated.
enum class HostArrayForm { kUnbounded, kBounded };

// The rectangle array: i32 {left, top, right, bottom} or no values.
class HostRectangleArray {
 public:
  HostRectangleArray(QzHostHandle handle, HostArrayForm form);

  void Assign(std::span<const int32_t> values);

 private:
  Array1D_struct array_;
};

// The contour array, and the coordinate arrays of its elements.
class HostContourArray {
 public:
  HostContourArray(QzHostHandle handle, HostArrayForm form);

  // The elements that the block holds: as many as its count says, but no more than it has room for.
  std::span<PX_ROIContour_struct> Elements() const;

  // Gives back the coordinate arrays of the first `count` elements (a bounded one only loses its values)
  // and leaves the array without elements. Failures are ignored: the handles go back whatever happens.
  void Release(size_t count) noexcept;
  void Release() noexcept { Release(SIZE_MAX); }

  // Releases what the array holds, then fills one element for each contour in list order. On failure the
  // elements filled so far are released and the array left empty.
  void Fill(const ROI& roi);

 private:
  void FillElement(PX_ROIContour_struct& element, const ROIContour& contour) const;

  Array1D_struct array_;
  HostArrayForm form_;
};

// What a host region holds, for reading: a count beyond what the block has room for is
// QZ_ERROR_MEMORY. A null coordinate array has no values; a null contour array is QZ_ERROR_MEMORY.
std::span<const int32_t> ReadHostValues(QzHostHandle handle);
std::span<const PX_ROIContour_struct> ReadHostContours(QzHostHandle handle);

}  // namespace qz
