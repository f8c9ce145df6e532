// The collector of "AuthenticAMD" processors.
#pragma once

#include "cpuinfo/collectors/collector.h"

namespace qz::cpu {

class AMDDataCollector final : public x86_x64_DataCollector {
 public:
  explicit AMDDataCollector(CpuInfoContext& context);

  bool IsReservedCPUIDFunc(uint32_t function) const override;
  void FillSignature(CPUInfo& info) override;
  void CollectFeatureFlags(CPUInfo& info) override;
  // The brand string, else the model table, else "AMD Family: ... Processor".
  void FormatCPUName(CPUInfo& info) override;
  void CollectTopology(CPUInfo& info) override;
  // Caches and TLBs of the extended functions 0x80000005, 0x80000006 and 0x80000019.
  void CollectCacheData(CPUInfo& info) override;

 private:
  uint32_t DecodeAssociativity(uint32_t code, uint32_t width) const;
  void ParseTlbRegister(CPUInfo& info, uint32_t level, uint32_t reg, uint32_t entryMask, uint32_t pageSize,
                        uint64_t furtherPageSize) const;
  void ParseCacheRegister(CPUInfo& info, uint32_t level, uint32_t type, uint32_t reg, uint32_t sizeMask,
                          uint32_t associativityMask, uint64_t unit, bool lastLevel) const;
};

}  // namespace qz::cpu
