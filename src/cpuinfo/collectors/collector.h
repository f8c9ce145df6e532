// The data collectors: each runs the CPUID functions that its vendor's policy allows, keeps the answers,
// and fills a processor information object from them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cpuinfo/cache_descriptor.h"
#include "cpuinfo/feature_flags.h"

namespace qz::cpu {

class CpuInfoContext;
class CPUInfo;

enum class Reg : uint8_t { kEAX, kEBX, kECX, kEDX };

// One CPUID answer.
struct RawCPUIDData {
  // Runs CPUID (`function`, `funcData`).
  RawCPUIDData(CpuInfoContext& context, uint32_t function, uint32_t funcData);
  RawCPUIDData(uint32_t function, uint32_t funcData, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx)
      : function(function), m_funcData(funcData), eax(eax), ebx(ebx), ecx(ecx), edx(edx) {}

  uint32_t Register(Reg reg) const;
  bool Bit(Reg reg, unsigned bit) const { return (Register(reg) >> bit & 1) != 0; }

  uint32_t function;
  uint32_t m_funcData;
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

using CPUIDResults = std::vector<RawCPUIDData>;

// The first record of `function` (the sub-function plays no part), or null; every record of it is copied
// to `all` when given.
const RawCPUIDData* FindCPUIDResults(const CPUIDResults& results, uint32_t function,
                                     CPUIDResults* all = nullptr);

struct CPUModelName {
  uint8_t family;
  uint8_t model;
  const char* name;
};

// A feature that one bit of one register of one function reports.
struct FeatureRule {
  uint32_t function;
  Reg reg;
  uint8_t bit;
  const CPUFeatureFlags& feature;
};

// A range of CPUID functions that a collector may run.
struct FunctionRange {
  uint32_t first;
  uint32_t last;
};

bool InRanges(std::span<const FunctionRange> ranges, uint32_t function);

// Bits [low, low + width) of `value`.
constexpr uint32_t Field(uint32_t value, unsigned low, unsigned width) {
  return width >= 32 ? value >> low : (value >> low) & ((1u << width) - 1);
}

// A descriptor with the defaults and `role`.
CPUCacheDescriptor NewCacheDescriptor(uint32_t role);
// The sharing group, index and processor set of `descriptor` for the processor `apicId`.
void ApplySharing(CPUCacheDescriptor& descriptor, uint32_t apicId);
// Applies the sharing step to every data, instruction and unified descriptor of `info`.
void ApplySharingToCaches(CPUInfo& info);

class CPUDataCollector {
 public:
  explicit CPUDataCollector(CpuInfoContext& context) : context_(context) {}
  CPUDataCollector(const CPUDataCollector&) = delete;
  CPUDataCollector& operator=(const CPUDataCollector&) = delete;
  virtual ~CPUDataCollector() = default;

  // The collector of a vendor id; null when it cannot be made.
  static std::unique_ptr<CPUDataCollector> Create(CpuInfoContext& context, uint32_t vendorId,
                                                  const char* vendorText);

  // 0, or -1 without a policy, -2 without CPUID, -4 after an exception.
  virtual int32_t CollectCPUIDFunctions() { return -1; }
  // 0, or -3 with nothing recorded, -4 after an exception.
  virtual int32_t FillCPUInfo(CPUInfo& info);

  virtual void FillSignature(CPUInfo&) {}
  virtual void CollectFeatureFlags(CPUInfo&) {}
  virtual void FormatCPUName(CPUInfo&) {}
  virtual void CollectTopology(CPUInfo&) {}
  virtual void CollectCacheData(CPUInfo&) {}

 protected:
  void RunFillSteps(CPUInfo& info);

  CpuInfoContext& context_;
};

class Genericx86DataCollector : public CPUDataCollector {
 public:
  Genericx86DataCollector(CpuInfoContext& context, std::span<const CPUModelName> modelNames,
                          std::string vendorName);

  int32_t CollectCPUIDFunctions() override { return CollectData(0); }
  int32_t FillCPUInfo(CPUInfo& info) override;
  void FillSignature(CPUInfo& info) override;
  void CollectFeatureFlags(CPUInfo& info) override;
  void FormatCPUName(CPUInfo& info) override;

  virtual bool IsReservedCPUIDFunc(uint32_t function) const;
  // Records every allowed function above `base` up to the highest of its range.
  int32_t CollectData(uint32_t base);
  virtual void CollectCPUIDFunction(uint32_t function);

  const CPUIDResults& results() const { return results_; }

 protected:
  const RawCPUIDData* Find(uint32_t function) const { return FindCPUIDResults(results_, function); }
  void Record(uint32_t function, uint32_t funcData) { results_.emplace_back(context_, function, funcData); }
  void DecodeSignature();
  void ApplyFeatureRules(std::span<const FeatureRule> rules, CPUFeatureFlags& features) const;
  // The model table's name for the collector's family and model, or null.
  const char* ModelName() const;
  // The model table, else "<vendor> Family: ... CPU".
  void FormatGenericName(CPUInfo& info) const;

  bool cpuidPresent_;
  std::span<const CPUModelName> modelNames_;
  std::string vendorName_;
  CPUIDResults results_;
  uint32_t signature_ = 0;
  uint8_t extendedFamily_ = 0;
  uint8_t family_ = 0;
  uint8_t model_ = 0;
  uint8_t stepping_ = 0;
  uint8_t extendedModel_ = 0;
  uint8_t processorType_ = 0;
};

class x86_x64_DataCollector : public Genericx86DataCollector {
 public:
  using Genericx86DataCollector::Genericx86DataCollector;

  int32_t CollectCPUIDFunctions() override;
  void CollectFeatureFlags(CPUInfo& info) override;
  // The brand string.
  void FormatCPUName(CPUInfo& info) override;
  bool IsReservedCPUIDFunc(uint32_t function) const override;
  virtual void CollectExtendedFeatureFlags(CPUInfo& info);

 protected:
  // Copies the registers of each recorded function in turn into the name, without leading blanks; false
  // when none was recorded.
  bool CopyRegisterText(CPUInfo& info, std::span<const uint32_t> functions) const;
};

// Writes `text` into the name, cut at 63 characters.
void WriteName(CPUInfo& info, const char* text);

}  // namespace qz::cpu
