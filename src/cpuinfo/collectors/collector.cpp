#include "cpuinfo/collectors/collector.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"
#include "cpuinfo/hypervisor.h"
#include "cpuinfo/topology.h"

namespace qz::cpu {
namespace {

constexpr FunctionRange kGenericFunctions[] = {{0, 1}};
constexpr FunctionRange kX86X64Functions[] = {{0, 1}, {0x80000000, 0x80000004}};

constexpr uint32_t kBrandStringFunctions[] = {0x80000002, 0x80000003, 0x80000004};

constexpr FeatureRule kGenericFeatures[] = {
    {1, Reg::kEDX, 0, CPUFeature_FPU()},   {1, Reg::kEDX, 3, CPUFeature_PSE()},
    {1, Reg::kEDX, 4, CPUFeature_RDTSC()}, {1, Reg::kEDX, 5, CPUFeature_MSR()},
    {1, Reg::kEDX, 6, CPUFeature_PAE()},   {1, Reg::kEDX, 8, CPUFeature_CX8()},
    {1, Reg::kEDX, 11, CPUFeature_SEP()},  {1, Reg::kEDX, 12, CPUFeature_MTRR()},
    {1, Reg::kEDX, 13, CPUFeature_PGE()},  {1, Reg::kEDX, 15, CPUFeature_CMOV()},
    {1, Reg::kEDX, 16, CPUFeature_PAT()},  {1, Reg::kEDX, 17, CPUFeature_PSE36()},
    {1, Reg::kEDX, 23, CPUFeature_MMX()},  {1, Reg::kEDX, 24, CPUFeature_FXSR()},
    {1, Reg::kEDX, 28, CPUFeature_MT()},   {1, Reg::kECX, 3, CPUFeature_MONITOR()},
    {1, Reg::kECX, 13, CPUFeature_CX16()},
};

constexpr FeatureRule kX86X64Features[] = {
    {1, Reg::kEDX, 25, CPUFeature_SSE()},    {1, Reg::kEDX, 26, CPUFeature_SSE2()},
    {1, Reg::kECX, 0, CPUFeature_SSE3()},    {1, Reg::kECX, 9, CPUFeature_SSSE3()},
    {1, Reg::kECX, 19, CPUFeature_SSE4_1()},
};

constexpr unsigned kHypervisorPresentBit = 31;  // ECX of function 1

constexpr FeatureRule kExtendedFeatures[] = {
    {0x80000001, Reg::kEDX, 11, CPUFeature_Syscall()},
    {0x80000001, Reg::kEDX, 20, CPUFeature_XD()},
    {0x80000001, Reg::kEDX, 27, CPUFeature_RDTSCP()},
    {0x80000001, Reg::kEDX, 29, CPUFeature_x64()},
};

}  // namespace

RawCPUIDData::RawCPUIDData(CpuInfoContext& context, uint32_t function, uint32_t funcData)
    : function(function), m_funcData(funcData), eax(0), ebx(0), ecx(0), edx(0) {
  eax = CPUIDQuery(context, function, funcData, ebx, ecx, edx);
}

uint32_t RawCPUIDData::Register(Reg reg) const {
  switch (reg) {
    case Reg::kEAX:
      return eax;
    case Reg::kEBX:
      return ebx;
    case Reg::kECX:
      return ecx;
    case Reg::kEDX:
      return edx;
  }
  return 0;
}

const RawCPUIDData* FindCPUIDResults(const CPUIDResults& results, uint32_t function, CPUIDResults* all) {
  const RawCPUIDData* first = nullptr;
  for (const RawCPUIDData& record : results) {
    if (record.function != function) continue;
    if (!first) first = &record;
    if (!all) break;
    all->push_back(record);
  }
  return first;
}

bool InRanges(std::span<const FunctionRange> ranges, uint32_t function) {
  for (const FunctionRange& range : ranges) {
    if (function >= range.first && function <= range.last) return true;
  }
  return false;
}

CPUCacheDescriptor NewCacheDescriptor(uint32_t role) {
  CPUCacheDescriptor descriptor;
  descriptor.role = role;
  return descriptor;
}

void ApplySharing(CPUCacheDescriptor& descriptor, uint32_t apicId) {
  const uint32_t bits = BitsFor(static_cast<uint16_t>(descriptor.sharingCount));
  const uint32_t low = bits >= 32 ? ~0u : (1u << bits) - 1;
  descriptor.indexInGroup = apicId & low;
  descriptor.sharingGroupId = apicId & ~low;
  descriptor.sharingApicIds.insert(static_cast<uint16_t>(apicId & 0xFF));
}

void ApplySharingToCaches(CPUInfo& info) {
  for (CPUCacheDescriptor& descriptor : info.caches) {
    if (descriptor.type >= kTypeData && descriptor.type <= kTypeUnified)
      ApplySharing(descriptor, info.apicId);
  }
}

void WriteName(CPUInfo& info, const char* text) { std::snprintf(info.name, sizeof info.name, "%s", text); }

int32_t CPUDataCollector::FillCPUInfo(CPUInfo& info) {
  RunFillSteps(info);
  return 0;
}

void CPUDataCollector::RunFillSteps(CPUInfo& info) {
  FillSignature(info);
  CollectFeatureFlags(info);
  FormatCPUName(info);
  CollectTopology(info);
  CollectCacheData(info);
}

Genericx86DataCollector::Genericx86DataCollector(CpuInfoContext& context,
                                                 std::span<const CPUModelName> modelNames,
                                                 std::string vendorName)
    : CPUDataCollector(context),
      cpuidPresent_(IsCPUIDAvailable(context) != 0),
      modelNames_(modelNames),
      vendorName_(std::move(vendorName)) {}

bool Genericx86DataCollector::IsReservedCPUIDFunc(uint32_t function) const {
  return !InRanges(kGenericFunctions, function);
}

int32_t Genericx86DataCollector::CollectData(uint32_t base) {
  if (IsReservedCPUIDFunc(base)) {
    context_.Log(LogLevel::kWarning,
                 "Genericx86DataCollector::CollectData() attempted to call reserved CPUID function.");
    return -2;
  }
  if (!cpuidPresent_) return -2;
  try {
    const uint32_t highest = RawCPUIDData(context_, base, 0).eax;
    // A 64-bit counter keeps the loop finite when a range ends at the largest function number.
    for (uint64_t function = uint64_t{base} + 1; function <= highest; ++function) {
      if (!IsReservedCPUIDFunc(static_cast<uint32_t>(function))) {
        CollectCPUIDFunction(static_cast<uint32_t>(function));
      }
    }
  } catch (const std::exception&) {
    return -4;
  }
  return 0;
}

void Genericx86DataCollector::CollectCPUIDFunction(uint32_t function) { Record(function, 0); }

void Genericx86DataCollector::DecodeSignature() {
  const RawCPUIDData* leaf1 = Find(1);
  if (!leaf1) return;
  signature_ = leaf1->eax;
  stepping_ = static_cast<uint8_t>(Field(leaf1->eax, 0, 4));
  model_ = static_cast<uint8_t>(Field(leaf1->eax, 4, 4));
  family_ = static_cast<uint8_t>(Field(leaf1->eax, 8, 4));
  processorType_ = static_cast<uint8_t>(Field(leaf1->eax, 12, 2));
  extendedModel_ = static_cast<uint8_t>(Field(leaf1->eax, 16, 4));
  extendedFamily_ = static_cast<uint8_t>(Field(leaf1->eax, 20, 8));
}

int32_t Genericx86DataCollector::FillCPUInfo(CPUInfo& info) {
  if (results_.empty()) return -3;
  try {
    DecodeSignature();
    RunFillSteps(info);
  } catch (const std::exception&) {
    return -4;
  }
  return 0;
}

void Genericx86DataCollector::FillSignature(CPUInfo& info) {
  info.family = family_;
  info.model = model_;
  info.stepping = stepping_;
  info.apicId = info.processorIndex & 0xFF;
  info.apicIdByte = static_cast<uint8_t>(info.processorIndex);
}

void Genericx86DataCollector::ApplyFeatureRules(std::span<const FeatureRule> rules,
                                                CPUFeatureFlags& features) const {
  for (const FeatureRule& rule : rules) {
    const RawCPUIDData* record = Find(rule.function);
    if (record && record->Bit(rule.reg, rule.bit)) features |= rule.feature;
  }
}

void Genericx86DataCollector::CollectFeatureFlags(CPUInfo& info) {
  if (IsVLXHypervisorRunning(context_)) info.features |= CPUFeature_VLX();
  ApplyFeatureRules(kGenericFeatures, info.features);
}

const char* Genericx86DataCollector::ModelName() const {
  for (const CPUModelName& row : modelNames_) {
    if (row.family == family_ && row.model == model_) return row.name;
  }
  return nullptr;
}

void Genericx86DataCollector::FormatGenericName(CPUInfo& info) const {
  if (const char* name = ModelName()) {
    WriteName(info, name);
    return;
  }
  std::snprintf(info.name, sizeof info.name, "%s Family: %x Model: %x Stepping: %d CPU", vendorName_.c_str(),
                info.family, info.model, info.stepping);
}

void Genericx86DataCollector::FormatCPUName(CPUInfo& info) { FormatGenericName(info); }

bool x86_x64_DataCollector::IsReservedCPUIDFunc(uint32_t function) const {
  return !InRanges(kX86X64Functions, function);
}

int32_t x86_x64_DataCollector::CollectCPUIDFunctions() {
  const int32_t standard = CollectData(0);
  return standard != 0 ? standard : CollectData(0x80000000);
}

void x86_x64_DataCollector::CollectFeatureFlags(CPUInfo& info) {
  Genericx86DataCollector::CollectFeatureFlags(info);
  ApplyFeatureRules(kX86X64Features, info.features);
  const RawCPUIDData* leaf1 = Find(1);
  if (leaf1 && leaf1->Bit(Reg::kECX, kHypervisorPresentBit) && IsHypervisorRunning(context_)) {
    info.features |= CPUFeature_Hypervisor();
  }
}

void x86_x64_DataCollector::CollectExtendedFeatureFlags(CPUInfo& info) {
  ApplyFeatureRules(kExtendedFeatures, info.features);
}

bool x86_x64_DataCollector::CopyRegisterText(CPUInfo& info, std::span<const uint32_t> functions) const {
  char text[sizeof info.name + 16] = {};
  size_t length = 0;
  for (uint32_t function : functions) {
    const RawCPUIDData* record = Find(function);
    if (!record) continue;
    StoreRegisterText(text + length, record->eax, record->ebx, record->ecx);
    std::memcpy(text + length + 12, &record->edx, 4);
    length += 16;
  }
  if (length == 0) return false;
  const char* start = text;
  while (*start == ' ') ++start;
  WriteName(info, start);
  return true;
}

void x86_x64_DataCollector::FormatCPUName(CPUInfo& info) { CopyRegisterText(info, kBrandStringFunctions); }

}  // namespace qz::cpu
