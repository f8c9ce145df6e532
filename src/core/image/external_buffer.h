// Buffers whose address somebody outside relies on: a caller's own, or one of the library's that is marked.
#pragma once

#include <cstdint>

#include "qzocore/image.h"

namespace qz {

// True if the buffer may be neither moved nor freed.
inline bool HasExternalBuffer(const Image& image) {
  return image.externalBufferCount > 0 || image.attributes->callersBuffer;
}

void IncrementExternalCount(Image& image);

// The one count that stands for a caller's own buffer stays.
void DecrementExternalCount(Image& image);

inline int32_t GetExternalCount(const Image& image) { return image.externalBufferCount; }

// Keeps the buffer of a destroyed image until its outstanding marks are released.
void DeferBufferRelease(void* buffer, uint64_t outstanding);

// Releases one mark of a deferred buffer, and the buffer with the last. Any other address is ignored.
void ReleaseExternalBufferReference(void* buffer);

// Forgets the deferred buffers, when the library unloads.
void ReleaseExternalBufferMarks();

}  // namespace qz
