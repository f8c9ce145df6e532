// Marking an image's pixel buffer as relied on from outside.
#pragma once

#include <cstdint>

#include "qzocore/image.h"

namespace qz {

// Marks (or unmarks) the image's buffer, and stores its address when marking. Unmarking an image that
// cannot be locked releases the buffer at `*address`, the address that marking stored; `image` is then
// never read, since it may be gone.
int32_t SetImageBufferExternal(Image* image, uint32_t mark, uint64_t* address) noexcept;

}  // namespace qz
