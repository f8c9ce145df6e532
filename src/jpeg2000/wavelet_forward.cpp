/*
 * Runs the forward wavelet in place, level by level, on the shrinking top-left corner of a plane.
 * For each level, strips of columns and then of rows are copied into a work area, lifted there,
 * and written back with low-pass samples before high-pass ones. The lifting types share one
 * interface, so the same templates serve the integer 5/3 and the float 9/7 filters. In the work
 * area the values of all lanes for one sample lie together, so the inner loops run over contiguous
 * memory.
 */
#include "jpeg2000/wavelet.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"

namespace qz::jp2 {
namespace {

// Rows are filtered in strips of this many, turned so that each row is one lane of the work area.
constexpr uint32_t kStripWidth = 16;
// Columns are filtered in wider strips, side by side in the work area: each row of a strip is a few cache
// lines of the plane.
constexpr uint32_t kColumnStripWidth = 64;

// A signal of `n` samples of `lanes` values each, sample i at `x + i * lanes`, with symmetric extension.
struct Lifting53 {
  using Sample = int32_t;
  // Odd samples are predicted first, then even ones are updated from the new odd ones; the inverse
  // depends on this order. At an end, the missing neighbour is replaced by the one on the other
  // side. 10, 12, 14, 20 becomes 10, 0, 16, 6. At least two samples are needed, or the mirrored
  // neighbour would lie outside the buffer.
  static void Analyse(int32_t* x, uint32_t n, uint32_t lanes) {
    for (uint32_t i = 1; i < n; i += 2) {
      int32_t* __restrict s = x + i * lanes;
      const int32_t* __restrict left = s - lanes;
      const int32_t* __restrict right = i + 1 < n ? s + lanes : left;
      for (uint32_t l = 0; l < lanes; ++l) s[l] -= (left[l] + right[l]) >> 1;
    }
    for (uint32_t i = 0; i < n; i += 2) {
      int32_t* __restrict s = x + i * lanes;
      const int32_t* __restrict right = i + 1 < n ? s + lanes : s - lanes;
      const int32_t* __restrict left = i > 0 ? s - lanes : right;
      for (uint32_t l = 0; l < lanes; ++l) s[l] += (left[l] + right[l] + 2) >> 2;
    }
  }
};

struct Lifting97 {
  using Sample = float;
  // One lifting step: every second sample from `first` gains the scaled sum of its neighbours,
  // with the same mirroring at the ends and the same need for two samples.
  static void Step(float* x, uint32_t n, uint32_t lanes, uint32_t first, float factor) {
    for (uint32_t i = first; i < n; i += 2) {
      float* __restrict s = x + i * lanes;
      const float* __restrict right = i + 1 < n ? s + lanes : s - lanes;
      const float* __restrict left = i > 0 ? s - lanes : right;
      for (uint32_t l = 0; l < lanes; ++l) s[l] += factor * (left[l] + right[l]);
    }
  }
  static void Analyse(float* x, uint32_t n, uint32_t lanes) {
    Step(x, n, lanes, 1, kLift97Alpha);
    Step(x, n, lanes, 0, kLift97Beta);
    Step(x, n, lanes, 1, kLift97Gamma);
    Step(x, n, lanes, 0, kLift97Delta);
    // Scaling comes after all four steps, with reciprocal factors for the low-pass and high-pass
    // samples.
    for (uint32_t i = 0; i < n; ++i) {
      float* s = x + i * lanes;
      const float scale = (i & 1) ? kLift97K : 1.0f / kLift97K;
      for (uint32_t l = 0; l < lanes; ++l) s[l] *= scale;
    }
  }
};

template <class Lifting>
void AnalyseColumns(PlaneSpan<typename Lifting::Sample> plane, typename Lifting::Sample* work) {
  using T = typename Lifting::Sample;
  const uint32_t n = plane.height;
  const uint32_t lowCount = (n + 1) / 2;
  for (uint32_t x0 = 0; x0 < plane.width; x0 += kColumnStripWidth) {
    const uint32_t lanes = std::min(kColumnStripWidth, plane.width - x0);
    for (uint32_t i = 0; i < n; ++i) std::memcpy(work + i * lanes, plane.row(i) + x0, lanes * sizeof(T));
    Lifting::Analyse(work, n, lanes);
    for (uint32_t i = 0; i < n; ++i) {
      // Separates the two halves: with 5 rows, rows 0, 2, 4 go to 0, 1, 2 and rows 1, 3 go to 3,
      // 4. The whole strip is in the work area by now, so overwriting the plane loses nothing.
      const uint32_t y = (i & 1) ? lowCount + i / 2 : i / 2;
      std::memcpy(plane.row(y) + x0, work + i * lanes, lanes * sizeof(T));
    }
  }
}

template <class Lifting>
void AnalyseRows(PlaneSpan<typename Lifting::Sample> plane, typename Lifting::Sample* work) {
  const uint32_t n = plane.width;
  const uint32_t lowCount = (n + 1) / 2;
  for (uint32_t y0 = 0; y0 < plane.height; y0 += kStripWidth) {
    const uint32_t lanes = std::min(kStripWidth, plane.height - y0);
    for (uint32_t l = 0; l < lanes; ++l) {
      const auto* row = plane.row(y0 + l);
      // Turns the strip on its side so that the lifting code for columns also serves rows.
      for (uint32_t i = 0; i < n; ++i) work[i * lanes + l] = row[i];
    }
    Lifting::Analyse(work, n, lanes);
    for (uint32_t l = 0; l < lanes; ++l) {
      auto* row = plane.row(y0 + l);
      for (uint32_t i = 0; i < lowCount; ++i) row[i] = work[2 * i * lanes + l];
      for (uint32_t i = 0; i < n / 2; ++i) row[lowCount + i] = work[(2 * i + 1) * lanes + l];
    }
  }
}

template <class Lifting>
void Analyse(PlaneSpan<typename Lifting::Sample> plane, uint32_t levels) {
  using T = typename Lifting::Sample;
  if (levels == 0 || plane.width == 0 || plane.height == 0) return;
  // Sized for the first level, which is the largest, so later levels reuse it.
  Vector<T> work(std::max(size_t{plane.height} * std::min(kColumnStripWidth, plane.width),
                          size_t{plane.width} * std::min(kStripWidth, plane.height)));
  for (uint32_t level = 0; level < levels; ++level) {
    // A signal of one sample at an even position is its own low-pass band.
    if (plane.height > 1) AnalyseColumns<Lifting>(plane, work.data());
    if (plane.width > 1) AnalyseRows<Lifting>(plane, work.data());
    // Only the low-pass corner goes on to the next level. The stride stays that of the full plane:
    // a 5 x 3 region is followed by 3 x 2, then 2 x 1.
    plane.width = (plane.width + 1) / 2;
    plane.height = (plane.height + 1) / 2;
  }
}

}  // namespace

void ForwardWavelet53(PlaneSpan<int32_t> plane, uint32_t levels) { Analyse<Lifting53>(plane, levels); }
void ForwardWavelet97(PlaneSpan<float> plane, uint32_t levels) { Analyse<Lifting97>(plane, levels); }

}  // namespace qz::jp2
