// What the fuzz targets let the library allocate: a tiny string may describe an image of gigabytes, which is
// refused here as lack of memory rather than reported as a fault.
#pragma once

#include <cstdlib>

#include "core/memory.h"

namespace qz::fuzz {

inline constexpr size_t kMaxBlock = size_t{64} << 20;

inline void* CappedAllocate(size_t size) { return size > kMaxBlock ? nullptr : std::malloc(size); }
inline void* CappedResize(void* block, size_t size) {
  return size > kMaxBlock ? nullptr : std::realloc(block, size);
}

// Installs the capped allocator the first time that a target calls it.
inline void CapAllocations() {
  static const bool installed = (InstallAllocatorHooks({CappedAllocate, CappedResize, std::free}), true);
  (void)installed;
}

}  // namespace qz::fuzz
