// Copying the pixels of a row that a mask selects, several pixels at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// out[i] = in[i] for every i below `count` where mask[i] is not 0, for pixels of 1, 2, 4 or 8 bytes, copied
// as their bits. The three rows must not overlap.
void CopyWhereSet(const void* in, void* out, const uint8_t* mask, size_t count, size_t pixelBytes);

}  // namespace qz
