/*
 * Manages a buffer whose vector size is the capacity, with the length of the valid data kept
 * apart.
 */
#include "media/graph/media_sample.h"

#include <new>

#include "media/graph/graph_ids.h"

namespace qz::media {

HRESULT MediaSample::SetActualDataLength(size_t length) {
  if (length > buffer_.size()) return E_INVALIDARG;
  length_ = length;
  return S_OK;
}

HRESULT MediaSample::Reserve(size_t size) {
  if (size <= buffer_.size()) return S_OK;
  try {
    // Growing may move the buffer, which invalidates pointers taken from it earlier.
    buffer_.resize(size);
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

bool MediaSample::ExchangeBuffer(std::vector<uint8_t>& bytes) {
  if (bytes.size() != buffer_.size()) return false;
  buffer_.swap(bytes);
  length_ = buffer_.size();
  return true;
}

HRESULT SampleAllocator::SetProperties(const AllocatorProperties& request, AllocatorProperties& actual) {
  if (request.bufferSize < 0) return E_INVALIDARG;
  if (const HRESULT reserved = sample_.Reserve(static_cast<size_t>(request.bufferSize)); reserved < 0)
    return reserved;
  actual.buffers = 1;
  // Reserve does not shrink, so the grant can exceed the request: asking for 100 bytes of a
  // 400-byte buffer reports 400.
  actual.bufferSize = static_cast<int64_t>(sample_.GetSize());
  return S_OK;
}

}  // namespace qz::media
