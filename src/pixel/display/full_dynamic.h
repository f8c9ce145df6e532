// The full-dynamic mapping of 16-bit values, several values at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// out[i] = (v - minimum) x 255 / span, truncated, for the `count` values v of `in`, read as signed or not.
// Every v lies in minimum .. minimum + span, and span is 1 to 65535.
void MapFullDynamicRow(const uint16_t* in, uint8_t* out, size_t count, int32_t minimum, int32_t span,
                       bool isSigned);

}  // namespace qz
