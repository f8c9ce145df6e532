// The one buffer of the process into which display images are converted.
#pragma once

#include <cstdint>

namespace qz {

// A buffer of `height` rows of `width` x `bytesPerPixel` bytes, each rounded up to a multiple of 4; more than
// 2,147,483,647 bytes is QZ_ERROR_CONTAINER_LIMIT_INT32. It only grows, and a new block is zeroed.
uint8_t* GrowDisplayBuffer(int32_t width, int32_t height, int32_t bytesPerPixel);

// The row size that the last `GrowDisplayBuffer` set.
uint32_t DisplayBufferLineBytes();

// Releases the buffer, once the library is being unloaded.
void FreeDisplayBuffer() noexcept;

}  // namespace qz
