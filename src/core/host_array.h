// The host form of array records: a handle to a block that begins with its own counts.
#pragma once

#include "core/array.h"
#include "core/guard.h"
#include "core/host_hooks.h"

namespace qz {

// The bytes of the counts at the start of a block.
template <ArrayRecord Record>
inline constexpr uint64_t kHostCountBytes = std::same_as<Record, Array1D_struct> ? 4 : 8;

HostHandle HandleOf(const ArrayRecord auto& array) { return static_cast<HostHandle>(array.data); }

// A record that owns `handle`, which may be null.
template <ArrayRecord Record>
constexpr Record HostArray(HostHandle handle) {
  return {handle, QZ_ARRAY_HOST_FORM, 0, QZ_ARRAY_UNBOUNDED};
}

// A record that writes into the host's preallocated block, and never resizes or disposes of it. A block too
// short for its counts is no array.
template <ArrayRecord Record>
Record BoundedHostArray(HostHandle handle) {
  const uint64_t size = Host().handleSize(NonNull(handle, QZ_ERROR_MEMORY));
  if (size < kHostCountBytes<Record>) throw QZ_ERROR_MEMORY;
  return {handle, QZ_ARRAY_HOST_FORM, 0, size - kHostCountBytes<Record>};
}

uint32_t HostArraySize(const Array1D_struct& array);
ArrayExtent HostArraySize(const Array2D_struct& array);

// `blockSize` includes the count.
void ResizeHostArray(Array1D_struct& array, uint64_t elementSize, uint32_t count, uint64_t blockSize);
void ResizeHostArray(Array2D_struct& array, uint64_t elementSize, ArrayExtent extent);

void EmptyHostArray(Array1D_struct& array);
void EmptyHostArray(Array2D_struct& array);

}  // namespace qz
