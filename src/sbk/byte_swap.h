/*
 * Reverses the bytes of an integer of 1, 2, 4 or 8 bytes, so that 0x1234 becomes 0x3412, and
 * compiles only for little-endian targets.
 */
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

namespace qz {

static_assert(std::endian::native == std::endian::little);

template <std::integral T>
constexpr T ByteSwap(T value) {
  if constexpr (sizeof(T) == 1) return value;
  if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(value));
  if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(value));
  if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(value));
}

}  // namespace qz
