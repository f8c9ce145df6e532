// The 8-bit mixes of bilinear resampling, several values at a time. Each value is
// a + round(d x fraction / 2^31), halves up, worked out exactly as `FixedPoint31::MulFractionSmall` does,
// so every vector width gives the same bytes as the scalar rule.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// out[i] = mix of a[i] and b[i] at fraction[i]; fractions go up to 2^31.
void MixSmallAlong(const uint8_t* a, const uint8_t* b, const uint32_t* fraction, int32_t* out, size_t count);

// out[i] = mix of a[i] and b[i] at one fraction, as bytes.
void MixSmallBetween(const int32_t* a, const int32_t* b, uint32_t fraction, uint8_t* out, size_t count);

// out[i] = mix of row[column[i]] and row[column[i] + 1] at fraction[i]. `length` bytes of the row may be
// read.
void MixByteColumns(const uint8_t* row, int32_t length, const int32_t* column, const uint32_t* fraction,
                    int32_t* out, size_t count);

// left[i] = row[column[i]] and right[i] = row[column[i] + 1], for pixels of four bytes.
void GatherPixelPairs(const uint32_t* row, const int32_t* column, uint32_t* left, uint32_t* right,
                      size_t count);

}  // namespace qz
