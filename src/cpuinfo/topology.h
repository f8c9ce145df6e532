// Which APIC ids belong to which package, and which cores and threads each package has.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "cpuinfo/diagnostics.h"

namespace qz::cpu {

class CPUInfo;

// The number of bits that number `n` items: 0 for 1, 1 for 2, 2 for 3 and 4; 16 for 0.
constexpr uint32_t BitsFor(uint16_t n) {
  if (n == 1) return 0;
  const uint32_t highest = static_cast<uint16_t>(n - 1);
  return 32 - static_cast<uint32_t>(__builtin_clz(highest));
}

class TopologyRegistry {
 public:
  // Records a gathered processor. An APIC id already known only gives the object its recorded package;
  // a further processor of a known package is recorded only when the features hold "MT".
  void RegisterProcessor(CPUInfo& object);

  uint64_t CountMaxLogicalPerPackage(const CPUInfo& object, const DiagnosticReceivers& receivers) const;
  uint64_t CountCoresPerPackage(const CPUInfo& object, const DiagnosticReceivers& receivers) const;
  uint64_t CountThreadsPerCore(const CPUInfo& object, const DiagnosticReceivers& receivers) const;

  size_t ApicIdCount() const { return packageOfApicId_.size(); }

 private:
  using Core = std::set<uint8_t>;           // thread ids
  using Package = std::map<uint8_t, Core>;  // by core id

  std::map<uint32_t, uint8_t> packageOfApicId_;
  std::map<uint8_t, Package> packages_;
};

}  // namespace qz::cpu
