/*
 * Measures, resizes, reads and empties array records of two forms. The public functions look at
 * the record's form first: host records go to the host-array functions, and internal ones are
 * handled here. An internal resize gets its room first and writes the new size last, so a refused
 * request leaves the old size standing.
 */
#include "core/array.h"

#include "core/host_array.h"

namespace qz {
namespace {

// A 1-D host block is sized as if its elements began 8 bytes in, which the widest of them do.
constexpr uint64_t kWidestHostHeader = 8;

template <ArrayRecord Record>
void* DataOf(const Record& array) {
  if (!IsHostForm(array)) return array.data;
  return Required(HandleOf(array), QZ_ERROR_MEMORY) + kHostCountBytes<Record>;
}

// Makes room in a record of the internal form. Returns false if that is no bytes at all.
bool ProvideRoom(ArrayRecord auto& array, uint64_t elementSize, uint64_t count) {
  // A product too large for 64 bits saturates instead of wrapping to a small size.
  const uint64_t bytes = SaturatingMul(elementSize, count);
  if (bytes == kImpossibleSize) throw QZ_ERROR_OUT_OF_MEMORY;
  if (OwnsData(array)) {
    array.data = Reallocate(array.data, bytes);
  } else if (bytes > 0 && count > array.bound) {
    // Borrowed data cannot grow: `bound` is the number of elements it has room for.
    throw QZ_ERROR_MEMORY;
  }
  return bytes > 0;
}

void ResizeInternalArray(Array1D_struct& array, uint64_t elementSize, uint32_t count) {
  // Stored as the count, this value would mark the record as a host one.
  if (count == QZ_ARRAY_HOST_FORM) throw QZ_ERROR_MEMORY;
  array.count = ProvideRoom(array, elementSize, count) ? count : 0;
}

void ResizeInternalArray(Array2D_struct& array, uint64_t elementSize, ArrayExtent extent) {
  if (extent.rows == QZ_ARRAY_HOST_FORM) throw QZ_ERROR_MEMORY;
  // An extent without bytes becomes 0 by 0, so 3 by 0 does not keep its 3 rows.
  if (!ProvideRoom(array, elementSize, uint64_t{extent.rows} * extent.columns)) extent = {};
  array.rows = extent.rows;
  array.columns = extent.columns;
}

}  // namespace

uint32_t ArraySize(const Array1D_struct& array) {
  return IsHostForm(array) ? HostArraySize(array) : array.count;
}

ArrayExtent ArraySize(const Array2D_struct& array) {
  return IsHostForm(array) ? HostArraySize(array) : ArrayExtent{array.rows, array.columns};
}

void* ArrayData(const Array1D_struct& array) { return DataOf(array); }
void* ArrayData(const Array2D_struct& array) { return DataOf(array); }

void ResizeArray(Array1D_struct& array, uint64_t elementSize, uint32_t count) {
  if (!IsHostForm(array)) return ResizeInternalArray(array, elementSize, count);
  ResizeHostArray(array, elementSize, count,
                  SaturatingAdd(kWidestHostHeader, SaturatingMul(elementSize, count)));
}

void ResizeArray(Array1D_struct& array, uint64_t elementSize, uint64_t oneElementBlockSize, uint32_t count) {
  if (!IsHostForm(array)) return ResizeInternalArray(array, elementSize, count);
  // The given block size already covers one element. With 4-byte elements, a block size of 8 and a
  // count of 3, this adds 4 * 2 = 8, for 16 in all. A count of 0 is taken as 1, since 0 - 1 would
  // wrap.
  const uint64_t furtherBytes = SaturatingMul(elementSize, std::max(count, 1u) - 1);
  ResizeHostArray(array, elementSize, count, SaturatingAdd(oneElementBlockSize, furtherBytes));
}

void ResizeArray(Array2D_struct& array, uint64_t elementSize, ArrayExtent extent) {
  IsHostForm(array) ? ResizeHostArray(array, elementSize, extent)
                    : ResizeInternalArray(array, elementSize, extent);
}

void EmptyArray(Array1D_struct& array) {
  IsHostForm(array) ? EmptyHostArray(array) : ResizeInternalArray(array, 0, 0);
}

void EmptyArray(Array2D_struct& array) {
  IsHostForm(array) ? EmptyHostArray(array) : ResizeInternalArray(array, 0, {});
}

}  // namespace qz
