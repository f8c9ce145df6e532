// The 8-bit mixes of bilinear resampling, several values at a time. Each value is
// a + round(d x fraction / 2^31), halves up, worked out exactly as `FixedPoint31::MulFractionSmall` does,
// so every vector width gives the same bytes as the scalar rule. A mix of two bytes lies between them, so
// the rows mixed along are bytes too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// out[i] = mix of a[i] and b[i] at one fraction, as bytes.
void MixSmallBetween(const uint8_t* a, const uint8_t* b, uint32_t fraction, uint8_t* out, size_t count);

// out[i] = mix of row[column[i]] and row[column[i] + 1] at fraction[i]. `length` bytes of the row may be
// read.
void MixByteColumns(const uint8_t* row, int32_t length, const int32_t* column, const uint32_t* fraction,
                    uint8_t* out, size_t count);

// The same for pixels of four bytes, each byte its own value: out[4i + k] mixes byte k of pixels column[i]
// and column[i] + 1 of a row `width` pixels long at fraction[4i + k].
void MixPixelColumns(const uint8_t* row, int32_t width, const int32_t* column, const uint32_t* fraction,
                     uint8_t* out, size_t count);

}  // namespace qz
