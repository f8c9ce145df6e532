// The three steps of the cubic spline for ordinary samples, on a block of lines side by side: lane j of
// every row of a block is line j, and a block row holds `kSplineLanes` values. Each lane's arithmetic is
// that of the scalar rule, in the same order and precision, so every vector width gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

inline constexpr int kSplineLanes = 32;

// Where output position i lies: between nodes `node[i]` and `node[i] + 1`, with the linear weights `a` (of
// the left node) and `b`, and the cubic weights a^3 - a and b^3 - b.
struct SplinePosition {
  int32_t node;
  double a, b, cubicA, cubicB;
};

// u[i] = (3 x ((y[i-1] - 2 y[i]) + y[i+1]) - u[i-1] / 2) / pivot[i] for i in 1 .. n-2, with u[0] = 0.
// `reciprocal[i]` is 1 / pivot[i], which stands in for the division wherever that gives the same float.
void SplineSweep(const float* y, const double* pivot, const double* reciprocal, float* u, int n);

// The second derivatives, y2[n-1] = 0 and then y2[k] = factor[k] x y2[k+1] + u[k] from k = n-2 down to 0,
// and with them the value of each of the `count` positions: ((cubicB y2[k+1] + cubicA y2[k]) / 6 +
// y[k+1] b) + y[k] a, stored as the pixel type: rounded halves up and clamped for integers (U8 through
// single precision), as it is for floats. `positions` go up through the nodes; `u` is left as it was.
void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, float* out, int n);
void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, uint8_t* out, int n);
void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, int16_t* out, int n);
void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, uint16_t* out, int n);

// Turns `count` lines (at most `kSplineLanes`) of `n` samples side by side: block[i x kSplineLanes + j] is
// sample i of line j, which starts at first + j x stride. Lanes past `count` hold zeros. Every sample type
// is exact as a float; hues stay bytes.
void SplineGatherLines(const uint8_t* first, ptrdiff_t stride, int count, int n, float* block);
void SplineGatherLines(const int16_t* first, ptrdiff_t stride, int count, int n, float* block);
void SplineGatherLines(const uint16_t* first, ptrdiff_t stride, int count, int n, float* block);
void SplineGatherLines(const float* first, ptrdiff_t stride, int count, int n, float* block);
void SplineGatherLines(const uint8_t* first, ptrdiff_t stride, int count, int n, uint8_t* block);

// The same for byte `channel` (0 to 3) of four-byte pixels: sample i of line j is byte 4 i + channel from
// first + j x stride bytes.
void SplineGatherChannel(const uint8_t* first, ptrdiff_t stride, int channel, int count, int n, float* block);

// The way back for `m` values of each of the first `count` lanes.
void SplineScatterLines(const float* block, int count, int m, float* first, ptrdiff_t stride);
void SplineScatterLines(const uint8_t* block, int count, int m, uint8_t* first, ptrdiff_t stride);
void SplineScatterLines(const int16_t* block, int count, int m, int16_t* first, ptrdiff_t stride);
void SplineScatterLines(const uint16_t* block, int count, int m, uint16_t* first, ptrdiff_t stride);

}  // namespace qz
