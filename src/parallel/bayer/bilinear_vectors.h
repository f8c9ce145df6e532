// The bilinear vector rules on whole vectors, for processors with SSE4.1 or more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel/bayer/bayer_params.h"

namespace qz {

struct BilinearVectorRow {
  int direction;
  bool columnZeroGreen;
  bool streamed;        // whether the row may be written past the caches
  uint32_t factors[3];  // blue, green, red; a channel whose factor is 1024 is not multiplied
  uint32_t shift;       // 0 for 8-bit samples
  Output16 output;
};

// Columns [first, last) in vectors of pairs of pixels; `last` is at most the row's last column, which the
// vectors read. Returns the first column done: the vectors do the columns from there to `last`, and none
// when fewer columns than a vector holds are given. RGB32 pixels for 8-bit samples; the output form for
// 16-bit ones.
size_t VectorBilinearPairs(const uint8_t* up, const uint8_t* row, const uint8_t* down, void* destination,
                           size_t first, size_t last, const BilinearVectorRow& r);
size_t VectorBilinearPairs(const uint16_t* up, const uint16_t* row, const uint16_t* down, void* destination,
                           size_t first, size_t last, const BilinearVectorRow& r);

}  // namespace qz
