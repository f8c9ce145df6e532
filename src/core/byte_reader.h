#pragma once

#include <cstring>
#include <span>
#include <type_traits>

#include "qzocore/status.h"
#include "sbk/byte_swap.h"
#include "sbk/checked.h"

namespace qz {

using ByteSpan = std::span<const uint8_t>;

// The one way to read bytes that came from outside. Any attempt to pass their end throws `whenShort`.
class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes, KPLIBError_enum whenShort = QZ_ERROR_DATA_CORRUPTED)
      : bytes_(bytes), whenShort_(whenShort) {}

  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }
  bool atEnd() const { return remaining() == 0; }
  ByteSpan rest() const { return bytes_.subspan(position_); }

  // Checks that `count` elements can still be read. Call it before allocating for a stored count.
  void Require(uint64_t count, uint64_t elementSize = 1) const {
    if (SaturatingMul(count, elementSize) > remaining()) throw whenShort_;
  }

  ByteSpan Take(uint64_t size) {
    Require(size);
    position_ += size;
    return bytes_.subspan(position_ - size, size);
  }

  // A reader of the next `size` bytes alone.
  ByteReader TakeReader(uint64_t size) { return ByteReader(Take(size), whenShort_); }

  void Skip(uint64_t size) { Take(size); }

  void Seek(uint64_t position) {
    if (position > bytes_.size()) throw whenShort_;
    position_ = position;
  }

  // A little-endian number, or a plain record of them.
  template <class T>
  requires std::is_trivially_copyable_v<T> T Read() {
    T value;
    std::memcpy(&value, Take(sizeof value).data(), sizeof value);
    return value;
  }

  template <std::integral T>
  T ReadBigEndian() {
    return ByteSwap(Read<T>());
  }

 private:
  ByteSpan bytes_;
  size_t position_ = 0;
  KPLIBError_enum whenShort_;
};

}  // namespace qz
