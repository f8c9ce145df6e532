#include "hostbind/regions/host_region_arrays.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qz {
namespace {

// Contour elements hold a handle, so they start 8 bytes into the block; a block of one is 24 bytes.
constexpr uint64_t kElementOffset = 8;
constexpr uint64_t kOneElementBlock = kElementOffset + sizeof(PX_ROIContour_struct);
// The rectangle's block is sized as the i32 arrays of the host exports are: the values follow the count.
constexpr uint64_t kOneValueBlock = sizeof(int32_t) + sizeof(int32_t);

Array1D_struct Wrap(QzHostHandle handle, HostArrayForm form) {
  NonNull(handle, QZ_ERROR_MEMORY);
  return form == HostArrayForm::kBounded ? BoundedHostArray<Array1D_struct>(handle)
                                         : HostArray<Array1D_struct>(handle);
}

// The count that the block gives, and the most elements of `elementSize` that it has room for after
// `offset` bytes.
struct Extent {
  uint32_t count;
  uint64_t room;
};

Extent ExtentOf(QzHostHandle handle, uint64_t offset, uint64_t elementSize) {
  const uint64_t size = Host().handleSize(handle);
  const uint64_t room = size < offset ? 0 : (size - offset) / elementSize;
  return {size < sizeof(uint32_t) ? 0 : HostArraySize(HostArray<Array1D_struct>(handle)), room};
}

template <class T>
std::span<T> ElementsAt(QzHostHandle handle, uint64_t offset, uint64_t count) {
  return count == 0 ? std::span<T>() : std::span(reinterpret_cast<T*>(*handle + offset), count);
}

}  // namespace

HostRectangleArray::HostRectangleArray(QzHostHandle handle, HostArrayForm form)
    : array_(Wrap(handle, form)) {}

void HostRectangleArray::Assign(std::span<const int32_t> values) {
  const auto count = static_cast<uint32_t>(values.size());
  ResizeArray(array_, sizeof(int32_t), kOneValueBlock, count);
  if (count > 0) std::memcpy(ArrayData(array_), values.data(), values.size_bytes());
}

std::span<const int32_t> ReadHostValues(QzHostHandle handle) {
  if (!handle) return {};
  const Extent extent = ExtentOf(handle, sizeof(uint32_t), sizeof(int32_t));
  if (extent.count > extent.room) throw QZ_ERROR_MEMORY;
  return ElementsAt<const int32_t>(handle, sizeof(uint32_t), extent.count);
}

std::span<const PX_ROIContour_struct> ReadHostContours(QzHostHandle handle) {
  const Extent extent =
      ExtentOf(NonNull(handle, QZ_ERROR_MEMORY), kElementOffset, sizeof(PX_ROIContour_struct));
  if (extent.count > extent.room) throw QZ_ERROR_MEMORY;
  return ElementsAt<const PX_ROIContour_struct>(handle, kElementOffset, extent.count);
}

HostContourArray::HostContourArray(QzHostHandle handle, HostArrayForm form)
    : array_(Wrap(handle, form)), form_(form) {}

std::span<PX_ROIContour_struct> HostContourArray::Elements() const {
  const QzHostHandle handle = HandleOf(array_);
  const Extent extent = ExtentOf(handle, kElementOffset, sizeof(PX_ROIContour_struct));
  return ElementsAt<PX_ROIContour_struct>(handle, kElementOffset,
                                          std::min<uint64_t>(extent.count, extent.room));
}

void HostContourArray::Release(size_t count) noexcept {
  StatusOf([&] {
    std::span<PX_ROIContour_struct> elements = Elements();
    for (PX_ROIContour_struct& element : elements.first(std::min(count, elements.size()))) {
      if (!element.values) continue;
      StatusOf([&] {
        // A bounded element keeps the host's array, without values; an unbounded one gives it back.
        Array1D_struct values = form_ == HostArrayForm::kBounded
                                    ? BoundedHostArray<Array1D_struct>(element.values)
                                    : HostArray<Array1D_struct>(std::exchange(element.values, nullptr));
        EmptyArray(values);
      });
    }
  });
  StatusOf([&] { ResizeArray(array_, sizeof(PX_ROIContour_struct), kOneElementBlock, 0); });
}

void HostContourArray::Fill(const ROI& roi) {
  Release();
  if (roi.contourCount == 0) return;
  ResizeArray(array_, sizeof(PX_ROIContour_struct), kOneElementBlock, roi.contourCount);
  const std::span<PX_ROIContour_struct> elements = Elements();
  // A bounded array keeps its elements: their coordinate arrays are the host's, to be filled.
  if (form_ == HostArrayForm::kUnbounded) std::ranges::fill(elements, PX_ROIContour_struct{});
  size_t filled = 0;
  try {
    for (const ROIContour* contour = roi.firstContour; contour && filled < elements.size();
         contour = contour->next) {
      FillElement(elements[filled], *contour);
      ++filled;
    }
  } catch (...) {
    Release(filled);
    throw;
  }
}

void HostContourArray::FillElement(PX_ROIContour_struct& element, const ROIContour& contour) const {
  element.contourType = static_cast<int32_t>(contour.contourType);
  element.shapeType = static_cast<int32_t>(contour.shapeType);
  Array1D_struct values = form_ == HostArrayForm::kBounded ? BoundedHostArray<Array1D_struct>(element.values)
                                                           : HostArray<Array1D_struct>(nullptr);
  const int32_t status = StatusOf([&] {
    ResizeArray(values, sizeof(int32_t), contour.valueCount);
    if (contour.valueCount > 0) {
      std::memcpy(ArrayData(values), contour.values, uint64_t{contour.valueCount} * sizeof(int32_t));
    }
  });
  if (status != QZ_OK) StatusOf([&] { EmptyArray(values); });
  element.values = HandleOf(values);
  ThrowIfFailed(status);
}

}  // namespace qz
