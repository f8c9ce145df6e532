#include "cpuinfo/collectors/intel_descriptor_bytes.h"

#include "cpuinfo/collectors/collector.h"

namespace qz::cpu {
namespace {

constexpr uint32_t kFull = kFullyAssociative;

struct CacheByte {
  uint8_t byte;
  uint32_t level;
  uint32_t type;
  uint64_t size;
  uint32_t ways;
  uint32_t lineSize;
  bool sectored = false;
  uint32_t entryType = kEntriesLines;
};

// Level 0 is used by the trace caches and the prefetchers, whose lines are micro-operations or fetches.
constexpr CacheByte kCacheBytes[] = {
    {0x06, 1, kTypeInstruction, 8 * KB, 4, 32},
    {0x08, 1, kTypeInstruction, 16 * KB, 4, 32},
    {0x09, 1, kTypeInstruction, 32 * KB, 4, 64},
    {0x30, 1, kTypeInstruction, 32 * KB, 8, 64},
    {0x0A, 1, kTypeData, 8 * KB, 2, 32},
    {0x0C, 1, kTypeData, 16 * KB, 4, 32},
    {0x0D, 1, kTypeData, 16 * KB, 4, 64},
    {0x0E, 1, kTypeData, 24 * KB, 6, 64},
    {0x2C, 1, kTypeData, 32 * KB, 8, 64},
    {0x60, 1, kTypeData, 16 * KB, 8, 64, true},
    {0x66, 1, kTypeData, 8 * KB, 4, 64, true},
    {0x67, 1, kTypeData, 16 * KB, 4, 64, true},
    {0x68, 1, kTypeData, 32 * KB, 4, 64, true},
    {0x21, 2, kTypeUnified, 256 * KB, 8, 64},
    {0x39, 2, kTypeUnified, 128 * KB, 4, 64, true},
    {0x3A, 2, kTypeUnified, 192 * KB, 6, 64, true},
    {0x3B, 2, kTypeUnified, 128 * KB, 2, 64, true},
    {0x3C, 2, kTypeUnified, 256 * KB, 4, 64, true},
    {0x3D, 2, kTypeUnified, 384 * KB, 6, 64, true},
    {0x3E, 2, kTypeUnified, 512 * KB, 4, 64, true},
    {0x41, 2, kTypeUnified, 128 * KB, 4, 32},
    {0x42, 2, kTypeUnified, 256 * KB, 4, 32},
    {0x43, 2, kTypeUnified, 512 * KB, 4, 32},
    {0x44, 2, kTypeUnified, 1 * MB, 4, 32},
    {0x45, 2, kTypeUnified, 2 * MB, 4, 32},
    {0x48, 2, kTypeUnified, 3 * MB, 12, 64},
    {0x4E, 2, kTypeUnified, 6 * MB, 24, 64},
    {0x78, 2, kTypeUnified, 1 * MB, 4, 64},
    {0x79, 2, kTypeUnified, 128 * KB, 8, 64, true},
    {0x7A, 2, kTypeUnified, 256 * KB, 8, 64, true},
    {0x7B, 2, kTypeUnified, 512 * KB, 8, 64, true},
    {0x7C, 2, kTypeUnified, 1 * MB, 8, 64, true},
    {0x7D, 2, kTypeUnified, 2 * MB, 8, 64},
    {0x7F, 2, kTypeUnified, 512 * KB, 2, 64},
    {0x80, 2, kTypeUnified, 512 * KB, 8, 64},
    {0x82, 2, kTypeUnified, 256 * KB, 8, 32},
    {0x83, 2, kTypeUnified, 512 * KB, 8, 32},
    {0x84, 2, kTypeUnified, 1 * MB, 8, 32},
    {0x85, 2, kTypeUnified, 2 * MB, 8, 32},
    {0x86, 2, kTypeUnified, 512 * KB, 4, 64},
    {0x87, 2, kTypeUnified, 1 * MB, 8, 64},
    {0x22, 3, kTypeUnified, 512 * KB, 4, 64, true},
    {0x23, 3, kTypeUnified, 1 * MB, 8, 64, true},
    {0x25, 3, kTypeUnified, 2 * MB, 8, 64, true},
    {0x29, 3, kTypeUnified, 4 * MB, 8, 64, true},
    {0x46, 3, kTypeUnified, 4 * MB, 4, 64},
    {0x47, 3, kTypeUnified, 8 * MB, 8, 64},
    {0x4A, 3, kTypeUnified, 6 * MB, 12, 64},
    {0x4B, 3, kTypeUnified, 8 * MB, 16, 64},
    {0x4C, 3, kTypeUnified, 12 * MB, 12, 64},
    {0x4D, 3, kTypeUnified, 16 * MB, 16, 64},
    {0xD0, 3, kTypeUnified, 512 * KB, 4, 64},
    {0xD1, 3, kTypeUnified, 1 * MB, 4, 64},
    {0xD2, 3, kTypeUnified, 2 * MB, 4, 64},
    {0xD6, 3, kTypeUnified, 1 * MB, 8, 64},
    {0xD7, 3, kTypeUnified, 2 * MB, 8, 64},
    {0xD8, 3, kTypeUnified, 4 * MB, 8, 64},
    {0xDC, 3, kTypeUnified, 1536 * KB, 12, 64},
    {0xDD, 3, kTypeUnified, 3 * MB, 12, 64},
    {0xDE, 3, kTypeUnified, 6 * MB, 12, 64},
    {0xE2, 3, kTypeUnified, 2 * MB, 16, 64},
    {0xE3, 3, kTypeUnified, 4 * MB, 16, 64},
    {0xE4, 3, kTypeUnified, 8 * MB, 16, 64},
    {0xEA, 3, kTypeUnified, 12 * MB, 24, 64},
    {0xEB, 3, kTypeUnified, 18 * MB, 24, 64},
    {0xEC, 3, kTypeUnified, 24 * MB, 24, 64},
    {0x49, 2, kTypeUnified, 4 * MB, 16, 64},
    {0x70, 0, kTypeTrace, 12288, 8, 1, false, kEntriesMicroOps},
    {0x71, 0, kTypeTrace, 16384, 8, 1, false, kEntriesMicroOps},
    {0x72, 0, kTypeTrace, 32768, 8, 1, false, kEntriesMicroOps},
    {0x73, 0, kTypeTrace, 65536, 8, 1, false, kEntriesMicroOps},
    {0xF0, 0, kTypePrefetch, 64, 0, 64},
    {0xF1, 0, kTypePrefetch, 128, 0, 64},
};

constexpr uint8_t kLevel2Or3Byte = 0x49;

struct TlbByte {
  uint8_t byte;
  uint32_t level;
  uint32_t type;
  uint32_t ways;
  uint64_t pageSize;
  uint64_t secondPageSize;  // goes to `sets`
  uint64_t thirdPageSize;   // goes to `altSize`
  uint32_t entries;
  bool shared = false;
};

constexpr TlbByte kTlbBytes[] = {
    {0x01, 0, kTypeInstruction, 4, 4 * KB, 0, 0, 32},
    {0x02, 0, kTypeInstruction, kFull, 4 * MB, 0, 0, 2},
    {0x03, 0, kTypeData, 4, 4 * KB, 0, 0, 64},
    {0x04, 0, kTypeData, 4, 4 * MB, 0, 0, 8},
    {0x05, 1, kTypeData, 4, 4 * MB, 0, 0, 32},
    {0x0B, 0, kTypeInstruction, 4, 4 * MB, 0, 0, 4},
    {0x4F, 0, kTypeInstruction, kFull, 4 * KB, 0, 0, 32},
    {0x50, 0, kTypeInstruction, kFull, 4 * KB, 2 * MB, 4 * MB, 64},
    {0x51, 0, kTypeInstruction, kFull, 4 * KB, 2 * MB, 4 * MB, 128},
    {0x52, 0, kTypeInstruction, kFull, 4 * KB, 2 * MB, 4 * MB, 256},
    {0x55, 0, kTypeInstruction, kFull, 2 * MB, 4 * MB, 0, 7},
    {0x56, 1, kTypeData, 4, 4 * MB, 0, 0, 16},
    {0x57, 1, kTypeData, 4, 4 * KB, 0, 0, 16},
    {0x59, 1, kTypeData, kFull, 4 * KB, 0, 0, 16},
    {0x5A, 0, kTypeData, 4, 2 * MB, 4 * MB, 0, 32},
    {0x5B, 0, kTypeData, kFull, 4 * KB, 4 * MB, 0, 64},
    {0x5C, 0, kTypeData, kFull, 4 * KB, 4 * MB, 0, 128},
    {0x5D, 0, kTypeData, kFull, 4 * KB, 4 * MB, 0, 256},
    {0x76, 1, kTypeInstruction, kFull, 2 * MB, 4 * MB, 0, 8},
    {0xB0, 0, kTypeInstruction, 4, 4 * KB, 0, 0, 128},
    {0xB1, 0, kTypeInstruction, 4, 4 * MB, 2 * MB, 0, 4},
    {0xB2, 0, kTypeInstruction, 4, 4 * KB, 0, 0, 64},
    {0xB3, 0, kTypeData, 4, 4 * KB, 0, 0, 128},
    {0xB4, 1, kTypeData, 4, 4 * KB, 0, 0, 256},
    {0xBA, 1, kTypeData, 4, 4 * KB, 0, 0, 64},
    {0xC0, 0, kTypeData, 4, 4 * KB, 4 * MB, 0, 8},
    {0xCA, 2, kTypeUnified, 4, 4 * KB, 0, 0, 512, true},
};

CPUCacheDescriptor FromCacheByte(const CacheByte& row) {
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
  d.level = row.level;
  d.type = row.type;
  d.associativity = row.ways;
  d.entryType = row.entryType;
  d.entrySize = row.lineSize;
  d.size = row.size;
  d.entries = static_cast<uint32_t>(row.size / row.lineSize);
  d.sectored = row.sectored;
  return d;
}

CPUCacheDescriptor FromTlbByte(const TlbByte& row) {
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleTlb);
  d.level = row.level;
  d.type = row.type;
  d.associativity = row.ways;
  d.entryType = kEntriesPages;
  d.entrySize = static_cast<uint32_t>(row.pageSize);
  d.sets = static_cast<uint32_t>(row.secondPageSize);
  d.altSize = row.thirdPageSize;
  d.entries = row.entries;
  d.size = row.entries * row.pageSize;
  d.shared = row.shared;
  return d;
}

}  // namespace

std::optional<CPUCacheDescriptor> DescriptorOfByte(uint8_t byte, bool level3Variant) {
  for (const CacheByte& row : kCacheBytes) {
    if (row.byte != byte) continue;
    CPUCacheDescriptor d = FromCacheByte(row);
    if (byte == kLevel2Or3Byte && level3Variant) d.level = 3;
    return d;
  }
  for (const TlbByte& row : kTlbBytes) {
    if (row.byte == byte) return FromTlbByte(row);
  }
  return std::nullopt;
}

}  // namespace qz::cpu
