// Rows of a bitmap copy, several pixels at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// out[i] = the grey of in[i] in blue, green and red, and 0 in the fourth byte: an 8-bit bitmap whose
// palette is the grey ramp, copied one to one.
void ExpandGreyRow(const uint8_t* in, uint32_t* out, size_t count);

// out[i] = palette[in[i]].
void LookUpRow(const uint8_t* in, const uint32_t* palette, uint32_t* out, size_t count);

}  // namespace qz
