// The cubic that enlarges sub-sampled components: Catmull-Rom, sample i at grid position i x d, edges
// replicated.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qz::jp2 {

// Weights of the four samples around a point `f` (0 to 1) past the second one.
inline void CubicWeights(double f, double w[4]) {
  const double f2 = f * f, f3 = f2 * f;
  w[0] = (-f3 + 2 * f2 - f) / 2;
  w[1] = (3 * f3 - 5 * f2 + 2) / 2;
  w[2] = (-3 * f3 + 4 * f2 + f) / 2;
  w[3] = (f3 - f2) / 2;
}

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Where grid position `x` falls among samples spaced `d` apart: the index of the sample at or before it, and
// the weights of the samples from one before that index.
struct CubicTap {
  int64_t first;
  double w[4];

  CubicTap(int64_t x, uint32_t d) : first(FloorDiv(x, d) - 1) {
    CubicWeights(double(x - (first + 1) * d) / d, w);
  }
};

// Sample `i` clamped to the samples [low, high).
inline int64_t Clamp(int64_t i, int64_t low, int64_t high) { return std::clamp<int64_t>(i, low, high - 1); }

}  // namespace qz::jp2
