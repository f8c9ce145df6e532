// The hypervisor under which the processor runs, if any: its vendor and version.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cpuinfo/collectors/collector.h"
#include "cpuinfo/vendors.h"

namespace qz::cpu {

class CpuInfoContext;

inline constexpr uint32_t kHypervisorBase = 0x40000000;
inline constexpr uint32_t kHypervisorLast = 0x400000FF;
inline constexpr uint32_t kVLXFunction = 0x5F584C56;
inline constexpr uint32_t kVLXAnswer = 0x564C585F;

class HypervisorInfo {
 public:
  explicit HypervisorInfo(uint32_t processorIndex) : processorIndex(processorIndex) {}

  uint32_t GetProcessorIndex() const { return processorIndex; }
  const char* GetVendorName() const { return vendor->text; }
  uint32_t GetVendorId() const { return vendor->id; }
  uint16_t GetMajorVersion() const { return majorVersion; }
  uint16_t GetMinorVersion() const { return minorVersion; }
  // The four signature characters, the first in the highest byte.
  uint32_t GetVersionSignature() const;
  const char* GetSignature() const { return signature; }
  uint32_t GetStructVersion() const { return structVersion; }

  uint32_t processorIndex;
  const CPUVendorEntry* vendor = &LookupCPUVendor(kHypervisorUnknown, true);
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
  uint32_t structVersion = 2;
  char signature[8] = {};
};

// Function 0x40000000 names a highest function in 0x40000001 to 0x400000FF.
bool IsHypervisorRunning(CpuInfoContext& context);
bool IsVLXHypervisorRunning(CpuInfoContext& context);
// The hypervisor's vendor entry, with its text in 12 of the 13 bytes of `text`.
const CPUVendorEntry& ReadHypervisorVendor(CpuInfoContext& context, char (&text)[13]);

class HypervisorDataCollector {
 public:
  HypervisorDataCollector(CpuInfoContext& context, uint32_t id)
      : context_(context), vendor_(LookupCPUVendor(id, true)) {}
  HypervisorDataCollector(const HypervisorDataCollector&) = delete;
  HypervisorDataCollector& operator=(const HypervisorDataCollector&) = delete;
  virtual ~HypervisorDataCollector() = default;

  // The collector of the hypervisor that the processor reports.
  static std::unique_ptr<HypervisorDataCollector> Create(CpuInfoContext& context);

  // 0, or -1 without a policy, -3 without the expected answers, -4 after an exception.
  virtual int32_t CollectHypervisorCPUID() { return -1; }
  virtual int32_t FillHypervisorInfo(HypervisorInfo& info) {
    info.vendor = &vendor_;
    return 0;
  }

 protected:
  CpuInfoContext& context_;
  const CPUVendorEntry& vendor_;
};

class x86HypervisorDataCollector : public HypervisorDataCollector {
 public:
  using HypervisorDataCollector::HypervisorDataCollector;
  int32_t CollectHypervisorCPUID() override;
  int32_t FillHypervisorInfo(HypervisorInfo& info) override;

 protected:
  const RawCPUIDData* Find(uint32_t function) const { return FindCPUIDResults(results_, function); }

  CPUIDResults results_;
};

class MSHypervisorDataCollector final : public x86HypervisorDataCollector {
 public:
  using x86HypervisorDataCollector::x86HypervisorDataCollector;
  int32_t FillHypervisorInfo(HypervisorInfo& info) override;
};

class VMWareHypervisorDataCollector final : public x86HypervisorDataCollector {
 public:
  using x86HypervisorDataCollector::x86HypervisorDataCollector;
  int32_t FillHypervisorInfo(HypervisorInfo& info) override;
};

class XenHypervisorDataCollector final : public x86HypervisorDataCollector {
 public:
  using x86HypervisorDataCollector::x86HypervisorDataCollector;
  int32_t FillHypervisorInfo(HypervisorInfo& info) override;
};

class KVMHypervisorDataCollector final : public x86HypervisorDataCollector {
 public:
  using x86HypervisorDataCollector::x86HypervisorDataCollector;
  int32_t FillHypervisorInfo(HypervisorInfo& info) override;
};

class VLXHypervisorDataCollector final : public HypervisorDataCollector {
 public:
  using HypervisorDataCollector::HypervisorDataCollector;
  int32_t CollectHypervisorCPUID() override;
  int32_t FillHypervisorInfo(HypervisorInfo& info) override;

 private:
  RawCPUIDData record_{kVLXFunction, 0, 0, 0, 0, 0};
};

}  // namespace qz::cpu
