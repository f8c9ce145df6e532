// The body of the host's flatten callbacks: a size query flattens the image into the flatten table, and the
// fetch that follows hands the cached bytes out.
#pragma once

#include <cstdint>

#include "qzocore/image.h"

namespace qz {

// `*size` 0 asks for the size, and caches the bytes; a positive `*size` fetches them into `buffer`, which
// holds that many. A fetch that fails, or whose bytes do not fit, returns 0 and writes the little-endian
// marker 0x10000 into the first four bytes of a buffer that has them. `variant` 1 flattens with the flatten
// settings, 0 with the remote ones. When both keys are non-zero, an active control object of those keys
// names the image to flatten instead, which is then marked private.
int32_t FlattenImageIntoTable(Image* image, int32_t* size, uint8_t* buffer, uint32_t variant, int32_t key1,
                              int32_t key2) noexcept;

}  // namespace qz

namespace qz {

// Forgets the control objects and the table's storage, when the library unloads.
void ReleaseImageControlTable() noexcept;

}  // namespace qz
