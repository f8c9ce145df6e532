// Marking an image's pixel buffer as relied on from outside.
#pragma once

#include <cstdint>

#include "qzocore/image.h"

namespace qz {

// Where the buffer of an image that is gone is found when it is unmarked.
enum class GoneImageBuffer {
  kGivenAddress,  // the address that marking stored for the caller
  kRecordField,   // the `buffer` field of the record that the caller passes
};

// Marks (or unmarks) the image's buffer, and stores its address when marking.
int32_t SetImageBufferExternal(Image* image, uint32_t mark, uint64_t* address, GoneImageBuffer gone) noexcept;

}  // namespace qz
