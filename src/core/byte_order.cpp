/*
 * Reorders bytes in pixels and 32-bit values, and tells the machine's byte order.
 */
#include "core/byte_order.h"

#include <utility>

#include "qzocore/byte_order.h"
#include "sbk/byte_swap.h"

void qz::SwapRedBlue24(uint8_t* pixels, uint64_t count) {
  for (; count > 0; --count, pixels += 3) std::swap(pixels[0], pixels[2]);
}

int32_t IsLittleEndian() { return std::endian::native == std::endian::little; }
// The conversions take the machine as little-endian, so this one changes nothing.
uint32_t GetLittleEndianLong(uint32_t value) { return value; }
uint32_t GetBigEndianLong(uint32_t value) { return qz::ByteSwap(value); }
uint32_t GetSwappedLong(uint32_t value) { return qz::ByteSwap(value); }
