// The wavelet transforms of T.800 Annex F, on a plane that they transform in place: after each level the
// low-pass quarter lies top left, HL top right, LH bottom left and HH bottom right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::jp2 {

// The constants of the irreversible 9/7 lifting (T.800 F.4.8.2).
inline constexpr float kLift97Alpha = -1.586134342059924f;
inline constexpr float kLift97Beta = -0.052980118572961f;
inline constexpr float kLift97Gamma = 0.882911075530934f;
inline constexpr float kLift97Delta = 0.443506852043971f;
inline constexpr float kLift97K = 1.230174104914001f;

template <class T>
struct PlaneSpan {
  T* data;
  ptrdiff_t stride;  // samples
  uint32_t width;
  uint32_t height;

  T* row(uint32_t y) const { return data + static_cast<ptrdiff_t>(y) * stride; }
};

// `levels` levels of analysis of a plane whose origin lies on an even position at every level: each level
// filters the columns, then the rows.
void ForwardWavelet53(PlaneSpan<int32_t> plane, uint32_t levels);
void ForwardWavelet97(PlaneSpan<float> plane, uint32_t levels);

}  // namespace qz::jp2

namespace qz::jp2 {

// Where one resolution of a tile-component lies on its own grid: the parity of its origin decides which
// samples are low-pass (those at even positions).
struct ResolutionSpan {
  int64_t x0, y0;
  uint32_t width, height;
};

// `levels` levels of synthesis of a plane that holds, for each level from the coarsest, the low-pass part
// top left and the high-pass bands beside and below it. `resolutions` has levels + 1 entries, resolution 0
// first.
void InverseWavelet53(PlaneSpan<int32_t> plane, const ResolutionSpan* resolutions, uint32_t levels);
void InverseWavelet97(PlaneSpan<float> plane, const ResolutionSpan* resolutions, uint32_t levels);

}  // namespace qz::jp2
