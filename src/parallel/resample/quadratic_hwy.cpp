/*
 * Widens rows of samples to double, evaluates a three-point quadratic rule along one row or
 * between three rows, and narrows the clamped results back to the sample type. The code up to
 * HWY_AFTER_NAMESPACE is compiled once for each instruction set, as foreach_target.h includes this
 * file again; the code under HWY_ONCE is compiled once and sends the public calls to the target
 * chosen at run time. The kernels work through whole vectors first and finish the remaining
 * elements with scalar code that follows the same rule.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/resample/quadratic_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <type_traits>

#include "parallel/resample/quadratic.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using Doubles = hn::ScalableTag<double>;
using Ints = hn::Rebind<int32_t, Doubles>;
using Indices = hn::Rebind<int64_t, Doubles>;
using DoubleVector = hn::Vec<Doubles>;

// The scalar rule of one value, for the lanes past the last whole vector.
double Through(double previous, double centre, double next, double weightNext, double weightPrevious) {
  return PlainCurve::Through(QuadraticNode{0, weightNext, weightPrevious}, previous, centre, next);
}

DoubleVector Through(DoubleVector previous, DoubleVector centre, DoubleVector next, DoubleVector weightNext,
                     DoubleVector weightPrevious) {
  // Mul and Add stay separate: a fused MulAdd rounds once instead of twice and could differ in the
  // last bit from targets or tail elements that don't fuse.
  const DoubleVector sum =
      hn::Add(hn::Mul(hn::Sub(next, centre), weightNext), hn::Mul(hn::Sub(previous, centre), weightPrevious));
  return hn::Add(centre, hn::Mul(sum, hn::Set(Doubles(), 0.5)));
}

// The narrow load takes as many elements as a vector has doubles, so a step reads no further than
// row[i + lanes - 1].
template <class T>
void Widen(const T* row, double* out, size_t count) {
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  // With four lanes and a count of 10, vectors cover elements 0 to 7 and the scalar loop takes 8
  // and 9. A count below the lane count goes to the scalar loop alone.
  for (; i + lanes <= count; i += lanes) {
    // Size stands in for type here: float is the one four-byte type instantiated. A 32-bit integer
    // type would be loaded as floats.
    if constexpr (sizeof(T) == 4) {
      hn::StoreU(hn::PromoteTo(d, hn::LoadU(hn::Rebind<float, Doubles>(), row + i)), d, out + i);
    } else {
      // The 8-bit and 16-bit types pass through int32_t, which holds all their values, as does
      // double, so nothing is rounded.
      const auto wide = hn::PromoteTo(Ints(), hn::LoadU(hn::Rebind<T, Doubles>(), row + i));
      hn::StoreU(hn::PromoteTo(d, wide), d, out + i);
    }
  }
  for (; i < count; ++i) out[i] = static_cast<double>(row[i]);
}

// HWY_EXPORT needs a plain function name, so each template instance gets a named wrapper.
void WidenU8(const uint8_t* row, double* out, size_t count) { Widen(row, out, count); }
void WidenI16(const int16_t* row, double* out, size_t count) { Widen(row, out, count); }
void WidenU16(const uint16_t* row, double* out, size_t count) { Widen(row, out, count); }
void WidenFloat(const float* row, double* out, size_t count) { Widen(row, out, count); }

// For each i, both centre[i] - stride and centre[i] + stride must be valid indices into `row`;
// nothing is checked here.
void QuadraticAlongKernel(const double* row, const int64_t* centre, int64_t stride, const double* next,
                          const double* previous, double* out, size_t count) {
  const Doubles d;
  const Indices di;
  const size_t lanes = hn::Lanes(d);
  // The stride counts doubles, not bytes: GatherIndex scales indices by the lane size.
  const auto offset = hn::Set(di, stride);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto at = hn::LoadU(di, centre + i);
    const DoubleVector value = Through(
        hn::GatherIndex(d, row, hn::Sub(at, offset)), hn::GatherIndex(d, row, at),
        hn::GatherIndex(d, row, hn::Add(at, offset)), hn::LoadU(d, next + i), hn::LoadU(d, previous + i));
    hn::StoreU(value, d, out + i);
  }
  for (; i < count; ++i) {
    const int64_t c = centre[i];
    out[i] = Through(row[c - stride], row[c], row[c + stride], next[i], previous[i]);
  }
}

// One pair of weights serves the whole row, so it is broadcast once, outside the loop.
void QuadraticBetweenKernel(const double* above, const double* centre, const double* below, double next,
                            double previous, double* out, size_t count) {
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  const DoubleVector weightNext = hn::Set(d, next), weightPrevious = hn::Set(d, previous);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    hn::StoreU(Through(hn::LoadU(d, above + i), hn::LoadU(d, centre + i), hn::LoadU(d, below + i), weightNext,
                       weightPrevious),
               d, out + i);
  }
  for (; i < count; ++i) out[i] = Through(above[i], centre[i], below[i], next, previous);
}

// The bounds must lie within the range of T, because the integer conversions rely on the clamp
// having brought numbers into that range.
template <class T>
void NarrowClampedTo(const double* values, double minimum, double maximum, T* out, size_t count) {
  const Doubles d;
  const size_t lanes = hn::Lanes(d);
  const DoubleVector low = hn::Set(d, minimum), high = hn::Set(d, maximum);
  size_t i = 0;
  constexpr bool kNarrowsWithSaturation = HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128;
  // The comparisons are false for a NaN, which therefore stays.
  for (; i + lanes <= count && !(std::is_same_v<T, float> && kNarrowsWithSaturation); i += lanes) {
    DoubleVector value = hn::LoadU(d, values + i);
    value = hn::IfThenElse(hn::Lt(value, low), low, value);
    value = hn::IfThenElse(hn::Gt(value, high), high, value);
    if constexpr (std::is_same_v<T, float>) {
      const hn::Rebind<float, Doubles> df;
      // With bounds of plus and minus FLT_MAX, a double such as 1e39 has already become FLT_MAX
      // here, and so doesn't narrow to infinity.
      hn::StoreU(hn::DemoteTo(df, value), df, out + i);
    } else {
      const hn::Rebind<T, Doubles> dt;
      // The step to int32_t truncates towards zero, 254.9 to 254 and -3.7 to -3; the second step
      // then only changes the width of a number already in range.
      hn::StoreU(hn::DemoteTo(dt, hn::DemoteTo(Ints(), value)), dt, out + i);
    }
  }
  // These targets narrow floats with saturation, which would turn a NaN into a number.
  for (; i < count; ++i) out[i] = static_cast<T>(Clamped(values[i], minimum, maximum));
}

void NarrowU8(const double* values, double minimum, double maximum, uint8_t* out, size_t count) {
  NarrowClampedTo(values, minimum, maximum, out, count);
}
void NarrowI16(const double* values, double minimum, double maximum, int16_t* out, size_t count) {
  NarrowClampedTo(values, minimum, maximum, out, count);
}
void NarrowU16(const double* values, double minimum, double maximum, uint16_t* out, size_t count) {
  NarrowClampedTo(values, minimum, maximum, out, count);
}
void NarrowFloat(const double* values, double minimum, double maximum, float* out, size_t count) {
  NarrowClampedTo(values, minimum, maximum, out, count);
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

// Each export builds a table with one entry per compiled target, and has to stand outside
// HWY_NAMESPACE to reach them all.
HWY_EXPORT(WidenU8);
HWY_EXPORT(WidenI16);
HWY_EXPORT(WidenU16);
HWY_EXPORT(WidenFloat);
HWY_EXPORT(QuadraticAlongKernel);
HWY_EXPORT(QuadraticBetweenKernel);
HWY_EXPORT(NarrowU8);
HWY_EXPORT(NarrowI16);
HWY_EXPORT(NarrowU16);
HWY_EXPORT(NarrowFloat);

void WidenSamples(const uint8_t* row, double* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(WidenU8)(row, out, count);
}
void WidenSamples(const int16_t* row, double* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(WidenI16)(row, out, count);
}
void WidenSamples(const uint16_t* row, double* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(WidenU16)(row, out, count);
}
void WidenSamples(const float* row, double* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(WidenFloat)(row, out, count);
}

// The target is looked up once per call, so passing a long run of elements spreads that cost.
void QuadraticAlong(const double* row, const int64_t* centre, int64_t stride, const double* next,
                    const double* previous, double* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(QuadraticAlongKernel)(row, centre, stride, next, previous, out, count);
}

void QuadraticBetween(const double* above, const double* centre, const double* below, double next,
                      double previous, double* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(QuadraticBetweenKernel)(above, centre, below, next, previous, out, count);
}

void NarrowClamped(const double* values, double minimum, double maximum, uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(NarrowU8)(values, minimum, maximum, out, count);
}
void NarrowClamped(const double* values, double minimum, double maximum, int16_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(NarrowI16)(values, minimum, maximum, out, count);
}
void NarrowClamped(const double* values, double minimum, double maximum, uint16_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(NarrowU16)(values, minimum, maximum, out, count);
}
void NarrowClamped(const double* values, double minimum, double maximum, float* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(NarrowFloat)(values, minimum, maximum, out, count);
}

}  // namespace qz
#endif
