#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "jpeg2000/wavelet.h"

namespace qz::jp2 {
namespace {

constexpr uint32_t kStripWidth = 16;
// Columns are filtered in wider strips: each row of a strip is a few cache lines of the plane.
constexpr uint32_t kColumnStripWidth = 64;

// A signal of `n` interleaved samples of `lanes` values each, sample i at `x + i * lanes`; samples of
// parity `lowParity` are low-pass. Borders mirror (T.800 F.3.7).
struct Synthesis53 {
  using Sample = int32_t;
  // floor((a + b + 2) / 4) and floor((a + b) / 2) without a wider type, so that they vectorise and cannot
  // overflow.
  static int32_t Quarter(int32_t a, int32_t b) {
    return (a >> 2) + (b >> 2) + (((a & 3) + (b & 3) + 2) >> 2);
  }
  static int32_t Half(int32_t a, int32_t b) { return (a >> 1) + (b >> 1) + (a & b & 1); }
  // Sums that leave the 32-bit range wrap; only damaged data gets there.
  static int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(b)); }
  static int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) - uint32_t(b)); }

  static void Synthesise(int32_t* x, uint32_t n, uint32_t lanes, uint32_t lowParity) {
    for (uint32_t i = lowParity; i < n; i += 2) {
      int32_t* __restrict s = x + i * lanes;
      const int32_t* __restrict right = i + 1 < n ? s + lanes : s - lanes;
      const int32_t* __restrict left = i > 0 ? s - lanes : right;
      for (uint32_t l = 0; l < lanes; ++l) s[l] = Sub(s[l], Quarter(left[l], right[l]));
    }
    for (uint32_t i = lowParity ^ 1; i < n; i += 2) {
      int32_t* __restrict s = x + i * lanes;
      const int32_t* __restrict right = i + 1 < n ? s + lanes : s - lanes;
      const int32_t* __restrict left = i > 0 ? s - lanes : right;
      for (uint32_t l = 0; l < lanes; ++l) s[l] = Add(s[l], Half(left[l], right[l]));
    }
  }
  // A single high-pass sample was doubled by the analysis.
  static int32_t Halve(int32_t v) { return v >> 1; }
};

struct Synthesis97 {
  using Sample = float;
  static void Step(float* x, uint32_t n, uint32_t lanes, uint32_t first, float factor) {
    for (uint32_t i = first; i < n; i += 2) {
      float* __restrict s = x + i * lanes;
      const float* __restrict right = i + 1 < n ? s + lanes : s - lanes;
      const float* __restrict left = i > 0 ? s - lanes : right;
      for (uint32_t l = 0; l < lanes; ++l) s[l] -= factor * (left[l] + right[l]);
    }
  }
  static void Scale(float* x, uint32_t n, uint32_t lanes, uint32_t first, float factor) {
    for (uint32_t i = first; i < n; i += 2) {
      float* __restrict s = x + i * lanes;
      for (uint32_t l = 0; l < lanes; ++l) s[l] *= factor;
    }
  }
  static void Synthesise(float* x, uint32_t n, uint32_t lanes, uint32_t lowParity) {
    Scale(x, n, lanes, lowParity, kLift97K);
    Scale(x, n, lanes, lowParity ^ 1, 1.0f / kLift97K);
    Step(x, n, lanes, lowParity, kLift97Delta);
    Step(x, n, lanes, lowParity ^ 1, kLift97Gamma);
    Step(x, n, lanes, lowParity, kLift97Beta);
    Step(x, n, lanes, lowParity ^ 1, kLift97Alpha);
  }
  static float Halve(float v) { return v * 0.5f; }
};

// Position of interleaved sample i among the low-pass samples (first `lowCount` of the source) or the
// high-pass ones.
inline uint32_t SourceIndex(uint32_t i, uint32_t lowParity, uint32_t lowCount) {
  return (i & 1) == lowParity ? (i - lowParity) / 2 : lowCount + (i - (lowParity ^ 1)) / 2;
}

// Rows are filtered in strips of `kStripWidth`, turned so that each row is one lane of the work area.
template <class S>
void SynthesiseRows(PlaneSpan<typename S::Sample> plane, uint32_t lowCount, uint32_t lowParity,
                    typename S::Sample* work) {
  const uint32_t n = plane.width;
  if (n == 1) {
    if (lowParity == 1) {
      for (uint32_t y = 0; y < plane.height; ++y) plane.row(y)[0] = S::Halve(plane.row(y)[0]);
    }
    return;
  }
  for (uint32_t y0 = 0; y0 < plane.height; y0 += kStripWidth) {
    const uint32_t lanes = std::min(kStripWidth, plane.height - y0);
    for (uint32_t l = 0; l < lanes; ++l) {
      const auto* row = plane.row(y0 + l);
      for (uint32_t i = lowParity, k = 0; i < n; i += 2, ++k) work[i * lanes + l] = row[k];
      for (uint32_t i = lowParity ^ 1, k = lowCount; i < n; i += 2, ++k) work[i * lanes + l] = row[k];
    }
    S::Synthesise(work, n, lanes, lowParity);
    for (uint32_t l = 0; l < lanes; ++l) {
      auto* row = plane.row(y0 + l);
      for (uint32_t i = 0; i < n; ++i) row[i] = work[i * lanes + l];
    }
  }
}

template <class S>
void SynthesiseColumns(PlaneSpan<typename S::Sample> plane, uint32_t lowCount, uint32_t lowParity,
                       typename S::Sample* work) {
  using T = typename S::Sample;
  const uint32_t n = plane.height;
  if (n == 1) {
    if (lowParity == 1) {
      for (uint32_t x = 0; x < plane.width; ++x) plane.row(0)[x] = S::Halve(plane.row(0)[x]);
    }
    return;
  }
  for (uint32_t x0 = 0; x0 < plane.width; x0 += kColumnStripWidth) {
    const uint32_t lanes = std::min(kColumnStripWidth, plane.width - x0);
    for (uint32_t i = 0; i < n; ++i) {
      std::memcpy(work + i * lanes, plane.row(SourceIndex(i, lowParity, lowCount)) + x0, lanes * sizeof(T));
    }
    S::Synthesise(work, n, lanes, lowParity);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(plane.row(i) + x0, work + i * lanes, lanes * sizeof(T));
  }
}

template <class S>
void Synthesise(PlaneSpan<typename S::Sample> plane, const ResolutionSpan* resolutions, uint32_t levels) {
  using T = typename S::Sample;
  if (levels == 0) return;
  const ResolutionSpan& full = resolutions[levels];
  if (full.width == 0 || full.height == 0) return;
  Vector<T> work(std::max(size_t{full.width} * std::min(kStripWidth, full.height),
                          size_t{full.height} * std::min(kColumnStripWidth, full.width)));
  for (uint32_t r = 1; r <= levels; ++r) {
    const ResolutionSpan& res = resolutions[r];
    const ResolutionSpan& low = resolutions[r - 1];
    PlaneSpan<T> part{plane.data, plane.stride, res.width, res.height};
    if (res.width == 0 || res.height == 0) continue;
    // Rows first: the analysis filtered columns first.
    SynthesiseRows<S>(part, low.width, static_cast<uint32_t>(res.x0 & 1), work.data());
    SynthesiseColumns<S>(part, low.height, static_cast<uint32_t>(res.y0 & 1), work.data());
  }
}

}  // namespace

void InverseWavelet53(PlaneSpan<int32_t> plane, const ResolutionSpan* resolutions, uint32_t levels) {
  Synthesise<Synthesis53>(plane, resolutions, levels);
}

void InverseWavelet97(PlaneSpan<float> plane, const ResolutionSpan* resolutions, uint32_t levels) {
  Synthesise<Synthesis97>(plane, resolutions, levels);
}

}  // namespace qz::jp2
