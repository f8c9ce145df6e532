#include <exception>

#include "cpuinfo/collectors/vendor_collectors.h"
#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

constexpr CPUModelName kTransmetaModels[] = {
    {5, 4, "Transmeta Crusoe TM3x00 / TM5x00"},
    {6, 4, "Transmeta Crusoe TM5800"},
    {15, 2, "Transmeta Efficeon TM8000"},
};

constexpr uint32_t kVendorBase = 0x80860000;

constexpr FunctionRange kTransmetaFunctions[] = {
    {0, 1},
    {0x80000000, 0x80000006},
    {0x80860001, 0x80860001},
    {0x80860003, 0x80860006},
};

// The vendor's own processor name, 16 bytes a function.
constexpr uint32_t kVendorNameFunctions[] = {0x80860003, 0x80860004, 0x80860005, 0x80860006};

constexpr uint32_t kLevel1Function = 0x80000005;
constexpr uint32_t kLevel2Function = 0x80000006;
constexpr uint32_t kPageSize = 4096;

CPUCacheDescriptor Tlb(uint32_t type, uint32_t associativity, uint32_t entriesField) {
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleTlb);
  d.level = 0;
  d.type = type;
  d.entryType = kEntriesPages;
  d.entrySize = kPageSize;
  d.associativity = associativity;
  d.entries = entriesField + 1;
  d.size = uint64_t{d.entries} * kPageSize;
  return d;
}

CPUCacheDescriptor Cache(uint32_t level, uint32_t type, uint64_t size, uint32_t associativity, uint32_t sets,
                         uint32_t lineSize, uint32_t apicId) {
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
  d.level = level;
  d.type = type;
  d.entryType = kEntriesLines;
  d.size = size;
  d.associativity = associativity;
  d.sets = sets;
  d.entrySize = lineSize;
  d.entries = lineSize != 0 ? static_cast<uint32_t>(size / lineSize) : 0;
  ApplySharing(d, apicId);
  return d;
}

// Level-1 registers: KB in bits 31-24, ways in 23-16, lines per tag in 15-8, line size in 7-0.
CPUCacheDescriptor Level1Cache(uint32_t type, uint32_t reg, uint32_t apicId) {
  return Cache(1, type, Field(reg, 24, 8) * KB, Field(reg, 16, 8), Field(reg, 8, 8), Field(reg, 0, 8),
               apicId);
}

}  // namespace

TransmetaDataCollector::TransmetaDataCollector(CpuInfoContext& context)
    : x86_x64_DataCollector(context, kTransmetaModels, "Transmeta") {}

bool TransmetaDataCollector::IsReservedCPUIDFunc(uint32_t function) const {
  return !InRanges(kTransmetaFunctions, function);
}

int32_t TransmetaDataCollector::CollectCPUIDFunctions() {
  const int32_t result = x86_x64_DataCollector::CollectCPUIDFunctions();
  if (result != 0) return result;
  try {
    const uint32_t highest = RawCPUIDData(context_, kVendorBase, 0).eax;
    for (uint64_t function = uint64_t{kVendorBase} + 1; function <= highest; ++function) {
      if (!IsReservedCPUIDFunc(static_cast<uint32_t>(function)))
        CollectCPUIDFunction(static_cast<uint32_t>(function));
    }
  } catch (const std::exception&) {
    return -4;
  }
  return 0;
}

void TransmetaDataCollector::FormatCPUName(CPUInfo& info) {
  x86_x64_DataCollector::FormatCPUName(info);
  if (info.name[0] == '\0') CopyRegisterText(info, kVendorNameFunctions);
  if (info.name[0] == '\0') FormatGenericName(info);
}

void TransmetaDataCollector::CollectCacheData(CPUInfo& info) {
  if (const RawCPUIDData* level1 = Find(kLevel1Function)) {
    const uint32_t tlbs = level1->ebx;
    if (tlbs != 0) {
      if (Field(tlbs, 16, 16) != 0)
        info.caches.push_back(Tlb(kTypeData, Field(tlbs, 24, 8), Field(tlbs, 16, 8)));
      if (Field(tlbs, 0, 16) != 0) {
        info.caches.push_back(Tlb(kTypeInstruction, Field(tlbs, 8, 8), Field(tlbs, 0, 8)));
      }
    }
    if (level1->ecx != 0) info.caches.push_back(Level1Cache(kTypeData, level1->ecx, info.apicId));
    if (level1->edx != 0) info.caches.push_back(Level1Cache(kTypeInstruction, level1->edx, info.apicId));
  }
  if (const RawCPUIDData* level2 = Find(kLevel2Function); level2 && level2->ecx != 0) {
    const uint32_t reg = level2->ecx;
    info.caches.push_back(Cache(2, kTypeUnified, Field(reg, 16, 16) * KB, Field(reg, 12, 4), Field(reg, 8, 4),
                                Field(reg, 0, 8), info.apicId));
  }
}

}  // namespace qz::cpu
