#include "cpuinfo/collectors/vendor_collectors.h"
#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

constexpr FunctionRange kCentaurFunctions[] = {
    {0, 1},
    {0x80000000, 0x80000006},
    {0x80000008, 0x80000008},
};

constexpr FeatureRule kCentaurFeatures[] = {
    {1, Reg::kEDX, 29, CPUFeature_TM()},     {1, Reg::kECX, 5, CPUFeature_VMX()},
    {1, Reg::kECX, 8, CPUFeature_TM2()},     {1, Reg::kECX, 18, CPUFeature_DCA()},
    {1, Reg::kECX, 20, CPUFeature_SSE4_2()}, {1, Reg::kECX, 28, CPUFeature_AVX()},
};

constexpr uint32_t kLevel1Function = 0x80000005;
constexpr uint32_t kLevel2Function = 0x80000006;
constexpr uint32_t kAddressSizeFunction = 0x80000008;
constexpr uint32_t kDefaultLineSize = 32;

CPUCacheDescriptor Tlb(uint32_t type, uint32_t entries, uint32_t associativity) {
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleTlb);
  d.level = 1;
  d.type = type;
  d.entryType = kEntriesPages;
  d.entries = entries;
  d.associativity = associativity;
  return d;
}

// Level 1: size in KB in bits 31-24 and ways in 23-16; level 2: size in bits 31-16 and the raw way field
// in 15-12. The line size is in the low byte either way.
CPUCacheDescriptor Cache(uint32_t level, uint32_t type, uint32_t reg) {
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
  d.level = level;
  d.type = type;
  d.entryType = kEntriesLines;
  d.size = (level == 1 ? Field(reg, 24, 8) : Field(reg, 16, 16)) * KB;
  d.associativity = level == 1 ? Field(reg, 16, 8) : Field(reg, 12, 4);
  d.entrySize = Field(reg, 0, 8) != 0 ? Field(reg, 0, 8) : kDefaultLineSize;
  d.entries = static_cast<uint32_t>(d.size / d.entrySize);
  return d;
}

}  // namespace

CentaurDataCollector::CentaurDataCollector(CpuInfoContext& context)
    : x86_x64_DataCollector(context, {}, "Centaur") {}

bool CentaurDataCollector::IsReservedCPUIDFunc(uint32_t function) const {
  return !InRanges(kCentaurFunctions, function);
}

void CentaurDataCollector::CollectFeatureFlags(CPUInfo& info) {
  x86_x64_DataCollector::CollectFeatureFlags(info);
  info.features.Remove(CPUFeature_PSE36());
  info.features.Remove(CPUFeature_MT());
  info.features.Remove(CPUFeature_SSE4_1());
  ApplyFeatureRules(kCentaurFeatures, info.features);
  CollectExtendedFeatureFlags(info);
}

void CentaurDataCollector::CollectExtendedFeatureFlags(CPUInfo& info) {
  x86_x64_DataCollector::CollectExtendedFeatureFlags(info);
  info.features.Remove(CPUFeature_Syscall());
  info.features.Remove(CPUFeature_RDTSCP());
  info.features.Remove(CPUFeature_x64());
}

void CentaurDataCollector::CollectTopology(CPUInfo& info) {
  if (const RawCPUIDData* sizes = Find(kAddressSizeFunction)) {
    info.physicalAddressBits = static_cast<uint8_t>(Field(sizes->eax, 0, 8));
    info.linearAddressBits = static_cast<uint8_t>(Field(sizes->eax, 8, 8));
  }
}

void CentaurDataCollector::CollectCacheData(CPUInfo& info) {
  if (const RawCPUIDData* level1 = Find(kLevel1Function)) {
    info.caches.push_back(Tlb(kTypeInstruction, Field(level1->ebx, 0, 8), Field(level1->ebx, 8, 8)));
    info.caches.push_back(Tlb(kTypeData, Field(level1->ebx, 16, 8), Field(level1->ebx, 24, 8)));
    info.caches.push_back(Cache(1, kTypeData, level1->ecx));
    info.caches.push_back(Cache(1, kTypeInstruction, level1->edx));
  }
  // These processors report their level-2 cache as a data cache.
  if (const RawCPUIDData* level2 = Find(kLevel2Function))
    info.caches.push_back(Cache(2, kTypeData, level2->ecx));
  ApplySharingToCaches(info);
}

}  // namespace qz::cpu
