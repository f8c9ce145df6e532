// An ordered sequence of bytes in blocks of 8,192, so that no byte moves until the chain is drained.
#pragma once

#include <cstdint>
#include <span>

#include "core/memory.h"

namespace qz::jp2 {

class ByteChain {
 public:
  static constexpr uint32_t kBlockSize = 8192;

  ByteChain() = default;
  ByteChain(ByteChain&&) = default;
  ByteChain& operator=(ByteChain&&) = default;

  // The bytes written and not yet read.
  uint64_t count() const { return count_; }

  void Write(std::span<const uint8_t> bytes);
  void WriteByte(uint8_t value);
  void WriteU16(uint16_t value);  // big-endian, as every field of the file
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);

  // Takes up to `size` bytes from the front into `destination`, releasing spent blocks; returns how many.
  uint64_t Read(uint8_t* destination, uint64_t size);

  // Moves every byte of `source` to the end of this chain; `source` is left empty.
  void Append(ByteChain&& source);

  void Clear();

  // Every byte, in one fresh block. Throws `ByteInputException` 0 if the chain holds fewer than it counts.
  Block<uint8_t> Gather();

 private:
  struct Chunk {
    Block<uint8_t> bytes;
    uint32_t readOffset = 0;
    uint32_t writeOffset = 0;
  };

  Chunk& Tail();

  Vector<Chunk> chunks_;
  size_t head_ = 0;  // the first chunk not yet fully read
  uint64_t count_ = 0;
};

}  // namespace qz::jp2
