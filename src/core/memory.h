// The library's allocator for C++ code. Everything here throws the status of a failed allocation.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qzocore/memory.h"
#include "sbk/checked.h"

namespace qz {

struct AllocatorHooks {
  void* (*allocate)(size_t size);
  void* (*resize)(void* block, size_t size);
  void (*release)(void* block);
};

// Makes `hooks` the default source. They must be able to release the blocks of earlier hooks.
void InstallAllocatorHooks(const AllocatorHooks& hooks);

[[nodiscard]] void* Allocate(uint64_t size);
[[nodiscard]] void* AllocateFrom(AllocationSource source, uint64_t size, uint32_t physicalFlag);

// As `ReallocateMemory`. If it throws, `block` is untouched.
[[nodiscard]] void* Reallocate(void* block, uint64_t size);

// Null on failure, for the allocation hooks of C libraries.
[[nodiscard]] void* AllocateMemoryBlock(uint64_t size) noexcept;

// zlib's allocation hooks (`alloc_func` and `free_func`). The size is counted in 64 bits, so a product that
// does not fit 32 bits is a real request and not a smaller block.
void* zcalloc(void* opaque, unsigned items, unsigned size) noexcept;
void zcfree(void* opaque, void* block) noexcept;

struct BlockDeleter {
  void operator()(const void* block) const { DisposeMemory(const_cast<void*>(block)); }
};

// A block of plain values. `release()` hands it to a caller, who frees it with `DisposeMemory`.
template <class T>
using Block = std::unique_ptr<T[], BlockDeleter>;

// The values are not initialised.
template <class T>
Block<T> AllocateBlock(uint64_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  return Block<T>(static_cast<T*>(Allocate(SaturatingMul(count, sizeof(T)))));
}

// A zero-terminated copy of `text`.
Block<char> DuplicateString(std::string_view text);

// The base of classes whose objects live in the library's memory.
struct Allocated {
  static void* operator new(size_t size) { return Allocate(size); }
  static void* operator new[](size_t size) { return Allocate(size); }
  static void operator delete(void* block) { DisposeMemory(block); }
  static void operator delete[](void* block) { DisposeMemory(block); }
};

template <class T>
struct Allocator {
  using value_type = T;

  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) {}

  T* allocate(size_t count) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    return static_cast<T*>(Allocate(SaturatingMul(count, sizeof(T))));
  }
  void deallocate(T* block, size_t) { DisposeMemory(block); }

  template <class U>
  bool operator==(const Allocator<U>&) const {
    return true;
  }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

template <class Key, class Value, class Less = std::less<>>
using Map = std::map<Key, Value, Less, Allocator<std::pair<const Key, Value>>>;

}  // namespace qz
