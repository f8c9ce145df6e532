// The gradient vector rules on whole vectors, for processors with SSE4.1 or more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel/bayer/bayer_params.h"

namespace qz {

template <class Sample, class Term>
struct GradientVectorRow {
  const Sample* rows[5];  // source rows y-2 to y+2
  const Term* slots[3];   // the terms of rows y-1, y and y+1; entry t x n + (x - 1) for column x
  size_t n;
  int direction;
  bool unitGains;
  uint32_t factors[3];  // blue, green, red
  // 16-bit samples only.
  float gains[3];
  bool multiplied[3];
  uint32_t shift;
  Output16 output;
};

// Columns from `first`, a colour column, in whole vectors of pairs while they end before `last`; `last` is
// at most w - 2, the first column that the vectors may not write. Returns the first column not done.
size_t VectorGradientPairs(const GradientVectorRow<uint8_t, uint16_t>& r, void* destination, size_t first,
                           size_t last);
size_t VectorGradientPairs(const GradientVectorRow<uint16_t, uint32_t>& r, void* destination, size_t first,
                           size_t last);

// The terms of whole vectors of `count` samples from `sample`, as `ComputeGradientTerms` gives them.
// Returns how many are done.
size_t VectorGradientTerms(const uint8_t* sample, ptrdiff_t stride, uint16_t* slot, size_t n, size_t count);
size_t VectorGradientTerms(const uint16_t* sample, ptrdiff_t stride, uint32_t* slot, size_t n, size_t count);

}  // namespace qz
