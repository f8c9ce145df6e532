#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/resample/spline_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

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

void SplineSweepKernel(const float* y, const double* pivot, float* u, int n) {
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  for (int j = 0; j < kSplineLanes; ++j) u[j] = 0;
  for (int i = 1; i < n - 1; ++i) {
    const DoubleVector p = hn::Set(d, pivot[i]);
    const float* previous = y + (i - 1) * kSplineLanes;
    for (size_t j = 0; j < kSplineLanes; j += lanes) {
      const DoubleVector second =
          hn::Add(hn::Sub(Load(previous + j), hn::Mul(hn::Set(d, 2.0), Load(previous + kSplineLanes + j))),
                  Load(previous + 2 * kSplineLanes + j));
      const DoubleVector sum = hn::Sub(hn::Mul(hn::Set(d, 3.0), second),
                                       hn::Mul(hn::Set(d, 0.5), Load(u + (i - 1) * kSplineLanes + j)));
      Store(hn::Div(sum, p), u + i * kSplineLanes + j);
    }
  }
}

void SplineBackSubstituteKernel(const float* factor, float* u, int n) {
  float* y2 = u;
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  for (int j = 0; j < kSplineLanes; ++j) y2[(n - 1) * kSplineLanes + j] = 0;
  for (int k = n - 2; k >= 0; --k) {
    const DoubleVector f = hn::Set(d, factor[k]);
    for (size_t j = 0; j < kSplineLanes; j += lanes) {
      Store(hn::Add(hn::Mul(f, Load(y2 + (k + 1) * kSplineLanes + j)), Load(u + k * kSplineLanes + j)),
            y2 + k * kSplineLanes + j);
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

template <class T>
void Evaluate(const float* y, const float* y2, const SplinePosition* positions, int count, T* out) {
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  for (int i = 0; i < count; ++i) {
    const SplinePosition& at = positions[i];
    const float* yk = y + at.node * kSplineLanes;
    const float* y2k = y2 + at.node * kSplineLanes;
    const DoubleVector a = hn::Set(d, at.a), b = hn::Set(d, at.b);
    const DoubleVector cubicA = hn::Set(d, at.cubicA), cubicB = hn::Set(d, at.cubicB);
    for (size_t j = 0; j < kSplineLanes; j += lanes) {
      const DoubleVector cubic =
          hn::Div(hn::Add(hn::Mul(cubicB, Load(y2k + kSplineLanes + j)), hn::Mul(cubicA, Load(y2k + j))),
                  hn::Set(d, 6.0));
      const DoubleVector value =
          hn::Add(hn::Add(cubic, hn::Mul(Load(yk + kSplineLanes + j), b)), hn::Mul(Load(yk + j), a));
      StoreValue(value, out + i * kSplineLanes + j);
    }
  }
}

void EvaluateFloat(const float* y, const float* y2, const SplinePosition* positions, int count, float* out) {
  Evaluate(y, y2, positions, count, out);
}
void EvaluateU8(const float* y, const float* y2, const SplinePosition* positions, int count, uint8_t* out) {
  Evaluate(y, y2, positions, count, out);
}
void EvaluateI16(const float* y, const float* y2, const SplinePosition* positions, int count, int16_t* out) {
  Evaluate(y, y2, positions, count, out);
}
void EvaluateU16(const float* y, const float* y2, const SplinePosition* positions, int count, uint16_t* out) {
  Evaluate(y, y2, positions, count, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(SplineSweepKernel);
HWY_EXPORT(SplineBackSubstituteKernel);
HWY_EXPORT(EvaluateFloat);
HWY_EXPORT(EvaluateU8);
HWY_EXPORT(EvaluateI16);
HWY_EXPORT(EvaluateU16);

void SplineSweep(const float* y, const double* pivot, float* u, int n) {
  HWY_DYNAMIC_DISPATCH(SplineSweepKernel)(y, pivot, u, n);
}

void SplineBackSubstitute(const float* factor, float* u, int n) {
  HWY_DYNAMIC_DISPATCH(SplineBackSubstituteKernel)(factor, u, n);
}

void SplineEvaluate(const float* y, const float* y2, const SplinePosition* positions, int count, float* out) {
  HWY_DYNAMIC_DISPATCH(EvaluateFloat)(y, y2, positions, count, out);
}
void SplineEvaluate(const float* y, const float* y2, const SplinePosition* positions, int count,
                    uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(EvaluateU8)(y, y2, positions, count, out);
}
void SplineEvaluate(const float* y, const float* y2, const SplinePosition* positions, int count,
                    int16_t* out) {
  HWY_DYNAMIC_DISPATCH(EvaluateI16)(y, y2, positions, count, out);
}
void SplineEvaluate(const float* y, const float* y2, const SplinePosition* positions, int count,
                    uint16_t* out) {
  HWY_DYNAMIC_DISPATCH(EvaluateU16)(y, y2, positions, count, out);
}

}  // namespace qz
#endif
