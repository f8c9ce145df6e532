#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/resample/spline_hwy.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "parallel/resample/spline_vectors.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Doubles, and the floats that they widen from and narrow to, lane for lane.
using Doubles = hn::ScalableTag<double>;
using Floats = hn::Rebind<float, Doubles>;
using Ints = hn::Rebind<int32_t, Doubles>;
using DoubleVector = hn::Vec<Doubles>;

// Where block row i starts.
constexpr ptrdiff_t Row(ptrdiff_t i) { return i * kSplineLanes; }

DoubleVector Load(const float* from) { return hn::PromoteTo(Doubles(), hn::LoadU(Floats(), from)); }

void Store(DoubleVector value, float* to) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
  // These targets narrow with saturation; the plain conversion keeps infinities and NaNs, as the rule does.
  double lanes[16 / sizeof(double)];
  hn::StoreU(value, Doubles(), lanes);
  for (size_t i = 0; i < hn::Lanes(Doubles()); ++i) to[i] = static_cast<float>(lanes[i]);
#else
  hn::StoreU(hn::DemoteTo(Floats(), value), Floats(), to);
#endif
}

// `value` narrowed to floats at `to`, and widened back.
DoubleVector Narrow(DoubleVector value, float* to) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
  Store(value, to);
  return Load(to);
#else
  const hn::Vec<Floats> narrowed = hn::DemoteTo(Floats(), value);
  hn::StoreU(narrowed, Floats(), to);
  return hn::PromoteTo(Doubles(), narrowed);
#endif
}

// A sweep step's quotient goes to a float. Multiplied by the pivot's reciprocal it is within four units in
// the last place of the double that the division gives, so both narrow to the same float in every rounding
// mode unless the product lies within eight units of a place where narrowing changes its result: a float,
// or the middle between two, also among the denormals, where flushing to zero starts, and at the ends of
// the float range. Below a float's precision a double holds 29 more bits, so those places are the multiples
// of 2^28 in them; such lanes take the division. A zero product has a zero dividend, and is exact.
hn::Mask<Doubles> NearAFloatEdge(DoubleVector product) {
  const Doubles d;
  const hn::RebindToUnsigned<Doubles> du;
  constexpr uint64_t kUnits = 8;
  const auto low =
      hn::And(hn::Add(hn::BitCast(du, product), hn::Set(du, kUnits)), hn::Set(du, (1ULL << 28) - 1));
  return hn::And(hn::RebindMask(d, hn::Lt(low, hn::Set(du, 2 * kUnits))), hn::Ne(product, hn::Zero(d)));
}

// Four runs of lanes at a time keep their sweeps in registers, each step waiting only on its own run's last.
constexpr size_t kRuns = 4;
static_assert(kSplineLanes % (kRuns * hn::MaxLanes(Doubles())) == 0);

void SplineSweepKernel(const float* y, const double* pivot, const double* reciprocal, float* u, int n) {
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  for (int j = 0; j < kSplineLanes; ++j) u[j] = 0;
  if (n < 3) return;
  const DoubleVector two = hn::Set(d, 2.0), three = hn::Set(d, 3.0), half = hn::Set(d, 0.5);
  for (size_t j = 0; j < kSplineLanes; j += kRuns * lanes) {
    // Each run's samples i - 1 and i, and its last u.
    const float* column = y + j;
    DoubleVector a0 = Load(column), a1 = Load(column + lanes), a2 = Load(column + 2 * lanes),
                 a3 = Load(column + 3 * lanes);
    column += kSplineLanes;
    DoubleVector b0 = Load(column), b1 = Load(column + lanes), b2 = Load(column + 2 * lanes),
                 b3 = Load(column + 3 * lanes);
    DoubleVector u0 = hn::Zero(d), u1 = u0, u2 = u0, u3 = u0;
    for (int i = 1; i < n - 1; ++i) {
      column += kSplineLanes;
      const DoubleVector c0 = Load(column), c1 = Load(column + lanes), c2 = Load(column + 2 * lanes),
                         c3 = Load(column + 3 * lanes);
      const auto sum = [&](DoubleVector before, DoubleVector at, DoubleVector after, DoubleVector last) {
        const DoubleVector second = hn::Add(hn::Sub(before, hn::Mul(two, at)), after);
        return hn::Sub(hn::Mul(three, second), hn::Mul(half, last));
      };
      const DoubleVector s0 = sum(a0, b0, c0, u0), s1 = sum(a1, b1, c1, u1), s2 = sum(a2, b2, c2, u2),
                         s3 = sum(a3, b3, c3, u3);
      const DoubleVector r = hn::Set(d, reciprocal[i]);
      DoubleVector q0 = hn::Mul(s0, r), q1 = hn::Mul(s1, r), q2 = hn::Mul(s2, r), q3 = hn::Mul(s3, r);
      const auto near = hn::Or(hn::Or(NearAFloatEdge(q0), NearAFloatEdge(q1)),
                               hn::Or(NearAFloatEdge(q2), NearAFloatEdge(q3)));
      if (HWY_UNLIKELY(!hn::AllFalse(d, near))) {
        const DoubleVector p = hn::Set(d, pivot[i]);
        q0 = hn::Div(s0, p), q1 = hn::Div(s1, p), q2 = hn::Div(s2, p), q3 = hn::Div(s3, p);
      }
      float* out = u + Row(i) + j;
      u0 = Narrow(q0, out);
      u1 = Narrow(q1, out + lanes);
      u2 = Narrow(q2, out + 2 * lanes);
      u3 = Narrow(q3, out + 3 * lanes);
      a0 = b0, a1 = b1, a2 = b2, a3 = b3;
      b0 = c0, b1 = c1, b2 = c2, b3 = c3;
    }
  }
}

// The stores of the pixel types, as the scalar rules give them.
void StoreValue(DoubleVector value, float* to) { Store(value, to); }

void StoreValue(DoubleVector value, uint8_t* to) {
  const Floats df;
  const hn::Vec<Floats> rounded = hn::DemoteTo(df, hn::Add(value, hn::Set(Doubles(), 0.5)));
  const auto clamped = hn::Min(hn::Max(rounded, hn::Zero(df)), hn::Set(df, 255.0f));
  const hn::Rebind<int32_t, Floats> di;
  hn::StoreU(hn::DemoteTo(hn::Rebind<uint8_t, Floats>(), hn::ConvertTo(di, clamped)),
             hn::Rebind<uint8_t, Floats>(), to);
}

void StoreValue(DoubleVector value, int16_t* to) {
  const Doubles d;
  const DoubleVector rounded = hn::Floor(hn::Add(value, hn::Set(d, 0.5)));
  const DoubleVector clamped = hn::Min(hn::Max(rounded, hn::Set(d, -32768.0)), hn::Set(d, 32767.0));
  hn::StoreU(hn::DemoteTo(hn::Rebind<int16_t, Doubles>(), hn::DemoteTo(Ints(), clamped)),
             hn::Rebind<int16_t, Doubles>(), to);
}

void StoreValue(DoubleVector value, uint16_t* to) {
  const Doubles d;
  const DoubleVector clamped =
      hn::Min(hn::Max(hn::Add(value, hn::Set(d, 0.5)), hn::Zero(d)), hn::Set(d, 65535.0));
  hn::StoreU(hn::DemoteTo(hn::Rebind<uint16_t, Doubles>(), hn::DemoteTo(Ints(), clamped)),
             hn::Rebind<uint16_t, Doubles>(), to);
}

// `value` rounded to a float, as a double.
DoubleVector Rounded(DoubleVector value) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
  double lanes[16 / sizeof(double)];
  hn::StoreU(value, Doubles(), lanes);
  for (size_t i = 0; i < hn::Lanes(Doubles()); ++i) lanes[i] = static_cast<float>(lanes[i]);
  return hn::LoadU(Doubles(), lanes);
#else
  return hn::PromoteTo(Doubles(), hn::DemoteTo(Floats(), value));
#endif
}

// The back-substitution from the last node to the first, each output evaluated as soon as the second
// derivatives of both its nodes are known: they and the samples stay in registers, and the second
// derivatives need no array of their own.
template <class T>
void BackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                               const SplinePosition* positions, int count, T* out, int n) {
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  const DoubleVector six = hn::Set(d, 6.0);
  for (size_t j = 0; j < kSplineLanes; j += kRuns * lanes) {
    // Node k + 1's second derivatives and samples, run by run.
    const float* last = y + Row(n - 1) + j;
    DoubleVector next0 = hn::Zero(d), next1 = next0, next2 = next0, next3 = next0;
    DoubleVector after0 = Load(last), after1 = Load(last + lanes), after2 = Load(last + 2 * lanes),
                 after3 = Load(last + 3 * lanes);
    int o = count - 1;
    for (int k = n - 2; k >= 0; --k) {
      const DoubleVector f = hn::Set(d, factor[k]);
      const float* at = u + Row(k) + j;
      const DoubleVector here0 = Rounded(hn::Add(hn::Mul(f, next0), Load(at)));
      const DoubleVector here1 = Rounded(hn::Add(hn::Mul(f, next1), Load(at + lanes)));
      const DoubleVector here2 = Rounded(hn::Add(hn::Mul(f, next2), Load(at + 2 * lanes)));
      const DoubleVector here3 = Rounded(hn::Add(hn::Mul(f, next3), Load(at + 3 * lanes)));
      const float* samples = y + Row(k) + j;
      const DoubleVector at0 = Load(samples), at1 = Load(samples + lanes), at2 = Load(samples + 2 * lanes),
                         at3 = Load(samples + 3 * lanes);
      for (; o >= 0 && positions[o].node == k; --o) {
        const SplinePosition& p = positions[o];
        const DoubleVector a = hn::Set(d, p.a), b = hn::Set(d, p.b);
        const DoubleVector cubicA = hn::Set(d, p.cubicA), cubicB = hn::Set(d, p.cubicB);
        const auto value = [&](DoubleVector y2k, DoubleVector y2k1, DoubleVector yk, DoubleVector yk1) {
          const DoubleVector cubic = hn::Div(hn::Add(hn::Mul(cubicB, y2k1), hn::Mul(cubicA, y2k)), six);
          return hn::Add(hn::Add(cubic, hn::Mul(yk1, b)), hn::Mul(yk, a));
        };
        T* to = out + Row(o) + j;
        StoreValue(value(here0, next0, at0, after0), to);
        StoreValue(value(here1, next1, at1, after1), to + lanes);
        StoreValue(value(here2, next2, at2, after2), to + 2 * lanes);
        StoreValue(value(here3, next3, at3, after3), to + 3 * lanes);
      }
      next0 = here0, next1 = here1, next2 = here2, next3 = here3;
      after0 = at0, after1 = at1, after2 = at2, after3 = at3;
    }
  }
}

void BackFloat(const float* y, const float* factor, const float* u, const SplinePosition* positions,
               int count, float* out, int n) {
  BackSubstituteAndEvaluate(y, factor, u, positions, count, out, n);
}
void BackU8(const float* y, const float* factor, const float* u, const SplinePosition* positions, int count,
            uint8_t* out, int n) {
  BackSubstituteAndEvaluate(y, factor, u, positions, count, out, n);
}
void BackI16(const float* y, const float* factor, const float* u, const SplinePosition* positions, int count,
             int16_t* out, int n) {
  BackSubstituteAndEvaluate(y, factor, u, positions, count, out, n);
}
void BackU16(const float* y, const float* factor, const float* u, const SplinePosition* positions, int count,
             uint16_t* out, int n) {
  BackSubstituteAndEvaluate(y, factor, u, positions, count, out, n);
}

// Lines are turned four at a time: interleaving four lines gives four lanes of each sample, which go to
// their place in the sample's block row.
constexpr int kQuad = 4;

template <class Stored, class Sample>
hn::Vec<hn::ScalableTag<Stored>> LoadLine(const Sample* from) {
  const hn::ScalableTag<Stored> d;
  if constexpr (std::is_same_v<Stored, Sample>) {
    return hn::LoadU(d, from);
  } else {
    const hn::Rebind<int32_t, decltype(d)> di;
    return hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(hn::Rebind<Sample, decltype(d)>(), from)));
  }
}

// Turns `count` lines of n samples into the block's lanes: `line(j, i)` loads a vector of samples i on of
// line j, `fetch(j, i)` gives where line j is read further on, and `sample(j, i)` gives one sample of the
// tail after the last whole vector. Lanes from `count` to kSplineLanes are zero.
template <class Stored, class Line, class Fetch, class Sample>
void TurnIntoLanes(int count, int n, Stored* block, const Line& line, const Fetch& fetch,
                   const Sample& sample) {
  const hn::ScalableTag<Stored> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  HWY_ALIGN Stored staged[kQuad * hn::MaxLanes(d)];
  const auto lineOrZero = [&](int j, int i) { return j < count ? line(j, i) : hn::Zero(d); };
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    for (int j = 0; j < count; ++j) hwy::Prefetch(fetch(j, i));
    for (int j = 0; j < kSplineLanes; j += kQuad) {
      hn::StoreInterleaved4(lineOrZero(j, i), lineOrZero(j + 1, i), lineOrZero(j + 2, i),
                            lineOrZero(j + 3, i), d, staged);
      for (int k = 0; k < lanes; ++k) {
        std::memcpy(block + Row(i + k) + j, staged + k * kQuad, sizeof(Stored) * kQuad);
      }
    }
  }
  for (; i < n; ++i) {
    for (int j = 0; j < kSplineLanes; ++j) block[Row(i) + j] = j < count ? sample(j, i) : Stored{};
  }
}

template <class Sample, class Stored>
void GatherLines(const Sample* first, ptrdiff_t stride, int count, int n, Stored* block) {
  // Thirty-two streams at once are more than the processor follows on its own.
  constexpr int kAhead = 512 / sizeof(Sample);
  TurnIntoLanes(
      count, n, block, [&](int j, int i) { return LoadLine<Stored>(first + j * stride + i); },
      [&](int j, int i) { return first + j * stride + std::min(i + kAhead, n - 1); },
      [&](int j, int i) { return static_cast<Stored>(first[j * stride + i]); });
}

// The same for one byte of four-byte pixels: sample i of line j is byte `channel` of pixel i, the line's
// pixels starting at first + j x stride bytes.
void GatherChannelKernel(const uint8_t* first, ptrdiff_t stride, int channel, int count, int n,
                         float* block) {
  const hn::ScalableTag<float> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const hn::Rebind<int32_t, decltype(d)> di;
  constexpr int kAhead = 512;
  TurnIntoLanes(
      count, n, block,
      [&](int j, int i) {
        hn::Vec<decltype(d8)> bytes[4];
        hn::LoadInterleaved4(d8, first + j * stride + 4 * i, bytes[0], bytes[1], bytes[2], bytes[3]);
        return hn::ConvertTo(d, hn::PromoteTo(di, bytes[channel]));
      },
      [&](int j, int i) { return first + j * stride + std::min(4 * i + kAhead, 4 * n - 1); },
      [&](int j, int i) { return static_cast<float>(first[j * stride + 4 * i + channel]); });
}

// The way back stages a tile of block rows in the order that de-interleaving wants, one tile ahead of the
// loads from it, so that no load waits for the narrow stores that it spans.
template <class T>
void ScatterLines(const T* block, int count, int m, T* first, ptrdiff_t stride) {
  const hn::ScalableTag<T> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  constexpr int kQuads = kSplineLanes / kQuad;
  HWY_ALIGN T staged[2][kQuads][kQuad * hn::MaxLanes(d)];
  const int quads = (count + kQuad - 1) / kQuad;
  const auto stage = [&](int i, T(*tile)[kQuad * hn::MaxLanes(d)]) {
    for (int q = 0; q < quads; ++q) {
      for (int k = 0; k < lanes; ++k) {
        std::memcpy(tile[q] + k * kQuad, block + Row(i + k) + q * kQuad, sizeof(T) * kQuad);
      }
    }
  };
  const auto store = [&](int i, T(*tile)[kQuad * hn::MaxLanes(d)]) {
    for (int q = 0; q < quads; ++q) {
      hn::Vec<decltype(d)> v0, v1, v2, v3;
      hn::LoadInterleaved4(d, tile[q], v0, v1, v2, v3);
      const int j = q * kQuad;
      hn::StoreU(v0, d, first + j * stride + i);
      if (j + 1 < count) hn::StoreU(v1, d, first + (j + 1) * stride + i);
      if (j + 2 < count) hn::StoreU(v2, d, first + (j + 2) * stride + i);
      if (j + 3 < count) hn::StoreU(v3, d, first + (j + 3) * stride + i);
    }
  };
  const int tiles = m / lanes;
  for (int t = 0; t <= tiles; ++t) {
    if (t < tiles) stage(t * lanes, staged[t % 2]);
    if (t > 0) store((t - 1) * lanes, staged[(t - 1) % 2]);
  }
  for (int i = tiles * lanes; i < m; ++i) {
    for (int j = 0; j < count; ++j) first[j * stride + i] = block[Row(i) + j];
  }
}

void GatherU8(const uint8_t* first, ptrdiff_t stride, int count, int n, float* block) {
  GatherLines(first, stride, count, n, block);
}
void GatherI16(const int16_t* first, ptrdiff_t stride, int count, int n, float* block) {
  GatherLines(first, stride, count, n, block);
}
void GatherU16(const uint16_t* first, ptrdiff_t stride, int count, int n, float* block) {
  GatherLines(first, stride, count, n, block);
}
void GatherFloat(const float* first, ptrdiff_t stride, int count, int n, float* block) {
  GatherLines(first, stride, count, n, block);
}
void GatherBytes(const uint8_t* first, ptrdiff_t stride, int count, int n, uint8_t* block) {
  GatherLines(first, stride, count, n, block);
}
void ScatterFloat(const float* block, int count, int m, float* first, ptrdiff_t stride) {
  ScatterLines(block, count, m, first, stride);
}
void ScatterU8(const uint8_t* block, int count, int m, uint8_t* first, ptrdiff_t stride) {
  ScatterLines(block, count, m, first, stride);
}
void ScatterI16(const int16_t* block, int count, int m, int16_t* first, ptrdiff_t stride) {
  ScatterLines(block, count, m, first, stride);
}
void ScatterU16(const uint16_t* block, int count, int m, uint16_t* first, ptrdiff_t stride) {
  ScatterLines(block, count, m, first, stride);
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(SplineSweepKernel);
HWY_EXPORT(BackFloat);
HWY_EXPORT(BackU8);
HWY_EXPORT(BackI16);
HWY_EXPORT(BackU16);
HWY_EXPORT(GatherU8);
HWY_EXPORT(GatherI16);
HWY_EXPORT(GatherU16);
HWY_EXPORT(GatherFloat);
HWY_EXPORT(GatherBytes);
HWY_EXPORT(GatherChannelKernel);
HWY_EXPORT(ScatterFloat);
HWY_EXPORT(ScatterU8);
HWY_EXPORT(ScatterI16);
HWY_EXPORT(ScatterU16);

void SplineSweep(const float* y, const double* pivot, const double* reciprocal, float* u, int n) {
  HWY_DYNAMIC_DISPATCH(SplineSweepKernel)(y, pivot, reciprocal, u, n);
}

void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, float* out, int n) {
  HWY_DYNAMIC_DISPATCH(BackFloat)(y, factor, u, positions, count, out, n);
}
void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, uint8_t* out, int n) {
  HWY_DYNAMIC_DISPATCH(BackU8)(y, factor, u, positions, count, out, n);
}
void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, int16_t* out, int n) {
  HWY_DYNAMIC_DISPATCH(BackI16)(y, factor, u, positions, count, out, n);
}
void SplineBackSubstituteAndEvaluate(const float* y, const float* factor, const float* u,
                                     const SplinePosition* positions, int count, uint16_t* out, int n) {
  HWY_DYNAMIC_DISPATCH(BackU16)(y, factor, u, positions, count, out, n);
}

void SplineGatherLines(const uint8_t* first, ptrdiff_t stride, int count, int n, float* block) {
  HWY_DYNAMIC_DISPATCH(GatherU8)(first, stride, count, n, block);
}
void SplineGatherLines(const int16_t* first, ptrdiff_t stride, int count, int n, float* block) {
  HWY_DYNAMIC_DISPATCH(GatherI16)(first, stride, count, n, block);
}
void SplineGatherLines(const uint16_t* first, ptrdiff_t stride, int count, int n, float* block) {
  HWY_DYNAMIC_DISPATCH(GatherU16)(first, stride, count, n, block);
}
void SplineGatherLines(const float* first, ptrdiff_t stride, int count, int n, float* block) {
  HWY_DYNAMIC_DISPATCH(GatherFloat)(first, stride, count, n, block);
}
void SplineGatherLines(const uint8_t* first, ptrdiff_t stride, int count, int n, uint8_t* block) {
  HWY_DYNAMIC_DISPATCH(GatherBytes)(first, stride, count, n, block);
}

void SplineGatherChannel(const uint8_t* first, ptrdiff_t stride, int channel, int count, int n,
                         float* block) {
  HWY_DYNAMIC_DISPATCH(GatherChannelKernel)(first, stride, channel, count, n, block);
}

void SplineScatterLines(const float* block, int count, int m, float* first, ptrdiff_t stride) {
  HWY_DYNAMIC_DISPATCH(ScatterFloat)(block, count, m, first, stride);
}
void SplineScatterLines(const uint8_t* block, int count, int m, uint8_t* first, ptrdiff_t stride) {
  HWY_DYNAMIC_DISPATCH(ScatterU8)(block, count, m, first, stride);
}
void SplineScatterLines(const int16_t* block, int count, int m, int16_t* first, ptrdiff_t stride) {
  HWY_DYNAMIC_DISPATCH(ScatterI16)(block, count, m, first, stride);
}
void SplineScatterLines(const uint16_t* block, int count, int m, uint16_t* first, ptrdiff_t stride) {
  HWY_DYNAMIC_DISPATCH(ScatterU16)(block, count, m, first, stride);
}

}  // namespace qz
#endif
