// The gradient vector rules on whole vectors, for processors with SSE4.1 or more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parallel/bayer/bayer_params.h"
#include "parallel/bayer/gradient_rules.h"

namespace qz {

template <class Sample, class Term>
struct GradientVectorRow {
  const Sample* rows[5];         // source rows y-2 to y+2
  TermRow<const Term> slots[3];  // the terms of rows y-1, y and y+1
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

// The terms of a row's entries in whole vectors of each parity, from `row` (column 1), as
// `ComputeGradientTerms` gives them. `done` holds the first entry of each parity that is left, and is moved
// past the entries done.
void VectorGradientTerms(const uint8_t* row, ptrdiff_t stride, const TermRow<uint16_t>& terms,
                         size_t (&done)[2]);
void VectorGradientTerms(const uint16_t* row, ptrdiff_t stride, const TermRow<uint32_t>& terms,
                         size_t (&done)[2]);

}  // namespace qz
