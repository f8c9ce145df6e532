// Arithmetic on sizes and coordinates that come from outside.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace qz {

// What a saturating operation gives when the true result does not fit: no allocation or limit accepts it.
inline constexpr uint64_t kImpossibleSize = UINT64_MAX;

template <std::convertible_to<uint64_t>... More>
constexpr uint64_t SaturatingAdd(uint64_t sum, More... terms) {
  ((sum = __builtin_add_overflow(sum, static_cast<uint64_t>(terms), &sum) ? kImpossibleSize : sum), ...);
  return sum;
}

template <std::convertible_to<uint64_t>... More>
constexpr uint64_t SaturatingMul(uint64_t product, More... factors) {
  ((product = __builtin_mul_overflow(product, static_cast<uint64_t>(factors), &product) ? kImpossibleSize
                                                                                        : product),
   ...);
  return product;
}

// `value` as a `To`; throws `error` if it does not fit.
template <std::integral To, std::integral From, class Error>
constexpr To CheckedCast(From value, Error error) {
  if (!std::in_range<To>(value)) throw error;
  return static_cast<To>(value);
}

// The `To` nearest to `value`.
template <std::integral To, std::integral From>
constexpr To SaturatingCast(From value) {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

// Clamps, then truncates toward zero. Not-a-number gives 0.
template <std::integral To, std::floating_point From>
constexpr To SaturatingCast(From value) {
  if (value >= static_cast<From>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  if (value <= static_cast<From>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  return value == value ? static_cast<To>(value) : To{0};
}

// For a `value` of at least 0 and a positive `divisor`.
template <std::integral T>
constexpr T DivideRoundingUp(T value, std::type_identity_t<T> divisor) {
  return value / divisor + (value % divisor != 0);
}

template <std::integral T>
constexpr T RoundUpToMultiple(T value, std::type_identity_t<T> step) {
  return DivideRoundingUp(value, step) * step;
}

}  // namespace qz
