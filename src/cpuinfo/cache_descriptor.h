// One cache or translation buffer, as a data collector found it.
#pragma once

#include <cstdint>
#include <set>

namespace qz::cpu {

enum CacheRole : uint32_t { kRoleTlb = 1, kRoleCache = 2 };
enum CacheType : uint32_t {
  kTypeData = 1,
  kTypeInstruction = 2,
  kTypeUnified = 3,
  kTypeTrace = 4,
  kTypePrefetch = 5
};
enum CacheEntryType : uint32_t {
  kEntriesUnknown = 0,
  kEntriesPages = 1,
  kEntriesLines = 2,
  kEntriesMicroOps = 3
};

// Sizes of caches and pages are in bytes.
inline constexpr uint64_t KB = 1024;
inline constexpr uint64_t MB = 1024 * KB;

inline constexpr uint32_t kFullyAssociative = 0xFFFFFFFF;
inline constexpr uint32_t kNoSharingGroup = 0xFFFFFFFF;

struct CPUCacheDescriptor {
  uint32_t role = 0;
  uint32_t level = 0;
  uint32_t type = 0;
  uint32_t associativity = 0;  // ways, or kFullyAssociative
  uint32_t entryType = kEntriesUnknown;
  uint32_t entrySize = 0;  // page size or line size in bytes
  // Sets of CPUID function 4, a second page size of a function-2 TLB, or lines per tag of an AMD cache.
  uint32_t sets = 0;
  // A third page size, the upper bound of an AMD level-3 size, or the AMD TLB's further page size.
  uint64_t altSize = 0;
  uint32_t entries = 0;  // TLB entries or cache lines
  uint64_t size = 0;
  uint8_t fromFunction4 = 0;
  uint8_t writeBackLower = 1;
  uint8_t inclusive = 0;
  uint32_t sharingCount = 1;
  uint8_t sectored = 0;
  uint8_t shared = 0;
  uint8_t merged = 0;
  uint32_t sharingGroupId = kNoSharingGroup;
  uint32_t indexInGroup = kNoSharingGroup;
  std::set<uint16_t> sharingApicIds;

  uint32_t GetRole() const { return role; }
  uint32_t GetLevel() const { return level; }
  uint32_t GetType() const { return type; }
  uint32_t GetAssociativity() const { return associativity; }
  uint32_t GetEntryType() const { return entryType; }
  uint32_t GetEntrySize() const { return entrySize; }
  uint32_t GetEntries() const { return entries; }
  uint64_t GetSize() const { return size; }
  uint32_t GetSharingCount() const { return sharingCount; }
  uint8_t IsShared() const { return shared; }
  uint32_t GetSharingApicIdCount() const { return static_cast<uint32_t>(sharingApicIds.size()); }
  uint32_t GetSharingGroupId() const { return sharingGroupId; }
  uint32_t GetIndexInGroup() const { return indexInGroup; }

  // The index-th sharing APIC id in ascending order; 65535 past the end.
  uint16_t GetSharingApicId(uint32_t index) const {
    if (index >= sharingApicIds.size()) return 0xFFFF;
    auto id = sharingApicIds.begin();
    std::advance(id, index);
    return *id;
  }
};

}  // namespace qz::cpu
