#include "cpuinfo/collectors/vendor_collectors.h"
#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

constexpr CPUModelName kCyrixModels[] = {
    {4, 4, "Cyrix MediaGX / GXm"},
    {4, 9, "Cyrix 5x86"},
    {5, 2, "Cyrix M1 6x86"},
    {5, 4, "Cyrix M1 WinChip (C6) MediaGX MMX Enhanced (GXm)"},
    {5, 8, "Cyrix M1 WinChip 2 (C6-2)"},
    {5, 9, "Cyrix M1 WinChip 3 (C6-2)"},
    {6, 0, "Cyrix MII (6x86MX)"},
    {6, 5, "Cyrix M2 (Cyrix III)"},
    {6, 6, "Cyrix WinChip C5A"},
    {6, 7, "Cyrix WinChip C5B / WinChip C5C"},
    {6, 8, "Cyrix WinChip C5N"},
    {6, 9, "Cyrix WinChip C5XL / WinChip C5P"},
};

constexpr FunctionRange kCyrixFunctions[] = {{0, 1}, {0x80000000, 0x80000005}};

constexpr uint32_t kLevel1Function = 0x80000005;
// The cache byte of the parts whose caches are known.
constexpr uint32_t kKnownCacheByte = 0x80;
constexpr uint8_t kFirstKnownModel = 4;
constexpr uint8_t kLastKnownModel = 5;

}  // namespace

bool CyrixFamilyDataCollector::IsReservedCPUIDFunc(uint32_t function) const {
  return !InRanges(kCyrixFunctions, function);
}

void CyrixFamilyDataCollector::CollectCacheData(CPUInfo& info) {
  const RawCPUIDData* level1 = Find(kLevel1Function);
  if (!level1) return;
  const char* vendor = vendorName_.c_str();
  if (model_ < kFirstKnownModel || model_ > kLastKnownModel) {
    context_.Log(LogLevel::kInfo, FormatText(128, "%s Unrecognized CPU Family:%d Model:%d Stepping:%d",
                                             vendor, family_, model_, stepping_));
  }
  if (const uint32_t cacheByte = Field(level1->ecx, 0, 8); cacheByte != kKnownCacheByte) {
    context_.Log(
        LogLevel::kNotice,
        FormatText(256,
                   "%s CPU F:%d M:%d S:%d unknown cache: %x; raw data: eax:%08x ebx:%08x ecx:%08x edx: "
                   "%08x - using defaults",
                   vendor, family_, model_, stepping_, cacheByte, level1->eax, level1->ebx, level1->ecx,
                   level1->edx));
  }
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
  d.level = 1;
  d.type = kTypeUnified;
  d.associativity = 4;
  d.entryType = kEntriesLines;
  d.size = 16384;
  d.entrySize = 16;
  d.entries = 1024;
  ApplySharing(d, info.apicId);
  info.caches.push_back(std::move(d));
}

CyrixDataCollector::CyrixDataCollector(CpuInfoContext& context)
    : CyrixFamilyDataCollector(context, kCyrixModels, "Cyrix") {}

void CyrixDataCollector::FormatCPUName(CPUInfo& info) {
  if (family_ == 5 && model_ == 2 && info.features.Has(CPUFeature_CX8())) {
    WriteName(info, "Cyrix 6x86L");
    return;
  }
  FormatGenericName(info);
}

NSCDataCollector::NSCDataCollector(CpuInfoContext& context) : CyrixFamilyDataCollector(context, {}, "NSC") {}

}  // namespace qz::cpu
