/*
 * Reads, resizes and empties host arrays, whose block starts with the element counts. A block that
 * the array owns is resized or disposed of through Host(); one that it does not own keeps its size
 * and is only checked against its bound. Resizing provides the block first and writes the counts
 * last, so a refused size leaves the old counts.
 */
#include "core/host_array.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace qz {
namespace {

// The host's code for a numeric element of that size.
std::optional<int32_t> NumericTypeCode(uint64_t elementSize) {
  constexpr struct {
    uint64_t size;
    int32_t code;
  } kCodes[] = {{1, 1}, {2, 2}, {4, 3}, {8, 10}, {16, 13}};
  for (const auto& [size, code] : kCodes) {
    if (size == elementSize) return code;
  }
  // Not an error: for a size such as 12, ProvideBlock resizes the block by bytes instead.
  return std::nullopt;
}

template <class Counts>
Counts ReadCounts(HostHandle handle) {
  Counts counts{};
  // An array without a block reads as having zero counts.
  if (handle) std::memcpy(&counts, *handle, sizeof counts);
  return counts;
}

template <class Counts>
void WriteCounts(HostHandle handle, Counts counts) {
  std::memcpy(*NonNull(handle, QZ_ERROR_MEMORY), &counts, sizeof counts);
}

// Makes sure that the block has `blockSize` bytes. The host's counts are signed, and its sizes 32 bits wide.
template <ArrayRecord Record>
void ProvideBlock(Record& array, uint64_t elementSize, ArrayExtent extent, uint64_t blockSize) {
  constexpr uint64_t kCountBytes = kHostCountBytes<Record>;
  const bool representable =
      extent.rows <= INT32_MAX && extent.columns <= INT32_MAX && blockSize <= UINT32_MAX;
  if (!OwnsData(array)) {
    // The bound leaves out the counts: with a bound of 96 and 8 bytes of counts, a block of 104
    // bytes still fits.
    if (!representable || blockSize > array.bound + kCountBytes) throw QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL;
    return;
  }
  if (!representable) throw QZ_ERROR_OUT_OF_MEMORY;

  HostHandle handle = HandleOf(array);
  const std::optional<int32_t> typeCode = NumericTypeCode(elementSize);
  // A block of counts alone takes the plain resize, which never goes below the size of the counts.
  // The numeric resize wants dimensions and elements: 3 by 4 doubles pass 2 and 12.
  const bool resized = typeCode && blockSize != kCountBytes
                           ? Host().resizeNumericArray(&handle, *typeCode, kCountBytes / sizeof(int32_t),
                                                       uint64_t{extent.rows} * extent.columns)
                           : Host().resizeHandle(&handle, std::max(blockSize, kCountBytes));
  if (!resized) throw QZ_ERROR_OUT_OF_MEMORY;
  // The host may have moved the block to another handle, so the local one is stored back, but only
  // after success.
  array.data = handle;
}

template <class Counts>
void Empty(ArrayRecord auto& array) {
  if (!array.data) return;
  // A block that is not owned cannot be disposed of, so it is emptied by zeroing its counts.
  if (!OwnsData(array)) return WriteCounts(HandleOf(array), Counts{});
  const bool disposed = Host().disposeHandle(HandleOf(array));
  // Cleared before the failure is thrown, so no later call disposes of the same handle again.
  array.data = nullptr;
  if (!disposed) throw QZ_ERROR_INTERNAL_MEMORY;
}

}  // namespace

uint32_t HostArraySize(const Array1D_struct& array) { return ReadCounts<uint32_t>(HandleOf(array)); }
ArrayExtent HostArraySize(const Array2D_struct& array) { return ReadCounts<ArrayExtent>(HandleOf(array)); }

void ResizeHostArray(Array1D_struct& array, uint64_t elementSize, uint32_t count, uint64_t blockSize) {
  ProvideBlock(array, elementSize, {1, count}, blockSize);
  WriteCounts(HandleOf(array), count);
}

void ResizeHostArray(Array2D_struct& array, uint64_t elementSize, ArrayExtent extent) {
  // Saturates, so an overflowing product exceeds the 32-bit limit in ProvideBlock and is refused.
  const uint64_t bytes = SaturatingMul(elementSize, extent.rows, extent.columns);
  ProvideBlock(array, elementSize, extent, SaturatingAdd(bytes, sizeof extent));
  WriteCounts(HandleOf(array), extent);
}

void EmptyHostArray(Array1D_struct& array) { Empty<uint32_t>(array); }
void EmptyHostArray(Array2D_struct& array) { Empty<ArrayExtent>(array); }

}  // namespace qz
