// The rows of a masked fill, several pixels at a time: every pixel whose mask byte is not 0 takes the
// value, and the others keep theirs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

void FillMaskedWords(uint8_t* row, const uint8_t* mask, uint8_t value, size_t count);
void FillMaskedWords(uint16_t* row, const uint8_t* mask, uint16_t value, size_t count);
void FillMaskedWords(uint32_t* row, const uint8_t* mask, uint32_t value, size_t count);
void FillMaskedWords(uint64_t* row, const uint8_t* mask, uint64_t value, size_t count);

}  // namespace qz
