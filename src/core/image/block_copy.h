// Copies of blocks of bytes too large for a core's caches, which memory bounds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// A destination of this many bytes is streamed past the caches: with its source it fills the shared cache,
// so stored through it, each of its lines would first be read in and would then push out the source.
inline constexpr size_t kStreamedCopyBytes = size_t{16} << 20;

// Copies `bytes` from `from` to `to`, in one pass; the two may overlap.
void CopyBlock(void* to, const void* from, size_t bytes);

// Copies `rows` rows of `rowBytes` from `from` to `to`, each the given stride apart, streaming past the
// caches. The rows of the two do not overlap.
void StreamRows(uint8_t* to, ptrdiff_t toStride, const uint8_t* from, ptrdiff_t fromStride, size_t rowBytes,
                size_t rows);

}  // namespace qz
