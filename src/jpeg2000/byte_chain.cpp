/*
 * Appends bytes to the last block and takes them from the first block not yet spent, so writes and
 * reads can alternate. Tail picks the block for a write, Write and WriteByte fill it and raise the
 * count, and Read lowers the count again. The wider numeric writers all end in Write.
 */
#include "jpeg2000/byte_chain.h"

#include <algorithm>
#include <cstring>

#include "jpeg2000/exceptions.h"

namespace qz::jp2 {

ByteChain::Chunk& ByteChain::Tail() {
  // A new chunk starts only when the last one is full, so every chunk before the last has been
  // filled to kBlockSize.
  if (chunks_.empty() || chunks_.back().writeOffset == kBlockSize) {
    chunks_.push_back({AllocateBlock<uint8_t>(kBlockSize), 0, 0});
  }
  return chunks_.back();
}

void ByteChain::Write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    Chunk& tail = Tail();
    const size_t take = std::min<size_t>(bytes.size(), kBlockSize - tail.writeOffset);
    std::memcpy(tail.bytes.get() + tail.writeOffset, bytes.data(), take);
    tail.writeOffset += static_cast<uint32_t>(take);
    count_ += take;
    bytes = bytes.subspan(take);
  }
}

void ByteChain::WriteByte(uint8_t value) {
  Chunk& tail = Tail();
  tail.bytes[tail.writeOffset++] = value;
  ++count_;
}

void ByteChain::WriteU16(uint16_t value) {
  const uint8_t bytes[] = {uint8_t(value >> 8), uint8_t(value)};
  Write(bytes);
}

void ByteChain::WriteU32(uint32_t value) {
  const uint8_t bytes[] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  Write(bytes);
}

void ByteChain::WriteU64(uint64_t value) {
  WriteU32(static_cast<uint32_t>(value >> 32));
  WriteU32(static_cast<uint32_t>(value));
}

uint64_t ByteChain::Read(uint8_t* destination, uint64_t size) {
  uint64_t copied = 0;
  while (copied < size && head_ < chunks_.size()) {
    Chunk& chunk = chunks_[head_];
    const uint64_t take = std::min<uint64_t>(size - copied, chunk.writeOffset - chunk.readOffset);
    std::memcpy(destination + copied, chunk.bytes.get() + chunk.readOffset, take);
    chunk.readOffset += static_cast<uint32_t>(take);
    copied += take;
    // Only a full block is freed once it is read. A partly filled last block stays, since later
    // writes continue in it; the next turn then takes 0 bytes and ends the loop.
    if (chunk.readOffset == chunk.writeOffset && chunk.writeOffset == kBlockSize) {
      chunk.bytes.reset();
      ++head_;
    } else if (take == 0) {
      break;
    }
  }
  count_ -= copied;
  if (count_ == 0) Clear();
  return copied;
}

void ByteChain::Append(ByteChain&& source) {
  // The bytes are copied rather than the blocks handed over, which keeps partly filled chunks out
  // of the middle of the list.
  for (size_t i = source.head_; i < source.chunks_.size(); ++i) {
    Chunk& chunk = source.chunks_[i];
    Write({chunk.bytes.get() + chunk.readOffset, chunk.writeOffset - chunk.readOffset});
  }
  source.Clear();
}

void ByteChain::Clear() {
  chunks_.clear();
  head_ = 0;
  count_ = 0;
}

Block<uint8_t> ByteChain::Gather() {
  const uint64_t size = count_;
  // An empty chain still yields a block, of one byte.
  Block<uint8_t> bytes = AllocateBlock<uint8_t>(std::max<uint64_t>(size, 1));
  if (Read(bytes.get(), size) != size) throw ByteInputException(0);
  return bytes;
}

}  // namespace qz::jp2
