// The rounding rules of region geometry.
#pragma once

#include <cmath>
#include <cstdint>

#include "sbk/checked.h"

namespace qz {

// Halves away from zero. Beyond i32 saturates; not-a-number gives 0.
inline int32_t RoundHalfAway(double value) {
  return SaturatingCast<int32_t>(value > 0 ? value + 0.5 : value - 0.5);
}

// Truncates, then adds one when the dropped fraction is at least 0.5: negative values are only truncated.
inline int32_t RoundHalfUpTruncating(double value) {
  const double whole = std::trunc(value);
  return SaturatingCast<int32_t>(value - whole >= 0.5 ? whole + 1 : whole);
}

inline int32_t Truncate(double value) { return SaturatingCast<int32_t>(value); }

// Thousandths of a degree in radians: the stored constant, divided in this order.
inline double ThousandthsToRadians(double angle) { return angle / 57.29577951 / 1000.0; }

}  // namespace qz
