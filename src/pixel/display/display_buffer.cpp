/*
 * Holds a single block for the whole process, which grows on demand and is reused by later
 * requests that fit. A pointer handed out earlier dangles once a larger size is asked for, and
 * until then shows whatever was written last.
 */
#include "pixel/display/display_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/guard.h"
#include "core/memory.h"
#include "qzocore/display.h"

namespace qz {
namespace {

struct DisplayBuffer {
  uint8_t* block = nullptr;
  uint64_t capacity = 0;
  std::atomic<uint32_t> lineBytes = 0;
};

constinit DisplayBuffer displayBuffer;

}  // namespace

uint8_t* GrowDisplayBuffer(int32_t width, int32_t height, int32_t bytesPerPixel) {
  // Width 5 at 1 byte per pixel gives a row of 8 bytes.
  const uint64_t line = (uint64_t(std::max(width, 0)) * bytesPerPixel + 3) & ~uint64_t{3};
  const uint64_t size = line * std::max(height, 0);
  if (size > INT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  if (size > displayBuffer.capacity) {
    DisposeMemory(std::exchange(displayBuffer.block, nullptr));
    // Capacity drops to 0 before the allocation, so that a throwing `Allocate` leaves an empty
    // buffer instead of a size without a block.
    displayBuffer.capacity = 0;
    displayBuffer.block = static_cast<uint8_t*>(Allocate(size));
    std::memset(displayBuffer.block, 0, size);
    displayBuffer.capacity = size;
  }
  displayBuffer.lineBytes.store(static_cast<uint32_t>(line), std::memory_order_relaxed);
  return displayBuffer.block;
}

uint32_t DisplayBufferLineBytes() { return displayBuffer.lineBytes.load(std::memory_order_relaxed); }

void FreeDisplayBuffer() noexcept {
  DisposeMemory(std::exchange(displayBuffer.block, nullptr));
  displayBuffer.capacity = 0;
}

}  // namespace qz

uint32_t GetDisplayBufferLineBytes() { return qz::DisplayBufferLineBytes(); }
