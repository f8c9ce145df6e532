// The collector of "GenuineIntel" processors.
#pragma once

#include <list>

#include "cpuinfo/collectors/collector.h"

namespace qz::cpu {

class IntelDataCollector final : public x86_x64_DataCollector {
 public:
  explicit IntelDataCollector(CpuInfoContext& context);

  bool IsReservedCPUIDFunc(uint32_t function) const override;
  // Function 2 as often as it asks, and the sub-functions of functions 4 and 0x0B.
  void CollectCPUIDFunction(uint32_t function) override;
  void FillSignature(CPUInfo& info) override;
  void CollectFeatureFlags(CPUInfo& info) override;
  void FormatCPUName(CPUInfo& info) override;
  void CollectTopology(CPUInfo& info) override;
  // Descriptors of functions 2 and 4, checked against function 0x80000006.
  void CollectCacheData(CPUInfo& info) override;

 private:
  bool HasAtomSignature() const;
  bool TopologyFromFunction0B(CPUInfo& info);
  void LegacyTopology(CPUInfo& info);
  // Names the family-6 processors whose name depends on their level-2 cache.
  void NameFromCaches(CPUInfo& info) const;
};

}  // namespace qz::cpu
