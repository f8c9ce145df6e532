/*
 * Counts the outside marks on an image's buffer, and keeps a process-wide table of buffers that
 * outlive their image until their last mark is released and the memory is disposed of.
 */
#include "core/image/external_buffer.h"

#include "core/memory.h"
#include "core/process_table.h"

namespace qz {
namespace {

using Marks = Map<void*, uint64_t>;

constinit ProcessTable<Marks> deferredBuffers;

}  // namespace

void IncrementExternalCount(Image& image) { ++image.externalBufferCount; }

void DecrementExternalCount(Image& image) {
  // For a caller's own buffer the count falls from 2 to 1 and stays there; otherwise it stops at
  // 0.
  const int32_t permanent = image.attributes->callersBuffer ? 1 : 0;
  if (image.externalBufferCount > permanent) --image.externalBufferCount;
}

void DeferBufferRelease(void* buffer, uint64_t outstanding) {
  if (outstanding > 0) deferredBuffers.With([&](Marks& marks) { marks.emplace(buffer, outstanding); });
}

void ReleaseExternalBufferReference(void* buffer) {
  deferredBuffers.IfPresent([&](Marks& marks) {
    const auto mark = marks.find(buffer);
    if (mark == marks.end() || --mark->second > 0) return;
    marks.erase(mark);
    DisposeMemory(buffer);
  });
}

void ReleaseExternalBufferMarks() { deferredBuffers.Release(); }

}  // namespace qz
