/*
 * Keeps a registry of packages, cores and threads, filled one processor at a time, and derives
 * counts from it. RegisterProcessor must have seen the processors of a package before the counts
 * describe it. Sets and maps absorb duplicates, so registering a processor again does not inflate
 * a count.
 */
#include "cpuinfo/topology.h"

#include <algorithm>

#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

// For 0, the subtraction wraps to 65535 in 16 bits, which gives 16.
static_assert(BitsFor(1) == 0 && BitsFor(2) == 1 && BitsFor(3) == 2 && BitsFor(4) == 2 && BitsFor(5) == 3 &&
              BitsFor(8) == 3 && BitsFor(0) == 16);

// Every recorded package has a core and every core a thread, so a count of 0 means a broken registry.
uint64_t AtLeastOne(uint64_t count, const char* complaint, const DiagnosticReceivers& receivers) {
  if (count != 0) return count;
  CPUInfoLog(receivers, LogLevel::kWarning, complaint);
  return 1;
}

}  // namespace

void TopologyRegistry::RegisterProcessor(CPUInfo& object) {
  if (auto known = packageOfApicId_.find(object.apicId); known != packageOfApicId_.end()) {
    // The recorded package replaces the one in the object, so later counts look up the same
    // package.
    object.packageId = known->second;
    return;
  }
  auto package = packages_.find(object.packageId);
  if (package == packages_.end()) {
    packageOfApicId_.emplace(object.apicId, object.packageId);
    // The first processor of a package is recorded with or without "MT", so a known package has at
    // least one core and one thread.
    packages_[object.packageId][object.coreId].insert(object.smtId);
    return;
  }
  // The APIC id is not recorded on this path either, so a repeated call with it ends here again.
  if (!object.features.Has(CPUFeature_MT())) return;
  packageOfApicId_.emplace(object.apicId, object.packageId);
  package->second[object.coreId].insert(object.smtId);
}

uint64_t TopologyRegistry::CountCoresPerPackage(const CPUInfo& object,
                                                const DiagnosticReceivers& receivers) const {
  const auto package = packages_.find(object.packageId);
  // An unregistered package gives 1 without a warning; the warning is for a recorded but empty
  // one.
  if (package == packages_.end()) return 1;
  return AtLeastOne(package->second.size(),
                    "No CPU information has been collected! Cores/Package count is invalid. Defaulting to 1.",
                    receivers);
}

uint64_t TopologyRegistry::CountThreadsPerCore(const CPUInfo& object,
                                               const DiagnosticReceivers& receivers) const {
  const auto package = packages_.find(object.packageId);
  if (package == packages_.end()) return 1;
  const auto core = package->second.find(object.coreId);
  if (core == package->second.end()) return 1;
  return AtLeastOne(core->second.size(),
                    "No CPU information has been collected! Threads/Core count is invalid. Defaulting to 1.",
                    receivers);
}

uint64_t TopologyRegistry::CountMaxLogicalPerPackage(const CPUInfo& object,
                                                     const DiagnosticReceivers& receivers) const {
  const auto package = packages_.find(object.packageId);
  if (package == packages_.end()) return 1;
  uint64_t most = 0;
  for (const auto& [coreId, threads] : package->second) {
    // Takes the cores as equal to the fullest one: thread counts 2, 2, 1 and 1 give 2 * 4 = 8, not
    // 6.
    most = std::max<uint64_t>(most, threads.size() * package->second.size());
  }
  return AtLeastOne(
      most,
      "No CPU information has been collected! MaxLogicalCores/Package count is invalid. Defaulting to 1.",
      receivers);
}

}  // namespace qz::cpu
