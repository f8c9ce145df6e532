// The processor information object: one logical processor's vendor, name, features, topology and caches.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "cpuinfo/cache_descriptor.h"
#include "cpuinfo/feature_flags.h"
#include "cpuinfo/instruction_set_usage.h"
#include "cpuinfo/vendors.h"

namespace qz::cpu {

class CpuInfoContext;
class HypervisorInfo;

// The processor on which the calling thread happens to run; nothing is pinned for it.
inline constexpr uint32_t kDefaultProcessor = 0x80000000;

// Results of gathering.
enum GatherResult : int32_t {
  kGatherOk = 0,
  kGatherNoPolicy = -1,
  kGatherNoCpuid = -2,
  kGatherNothingRecorded = -3,
  kGatherException = -4,
  kGatherProcessorUnavailable = -5,
};

class CPUInfo {
 public:
  // Gathers nothing yet: every field holds the value of `Reset`.
  CPUInfo(CpuInfoContext& context, bool owned);
  CPUInfo(const CPUInfo&) = delete;
  CPUInfo& operator=(const CPUInfo&) = delete;

  // Deletes the object when it is owned; else does nothing.
  void Release();

  const char* GetVendorName() const { return vendor->text; }
  uint32_t GetVendorId() const { return vendor->id; }
  const char* GetName() const { return name; }
  const CPUFeatureFlags& GetFeatureFlags() const { return features; }
  // The collector's count, or when it stored 0, the count of the topology registry.
  uint64_t GetMaxLogicalPerPackage() const;
  uint64_t GetCoresPerPackage() const;
  uint64_t GetThreadsPerCore() const;
  // The first data cache of `level`, else its first unified cache, else null.
  const CPUCacheDescriptor* FindDataCache(int32_t level) const;
  const CPUCacheDescriptor* GetCacheDescriptor(uint32_t index) const;
  uint8_t GetAPICIdByte() const { return apicIdByte; }
  uint8_t GetSMTId() const { return smtId; }
  uint8_t GetCoreId() const { return coreId; }
  uint8_t GetPackageId() const { return packageId; }
  uint32_t GetAPICId() const { return apicId; }
  uint32_t GetProcessorIndex() const { return processorIndex; }
  uint32_t GetStructVersion() const { return structVersion; }
  // A new description of the hypervisor, owned by the caller; null without one.
  std::unique_ptr<HypervisorInfo> CollectHypervisorData() const;
  const CPUSIMDFeatureFlags& GetUsableInstructionSets() const { return usableInstructionSets; }

  // Fills the object with the data of `processor` (or kDefaultProcessor), leaving the thread as it was.
  int32_t Gather(uint32_t processor);
  void Reset();

  CpuInfoContext& context;
  uint8_t owned;
  uint32_t structVersion = 2;
  const CPUVendorEntry* vendor;
  uint8_t family = 0;
  uint16_t model = 0;
  uint16_t stepping = 0;
  uint8_t brandIndex = 0;
  uint32_t apicId = 0;
  uint8_t apicIdByte = 0;
  uint8_t smtId = 0;
  uint8_t coreId = 0;
  uint8_t packageId = 0;
  // 0 in a count: let the topology registry count it.
  uint8_t maxLogicalPerPackage = 1;
  uint8_t coresPerPackage = 1;
  uint8_t threadsPerCore = 1;
  uint8_t physicalAddressBits = 64;
  uint8_t linearAddressBits = 64;
  CPUFeatureFlags features;
  std::list<CPUCacheDescriptor> caches;
  char name[64] = {};
  uint32_t processorIndex = 0;
  uint8_t processorNumber = 0;
  uint64_t affinityMask = 1;
  CPUSIMDFeatureFlags usableInstructionSets;
  // Gathered for the default processor, so never pinned, also not for the hypervisor.
  bool onDefaultProcessor = false;

 private:
  int32_t GatherPinned(uint32_t processor);
};

struct CPUInfoReleaser {
  void operator()(CPUInfo* info) const { info->Release(); }
};
using CPUInfoHolder = std::unique_ptr<CPUInfo, CPUInfoReleaser>;

// A new object with the data of the default processor, whatever gathering gave.
CPUInfoHolder CreateCPUInfo(CpuInfoContext& context);
CPUInfoHolder CreateCPUInfo();

}  // namespace qz::cpu
