// The steps of quadratic resampling of ordinary samples, several values at a time, in double precision and
// in the scalar rule's order of operations, so that every vector width gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// out[i] = row[i], widened.
void WidenSamples(const uint8_t* row, double* out, size_t count);
void WidenSamples(const int16_t* row, double* out, size_t count);
void WidenSamples(const uint16_t* row, double* out, size_t count);
void WidenSamples(const float* row, double* out, size_t count);

// out[i] = c + ((n - c) x next[i] + (p - c) x previous[i]) x 0.5, where c = row[centre[i]],
// n = row[centre[i] + stride] and p = row[centre[i] - stride].
void QuadraticAlong(const double* row, const int64_t* centre, int64_t stride, const double* next,
                    const double* previous, double* out, size_t count);

// out[i] = c + ((n - c) x next + (p - c) x previous) x 0.5, where c = centre[i], n = below[i] and
// p = above[i].
void QuadraticBetween(const double* above, const double* centre, const double* below, double next,
                      double previous, double* out, size_t count);

// out[i] = values[i] raised to `minimum` when below it, lowered to `maximum` when above it, then converted
// (integers truncated). A NaN stays a NaN.
void NarrowClamped(const double* values, double minimum, double maximum, uint8_t* out, size_t count);
void NarrowClamped(const double* values, double minimum, double maximum, int16_t* out, size_t count);
void NarrowClamped(const double* values, double minimum, double maximum, uint16_t* out, size_t count);
void NarrowClamped(const double* values, double minimum, double maximum, float* out, size_t count);

}  // namespace qz
