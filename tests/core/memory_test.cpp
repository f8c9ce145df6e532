/*
 * Checks the block allocator through its public calls and through the 16 bytes that lie before
 * each block. HeaderOf reads the total size and the source from there, while Filled and
 * KeepsFilling write and verify a pattern, so a test can tell where a block came from and whether
 * its contents survived a resize. RefusingHooks replaces the installed allocator hooks for as long
 * as one object lives.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "qzocore/qzocore.h"

namespace qz {
namespace {

struct Header {
  uint64_t totalSize;
  uint32_t source;
};

// The size sits 16 bytes before the block, the source 8 bytes before it. The size counts the
// header too: a block resized to 60 bytes reads back as 76.
Header HeaderOf(const void* block) {
  Header header;
  std::memcpy(&header.totalSize, static_cast<const char*>(block) - 16, 8);
  std::memcpy(&header.source, static_cast<const char*>(block) - 8, 4);
  return header;
}

// Seven is odd, so the pattern repeats only after 256 bytes, and contents shifted by a few bytes
// do not pass for the original.
void* Filled(void* block, size_t size) {
  for (size_t i = 0; i < size; ++i) static_cast<uint8_t*>(block)[i] = static_cast<uint8_t>(i * 7);
  return block;
}

bool KeepsFilling(const void* block, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (static_cast<const uint8_t*>(block)[i] != static_cast<uint8_t>(i * 7)) return false;
  return true;
}

TEST(AllocateMemory, ZeroBytesGiveARealBlockFromTheInstalledHooks) {
  void* block = nullptr;
  ASSERT_EQ(AllocateMemory(&block, 0), QZ_OK);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeaderOf(block).totalSize, 16u);
  EXPECT_EQ(HeaderOf(block).source, QZ_SOURCE_HOOKS);
  EXPECT_EQ(DisposeMemory(block), QZ_OK);
}

TEST(ReallocateMemory, MovesBlocksOfOtherSourcesToTheDefaultOne) {
  // Source 0 is what an explicit request for "no source" makes; it is moved like the others.
  for (const uint32_t source : {0u, 3u, 5u, 6u}) {
    SCOPED_TRACE(source);
    void* block = nullptr;
    ASSERT_EQ(AllocateMemoryFromWhere(&block, 100, source, 0), QZ_OK);
    EXPECT_EQ(HeaderOf(block).source, source);
    Filled(block, 100);
    void* const old = block;
    ASSERT_EQ(ReallocateMemory(&block, 60), QZ_OK);
    // Only a block that already comes from QZ_SOURCE_HEAP may keep its address.
    if (source != QZ_SOURCE_HEAP) {
      EXPECT_NE(block, old);
    }
    EXPECT_EQ(HeaderOf(block).source, QZ_SOURCE_HOOKS);
    EXPECT_EQ(HeaderOf(block).totalSize, 76u);
    EXPECT_TRUE(KeepsFilling(block, 60));
    DisposeMemory(block);
  }
}

TEST(ReallocateMemory, GrowsInPlaceAndKeepsTheContents) {
  void* block = Filled(Allocate(10), 10);
  ASSERT_EQ(ReallocateMemory(&block, 100000), QZ_OK);
  EXPECT_TRUE(KeepsFilling(block, 10));
  EXPECT_EQ(HeaderOf(block).totalSize, 100016u);
  DisposeMemory(block);
}

TEST(ReallocateMemory, SizeZeroReleasesAndNullAllocates) {
  void* block = Allocate(8);
  ASSERT_EQ(ReallocateMemory(&block, 0), QZ_OK);
  EXPECT_EQ(block, nullptr);
  ASSERT_EQ(ReallocateMemory(&block, 8), QZ_OK);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeaderOf(block).totalSize, 24u);
  DisposeMemory(block);
  EXPECT_EQ(ReallocateMemory(nullptr, 8), QZ_ERROR_NULL_POINTER);
}

TEST(ReallocateMemory, FailureLeavesTheBlock) {
  void* block = Filled(Allocate(10), 10);
  void* const old = block;
  // Adding the 16 header bytes to UINT64_MAX would wrap to 15, a size that malloc could grant.
  // PTRDIFF_MAX does not wrap, but is more than malloc can give.
  EXPECT_EQ(ReallocateMemory(&block, UINT64_MAX), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(ReallocateMemory(&block, uint64_t{PTRDIFF_MAX}), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(block, old);
  EXPECT_TRUE(KeepsFilling(block, 10));
  DisposeMemory(block);
}

TEST(MemoryPool, TheCallersBlockGetsAHeaderAndIsNeverReleased) {
  alignas(16) uint8_t pool[48] = {};
  // The pointer goes in as the pool and comes back as pool + 16; the 48 bytes hold the header and
  // exactly the 32 requested.
  void* block = pool;
  ASSERT_EQ(AllocateMemoryFromWhere(&block, 32, QZ_SOURCE_POOL, 0), QZ_OK);
  EXPECT_EQ(block, pool + 16);
  EXPECT_EQ(HeaderOf(block).totalSize, 48u);
  EXPECT_EQ(WasAllocatedFromMemoryPool(block), 1);
  EXPECT_EQ(DisposeMemory(block), QZ_OK);

  // Resizing moves the contents to the default source; the pool block stays the caller's.
  Filled(block, 32);
  ASSERT_EQ(ReallocateMemory(&block, 40), QZ_OK);
  EXPECT_TRUE(KeepsFilling(block, 32));
  EXPECT_EQ(WasAllocatedFromMemoryPool(block), 0);
  DisposeMemory(block);

  void* missing = nullptr;
  EXPECT_EQ(AllocateMemoryFromWhere(&missing, 32, QZ_SOURCE_POOL, 0), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(WasAllocatedFromMemoryPool(nullptr), 0);
  EXPECT_EQ(DisposeMemory(nullptr), QZ_OK);
  EXPECT_EQ(IsMemoryPoolLocked(), 0);
}

TEST(PhysicalMemory, ComesFromTheImageMemoryModule) {
  void* block = nullptr;
  ASSERT_EQ(AllocateMemoryFromWhere(&block, 1000, QZ_SOURCE_PHYSICAL, 1), QZ_OK);
  EXPECT_LT(reinterpret_cast<uintptr_t>(block), uintptr_t{1} << 32);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  std::memset(block, 0xAB, 1000);
  EXPECT_EQ(DisposeMemory(block), QZ_OK);

  ASSERT_EQ(AllocateMemoryFromWhere(&block, 1 << 20, QZ_SOURCE_PHYSICAL, 0), QZ_OK);
  std::memset(block, 0xCD, 1 << 20);
  DisposeMemory(block);
}

TEST(PhysicalMemory, ASizeBeyond32BitsIsRefusedAndNotCut) {
  // Starts non-null to show that a refusal sets it to null. With the header the size is
  // 0x100000000, which cut to 32 bits would be 0.
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(AllocateMemoryFromWhere(&block, 0xFFFFFFF0u, QZ_SOURCE_PHYSICAL, 0), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(block, nullptr);
}

// Records what the default source is asked for, and refuses it.
class RefusingHooks {
 public:
  RefusingHooks() {
    requested = 0;
    InstallAllocatorHooks({[](size_t size) -> void* {
                             requested = size;
                             return nullptr;
                           },
                           std::realloc, std::free});
  }
  ~RefusingHooks() { InstallAllocatorHooks({std::malloc, std::realloc, std::free}); }

  // Static because the hook is a lambda without captures, which converts to a plain function
  // pointer and cannot reach a member of an object.
  static inline uint64_t requested = 0;
};

TEST(Zcalloc, CountsTheSizeIn64Bits) {
  const RefusingHooks hooks;
  // 0x10000 * 0x10000 is 2^32, or 0 in 32 bits, so the hook must see the full product plus 16.
  // Refusing it spares the test a 4 GiB block.
  EXPECT_EQ(zcalloc(nullptr, 0x10000, 0x10000), nullptr);
  EXPECT_EQ(RefusingHooks::requested, 0x100000000u + 16);
}

TEST(Zcalloc, BlocksGoBackThroughZcfree) {
  void* block = zcalloc(nullptr, 3, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeaderOf(block).totalSize, 31u);
  zcfree(nullptr, block);
}

}  // namespace
}  // namespace qz
