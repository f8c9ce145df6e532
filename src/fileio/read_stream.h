// The memory that readers can take their bytes from, in place of a file.
#pragma once

#include <cstdint>
#include <cstring>

#include "qzocore/status.h"

namespace Oculon {

class ReadStream {
 public:
  virtual ~ReadStream() = default;
  virtual void Write(const void* data, uint64_t size) = 0;
  // Copies `size` bytes from the position, which does not move.
  virtual void Read(void* destination, uint64_t size) = 0;
  virtual uint8_t ReadByte() = 0;
  virtual void SetPosition(uint64_t position) = 0;
  virtual uint64_t GetPosition() const = 0;
  virtual uint64_t GetSize() const = 0;
  virtual bool IsWritable() const = 0;
};

// Over bytes that the caller owns.
class ReadCharStream final : public ReadStream {
 public:
  ReadCharStream(const void* data, uint64_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  void Write(const void*, uint64_t) override { throw QZ_ERROR_INTERNAL; }
  void Read(void* destination, uint64_t size) override {
    if (position_ > size_ || size > size_ - position_) throw QZ_ERROR_UNABLE_TO_READ_DATA;
    if (size) std::memcpy(destination, data_ + position_, size);
  }
  uint8_t ReadByte() override {
    uint8_t byte;
    Read(&byte, 1);
    return byte;
  }
  void SetPosition(uint64_t position) override { position_ = position; }
  uint64_t GetPosition() const override { return position_; }
  uint64_t GetSize() const override { return size_; }
  bool IsWritable() const override { return false; }

  const uint8_t* data() const { return data_; }

 private:
  uint64_t position_ = 0;
  const uint8_t* data_;
  uint64_t size_;
};

}  // namespace Oculon
