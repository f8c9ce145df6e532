// One buffer of a stream, with what its receiver needs to know about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qzocore/com.h"

namespace qz::media {

class MediaSample {
 public:
  uint8_t* GetPointer() { return buffer_.data(); }
  const uint8_t* data() const { return buffer_.data(); }
  // The capacity of the buffer.
  size_t GetSize() const { return buffer_.size(); }
  size_t GetActualDataLength() const { return length_; }
  // E_INVALIDARG for a length beyond the capacity.
  HRESULT SetActualDataLength(size_t length);
  void SetTime(int64_t start, int64_t end) {
    start_ = start;
    end_ = end;
  }
  int64_t start() const { return start_; }
  int64_t end() const { return end_; }
  void SetSyncPoint(bool sync) { sync_ = sync; }
  bool IsSyncPoint() const { return sync_; }
  // Makes the capacity at least `size` bytes, keeping the data; E_OUTOFMEMORY when that fails.
  HRESULT Reserve(size_t size);
  // Exchanges the buffer with `bytes` of the same size, which takes the old contents; the data length is
  // all of it. False, changing nothing, when the sizes differ.
  bool ExchangeBuffer(std::vector<uint8_t>& bytes);

 private:
  std::vector<uint8_t> buffer_;
  size_t length_ = 0;
  int64_t start_ = 0;
  int64_t end_ = 0;
  bool sync_ = false;
};

struct AllocatorProperties {
  int32_t buffers = 0;
  int64_t bufferSize = 0;
};

// The sample of one output pin: whatever is asked, there is one buffer.
class SampleAllocator {
 public:
  // Sizes the buffer and reports what was granted. E_OUTOFMEMORY when it cannot be had.
  HRESULT SetProperties(const AllocatorProperties& request, AllocatorProperties& actual);
  MediaSample& sample() { return sample_; }

 private:
  MediaSample sample_;
};

}  // namespace qz::media
