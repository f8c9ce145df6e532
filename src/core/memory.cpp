/*
 * Puts a 16-byte header before each block that records its size and source, so that a block can be
 * resized or released from its address alone. `AllocateRaw` gets the memory, `BeginBlock` writes
 * the header and returns the address after it, and `Release` reads the source back to choose the
 * matching function. The hooks and the default source are process-wide atomics, and installing
 * hooks changes both.
 */
#include "core/memory.h"

#include <tbb/scalable_allocator.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/guard.h"
#include "core/physical_memory.h"

namespace qz {
namespace {

// Other modules know this layout. A pool block may lie at any address, hence the packing.
struct [[gnu::packed]] BlockHeader {
  // Header included: 116 for a request of 100 bytes.
  uint64_t totalSize;
  AllocationSource source;
  uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr auto kRelaxed = std::memory_order_relaxed;

constinit std::atomic<AllocationSource> defaultSource{QZ_SOURCE_HEAP};
constinit std::atomic<void* (*)(size_t)> allocateHook{std::malloc};
constinit std::atomic<void* (*)(void*, size_t)> resizeHook{std::realloc};
constinit std::atomic<void (*)(void*)> releaseHook{std::free};

const BlockHeader* HeaderOf(const void* block) { return static_cast<const BlockHeader*>(block) - 1; }
BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

uint64_t TotalSize(uint64_t size) {
  // A plain sum could wrap to a tiny total, as 2^64 - 1 plus 16 gives 15. The saturated sum is too
  // large for `ptrdiff_t` and is refused.
  return CheckedCast<ptrdiff_t>(SaturatingAdd(size, sizeof(BlockHeader)), QZ_ERROR_OUT_OF_MEMORY);
}

// Writes the header at `start`, which is null if the allocation failed, and returns the caller's address.
void* BeginBlock(void* start, uint64_t totalSize, AllocationSource source) {
  auto* header = static_cast<BlockHeader*>(NonNull(start, QZ_ERROR_OUT_OF_MEMORY));
  header->totalSize = totalSize;
  header->source = source;
  return header + 1;
}

void* AllocateRaw(AllocationSource source, uint64_t totalSize, uint32_t physicalFlag) {
  switch (source) {
    case QZ_SOURCE_HOOKS:
      return allocateHook.load(kRelaxed)(totalSize);
    case QZ_SOURCE_SCALABLE:
      return scalable_malloc(totalSize);
    case QZ_SOURCE_PHYSICAL:
      return AllocatePhysicalMemory(CheckedCast<uint32_t>(totalSize, QZ_ERROR_OUT_OF_MEMORY),
                                    physicalFlag == 1);
    default:
      // An unknown source is kept in the header as given and reaches the default case of `Release`
      // too, so `malloc` is paired with `free`.
      return std::malloc(totalSize);
  }
}

void Release(BlockHeader* header) {
  switch (header->source) {
    case QZ_SOURCE_HOOKS:
      return releaseHook.load(kRelaxed)(header);
    case QZ_SOURCE_POOL:
      // The memory belongs to whoever supplied it to `AllocateMemoryFromWhere`.
      return;
    case QZ_SOURCE_SCALABLE:
      return scalable_free(header);
    case QZ_SOURCE_PHYSICAL:
      return FreePhysicalMemory(header);
    default:
      return std::free(header);
  }
}

}  // namespace

void InstallAllocatorHooks(const AllocatorHooks& hooks) {
  allocateHook.store(hooks.allocate, kRelaxed);
  resizeHook.store(hooks.resize, kRelaxed);
  releaseHook.store(hooks.release, kRelaxed);
  // Older heap blocks keep their source in the header and are still released with `free`.
  defaultSource.store(QZ_SOURCE_HOOKS, kRelaxed);
}

void* Allocate(uint64_t size) { return AllocateFrom(defaultSource.load(kRelaxed), size, 0); }

void* AllocateFrom(AllocationSource source, uint64_t size, uint32_t physicalFlag) {
  const uint64_t total = TotalSize(size);
  return BeginBlock(AllocateRaw(source, total, physicalFlag), total, source);
}

void* Reallocate(void* block, uint64_t size) {
  if (size == 0) {
    DisposeMemory(block);
    return nullptr;
  }
  if (!block) return Allocate(size);

  BlockHeader* header = HeaderOf(block);
  const AllocationSource source = defaultSource.load(kRelaxed);
  if (header->source == source) {
    const uint64_t total = TotalSize(size);
    // The default source is either the hooks or the heap, so a match that is not the hooks is a
    // heap block. When `realloc` fails, the old block stays valid and `BeginBlock` throws.
    const auto resize = source == QZ_SOURCE_HOOKS ? resizeHook.load(kRelaxed) : std::realloc;
    return BeginBlock(resize(header, total), total, source);
  }
  void* moved = Allocate(size);
  // Copies what fits both: a block of 100 bytes keeps 100 when it grows to 200, and 40 when it
  // shrinks to 40. The old block is released after the copy, so a failed allocation leaves it
  // whole.
  std::memcpy(moved, block, std::min(size, header->totalSize - sizeof(BlockHeader)));
  Release(header);
  return moved;
}

void* AllocateMemoryBlock(uint64_t size) noexcept {
  return GuardedOr(nullptr, [&] { return Allocate(size); });
}

void* zcalloc(void*, unsigned items, unsigned size) noexcept {
  return AllocateMemoryBlock(uint64_t{items} * size);
}

void zcfree(void*, void* block) noexcept { DisposeMemory(block); }

Block<char> DuplicateString(std::string_view text) {
  Block<char> copy = AllocateBlock<char>(text.size() + 1);
  *std::ranges::copy(text, copy.get()).out = '\0';
  return copy;
}

}  // namespace qz

using namespace qz;

int32_t AllocateMemory(void** block, uint64_t size) {
  return AllocateMemoryFromWhere(block, size, defaultSource.load(kRelaxed), 0);
}

int32_t AllocateMemoryFromWhere(void** block, uint64_t size, uint32_t source, uint32_t physicalFlag) {
  return Guarded([&] {
    // Cleared first, so that a failure leaves the caller with null. For the pool, the supplied
    // memory must hold `size` plus 16 bytes, and the caller gets the address 16 bytes further on.
    void* const supplied = std::exchange(Required(block), nullptr);
    *block = source == QZ_SOURCE_POOL ? BeginBlock(supplied, TotalSize(size), QZ_SOURCE_POOL)
                                      : AllocateFrom(AllocationSource{source}, size, physicalFlag);
  });
}

int32_t ReallocateMemory(void** block, uint64_t size) {
  // The right side is evaluated first, so `Required` sees a null `block` before it is
  // dereferenced. If the call throws, the old pointer stays in place.
  return Guarded([&] { *block = Reallocate(Required(block), size); });
}

int32_t DisposeMemory(void* block) {
  if (block) Release(HeaderOf(block));
  return QZ_OK;
}

int32_t WasAllocatedFromMemoryPool(const void* block) {
  return block && HeaderOf(block)->source == QZ_SOURCE_POOL;
}

int32_t IsMemoryPoolLocked() { return 0; }
