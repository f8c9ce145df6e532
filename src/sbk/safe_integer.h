// Arithmetic and narrowing that throw OutOfRange instead of wrapping.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

#include "sbk/exception.h"

namespace qz::sbk {

// Each result is a SafeInteger again, so a chain of sums is checked at every step.
class SafeInteger {
 public:
  constexpr explicit SafeInteger(uint32_t value) : value_(value) {}

  SafeInteger operator+(SafeInteger other) const {
    uint32_t sum;
    if (__builtin_add_overflow(value_, other.value_, &sum)) throw exception::OutOfRange();
    return SafeInteger(sum);
  }

  SafeInteger Doubled() const {
    // 0x7FFFFFFF still doubles to 0xFFFFFFFE; 0x80000000 would wrap to 0.
    if (value_ > UINT32_MAX / 2) throw exception::OutOfRange();
    return SafeInteger(value_ * 2);
  }

  constexpr uint32_t value() const { return value_; }

 private:
  uint32_t value_;
};

// Compares by mathematical value, so -1 as a uint32_t throws. The exception names the caller's
// line, through the default of `where`.
template <std::integral To, std::integral From>
To NumericCast(From value, SourceLocation where = SourceLocation::Current()) {
  if (!std::in_range<To>(value)) throw exception::OutOfRange(where);
  return static_cast<To>(value);
}

}  // namespace qz::sbk
