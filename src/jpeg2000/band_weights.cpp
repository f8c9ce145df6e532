#include "jpeg2000/band_weights.h"

#include <cmath>
#include <vector>

#include "core/memory.h"
#include "jpeg2000/mq_coder.h"
#include "jpeg2000/wavelet.h"

namespace qz::jp2 {
namespace {

// Beyond this depth each level multiplies the weight by 4, as the filters' DC gain dictates.
constexpr uint32_t kComputedLevels = 10;

// One level of synthesis of a real-valued signal of even length n, low band in x[0 .. n/2), high band after,
// with symmetric extension: the lifting steps of the forward transform undone in reverse order.
void Synthesise(Vector<double>& x, uint32_t n, WaveletKind kind) {
  Vector<double> s(n);
  for (uint32_t i = 0; i < n / 2; ++i) {
    s[2 * i] = x[i];
    s[2 * i + 1] = x[n / 2 + i];
  }
  auto step = [&](uint32_t first, double factor) {
    for (uint32_t i = first; i < n; i += 2) {
      const double right = i + 1 < n ? s[i + 1] : s[i - 1];
      const double left = i > 0 ? s[i - 1] : s[i + 1];
      s[i] += factor * (left + right);
    }
  };
  if (kind == WaveletKind::kReversible53) {
    step(0, -0.25);
    step(1, 0.5);
  } else {
    for (uint32_t i = 0; i < n; ++i) s[i] *= (i & 1) ? 1.0 / double(kLift97K) : double(kLift97K);
    step(0, -double(kLift97Delta));
    step(1, -double(kLift97Gamma));
    step(0, -double(kLift97Beta));
    step(1, -double(kLift97Alpha));
  }
  for (uint32_t i = 0; i < n; ++i) x[i] = s[i];
}

// The squared norm of the one-dimensional basis function of a coefficient in the low (or high) band of
// `level` levels.
double BasisNorm(WaveletKind kind, bool high, uint32_t level) {
  if (level == 0) return 1;
  const uint32_t n = 64u << level;
  Vector<double> x(n, 0.0);
  // A coefficient in the middle of its band at the deepest level.
  const uint32_t bandLength = n >> level;
  x[(high ? bandLength : 0) + bandLength / 2] = 1;
  for (uint32_t k = level; k >= 1; --k) Synthesise(x, n >> (k - 1), kind);
  double sum = 0;
  for (double v : x) sum += v * v;
  return sum;
}

}  // namespace

double BandWeight(WaveletKind kind, uint32_t orientation, uint32_t level) {
  if (level > kComputedLevels) return 4 * BandWeight(kind, orientation, level - 1);
  if (orientation == kBandLL) {
    const double low = BasisNorm(kind, false, level);
    return low * low;
  }
  const double high = BasisNorm(kind, true, level);
  if (orientation == kBandHH) return high * high;
  // The low-pass direction of an HL or LH band has one level less of low-pass synthesis behind it: its
  // basis is that of a low band at the same level.
  const double low = BasisNorm(kind, false, level);
  return high * low;
}

double ColourWeight(WaveletKind kind, uint32_t component) {
  static constexpr double kReversible[] = {3.0, 0.6875, 0.6875};
  static constexpr double kIrreversible[] = {3.0, 3.2584, 2.4755};
  if (component > 2) return 1;
  return kind == WaveletKind::kReversible53 ? kReversible[component] : kIrreversible[component];
}

}  // namespace qz::jp2
