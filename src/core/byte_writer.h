#pragma once

#include <cstring>
#include <span>
#include <type_traits>

#include "core/byte_reader.h"
#include "core/memory.h"
#include "sbk/byte_swap.h"

namespace qz {

// Builds a string of bytes in memory.
class ByteWriter {
 public:
  size_t size() const { return bytes_.size(); }
  ByteSpan bytes() const { return bytes_; }
  Vector<uint8_t> Release() { return std::move(bytes_); }

  void WriteBytes(ByteSpan bytes) {
    if (!bytes.empty()) std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
  }

  void WriteZeros(size_t count) { Grow(count); }

  // A little-endian number, or a plain record of them. Name `T`, so that the width shows at the call.
  template <class T>
  requires std::is_trivially_copyable_v<T>
  void Write(const std::type_identity_t<T>& value) { std::memcpy(Grow(sizeof value), &value, sizeof value); }

  template <std::integral T>
  void WriteBigEndian(std::type_identity_t<T> value) {
    Write<T>(ByteSwap(value));
  }

  // Overwrites a value written earlier, such as a length that was not yet known.
  template <class T>
  requires std::is_trivially_copyable_v<T>
  void Patch(size_t position, const std::type_identity_t<T>& value) {
    std::memcpy(bytes_.data() + position, &value, sizeof value);
  }

 private:
  uint8_t* Grow(size_t count) {
    bytes_.resize(bytes_.size() + count);
    return bytes_.data() + bytes_.size() - count;
  }

  Vector<uint8_t> bytes_;
};

}  // namespace qz
