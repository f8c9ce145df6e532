// The decoder's reader: big-endian numbers from bytes in memory, inside a stack of nested bounds (file, box,
// marker segment) so that no parser reads past the structure it parses.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "core/memory.h"
#include "jpeg2000/exceptions.h"

namespace qz::jp2 {

class BoundedInput {
 public:
  explicit BoundedInput(std::span<const uint8_t> bytes) : data_(bytes.data()), end_(bytes.size()) {}

  size_t position() const { return cursor_; }
  // Bytes left in the innermost bound.
  size_t remaining() const { return limit() - cursor_; }
  const uint8_t* cursor() const { return data_ + cursor_; }

  // Opens a bound of `length` bytes from the cursor, cut at the end of the bound that holds it.
  void Push(uint64_t length) {
    const uint64_t end = cursor_ + (length < remaining() ? length : remaining());
    bounds_.push_back(static_cast<size_t>(end));
  }
  // Skips what is left of the innermost bound and closes it.
  void Pop() {
    cursor_ = bounds_.back();
    bounds_.pop_back();
  }
  size_t depth() const { return bounds_.size(); }

  // Checks that `count` items of `size` bytes are left before anything is allocated for them.
  void Require(uint64_t count, uint64_t size = 1) const {
    if (size != 0 && count > remaining() / size) throw ByteInputException(0);
  }

  uint8_t ReadU8() { return *Take(1); }
  uint16_t ReadU16() {
    const uint8_t* p = Take(2);
    return uint16_t(p[0] << 8 | p[1]);
  }
  uint32_t ReadU32() {
    const uint8_t* p = Take(4);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  uint64_t ReadU64() {
    const uint64_t high = ReadU32();
    return high << 32 | ReadU32();
  }
  // A component index: one byte for up to 256 components, else two.
  uint32_t ReadComponentIndex(uint32_t components) { return components < 257 ? ReadU8() : ReadU16(); }

  const uint8_t* Take(uint64_t n) {
    if (n > remaining()) throw ByteInputException(0);
    const uint8_t* p = data_ + cursor_;
    cursor_ += static_cast<size_t>(n);
    return p;
  }
  void Skip(uint64_t n) { Take(n); }

 private:
  size_t limit() const { return bounds_.empty() ? end_ : bounds_.back(); }

  const uint8_t* data_;
  size_t end_;
  size_t cursor_ = 0;
  Vector<size_t> bounds_;
};

// Pushes a bound for the lifetime of a parser and pops it on every way out.
class BoundScope {
 public:
  BoundScope(BoundedInput& input, uint64_t length) : input_(input), depth_(input.depth()) {
    input.Push(length);
  }
  BoundScope(const BoundScope&) = delete;
  BoundScope& operator=(const BoundScope&) = delete;
  ~BoundScope() {
    if (input_.depth() > depth_) input_.Pop();
  }

 private:
  BoundedInput& input_;
  size_t depth_;
};

}  // namespace qz::jp2
