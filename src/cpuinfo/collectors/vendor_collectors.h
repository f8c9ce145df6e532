// The collectors of the smaller x86 vendors: small variations of the generic and x86-64 collectors, each
// with its own caches.
#pragma once

#include "cpuinfo/collectors/collector.h"

namespace qz::cpu {

class CentaurDataCollector final : public x86_x64_DataCollector {
 public:
  explicit CentaurDataCollector(CpuInfoContext& context);
  bool IsReservedCPUIDFunc(uint32_t function) const override;
  void CollectFeatureFlags(CPUInfo& info) override;
  void CollectExtendedFeatureFlags(CPUInfo& info) override;
  void CollectTopology(CPUInfo& info) override;
  void CollectCacheData(CPUInfo& info) override;
};

// Cyrix and National Semiconductor describe their caches alike. Neither runs the extended features.
class CyrixFamilyDataCollector : public x86_x64_DataCollector {
 public:
  using x86_x64_DataCollector::x86_x64_DataCollector;
  bool IsReservedCPUIDFunc(uint32_t function) const override;
  // One level-1 cache of 16 KB, whatever function 0x80000005 says.
  void CollectCacheData(CPUInfo& info) override;
};

class CyrixDataCollector final : public CyrixFamilyDataCollector {
 public:
  explicit CyrixDataCollector(CpuInfoContext& context);
  void FormatCPUName(CPUInfo& info) override;
};

class NSCDataCollector final : public CyrixFamilyDataCollector {
 public:
  explicit NSCDataCollector(CpuInfoContext& context);
};

class TransmetaDataCollector final : public x86_x64_DataCollector {
 public:
  explicit TransmetaDataCollector(CpuInfoContext& context);
  bool IsReservedCPUIDFunc(uint32_t function) const override;
  // The x86-64 functions, then the vendor's own range from 0x80860001.
  int32_t CollectCPUIDFunctions() override;
  void FormatCPUName(CPUInfo& info) override;
  void CollectCacheData(CPUInfo& info) override;
};

// Processors without cache functions: each collector adds the caches that its vendor's parts have.
class DefaultCacheDataCollector final : public Genericx86DataCollector {
 public:
  struct FixedCache {
    uint32_t level;
    uint32_t type;
    uint32_t associativity;
    uint64_t size;
    uint32_t entrySize;
    uint64_t altSize = 0;
    // The models that have this cache; empty for all.
    std::span<const uint8_t> models = {};
  };
  struct Policy {
    std::span<const CPUModelName> modelNames;
    const char* vendorName;
    std::span<const FixedCache> caches;
    // Models (of `knownFamily`, unless it is 0) whose caches are known; the others get the same caches and
    // a diagnostic. No diagnostic without one.
    uint8_t knownFamily;
    std::span<const uint8_t> knownModels;
    // The diagnostic, with family, model and stepping.
    const char* unknownModelText;
    // Whether the diagnostic follows the caches rather than preceding them.
    bool diagnosticLast;
  };

  DefaultCacheDataCollector(CpuInfoContext& context, const Policy& policy);
  void CollectCacheData(CPUInfo& info) override;

 private:
  const Policy& policy_;
};

// The policies of UMC, NexGen, Rise, SiS and Vortex86 processors.
const DefaultCacheDataCollector::Policy& UMCPolicy();
const DefaultCacheDataCollector::Policy& NexGenPolicy();
const DefaultCacheDataCollector::Policy& RisePolicy();
const DefaultCacheDataCollector::Policy& SiSPolicy();
const DefaultCacheDataCollector::Policy& Vortex86Policy();

}  // namespace qz::cpu
