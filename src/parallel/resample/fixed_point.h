// Positions in source pixels with 31 fractional bits, which step through a source without rounding drift.
#pragma once

#include <cstdint>

namespace qz {

struct FixedPoint31 {
  static constexpr uint32_t kOne = 0x80000000u;
  static constexpr uint32_t kHalf = 0x40000000u;

  int32_t integer = 0;
  uint32_t fraction = 0;  // below kOne

  // `value` is not negative. Both parts are truncated.
  static FixedPoint31 FromDouble(double value) {
    const auto integer = static_cast<int32_t>(value);
    return {integer, static_cast<uint32_t>((value - integer) * kOne)};
  }

  // The position as one number of 2^-31 steps, in which adding steps is a plain sum.
  uint64_t Bits() const { return uint64_t{static_cast<uint32_t>(integer)} << 31 | fraction; }
  static FixedPoint31 FromBits(uint64_t bits) {
    return {static_cast<int32_t>(bits >> 31), static_cast<uint32_t>(bits & (kOne - 1))};
  }

  FixedPoint31& operator+=(FixedPoint31 step) {
    fraction += step.fraction;
    if (fraction >= kOne) {
      integer += step.integer + 1;
      fraction -= kOne;
    } else {
      integer += step.integer;
    }
    return *this;
  }

  // The exact product with `n`.
  FixedPoint31 MulInt(uint32_t n) const {
    const uint64_t c = 2 * uint64_t{fraction} * n;
    return {static_cast<int32_t>(integer * n + static_cast<uint32_t>(c >> 32)),
            static_cast<uint32_t>((c >> 1) & (kOne - 1))};
  }

  // d x fraction, rounded to the nearest integer with halves upwards.
  int32_t MulFraction(int32_t d) const { return MulFraction(d, fraction); }

  // The same for a fraction up to kOne, which gives d itself.
  static int32_t MulFraction(int32_t d, uint32_t fraction) {
    const int64_t p = int64_t{2} * d * int64_t{fraction};
    return static_cast<int32_t>((p >> 32) + ((p >> 31) & 1));
  }

  // The same for |d| < 2^8, in 32-bit arithmetic: the fraction is split so that no product overflows, and
  // the low part's bits below the high part's unit cannot change the result.
  static int32_t MulFractionSmall(int32_t d, uint32_t fraction) {
    const int32_t high = d * static_cast<int32_t>(fraction >> 8);
    const int32_t low = (d * static_cast<int32_t>(fraction & 0xFF) + (1 << 30)) >> 8;
    return (high + low) >> 23;
  }
};

}  // namespace qz
