// Everything that processor information keeps between objects, and where it asks the processor.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "cpuinfo/diagnostics.h"
#include "cpuinfo/system/cpuid_source.h"
#include "cpuinfo/system/machine.h"
#include "cpuinfo/topology.h"

namespace qz::cpu {

class CpuInfoContext {
 public:
  CpuInfoContext(const CpuidSource& cpuid, const Machine& machine) : cpuid_(cpuid), machine_(machine) {}
  CpuInfoContext(const CpuInfoContext&) = delete;
  CpuInfoContext& operator=(const CpuInfoContext&) = delete;

  const CpuidSource& cpuid() const { return cpuid_; }
  const Machine& machine() const { return machine_; }

  // Whether the processor offers CPUID, asked once and kept.
  bool HasCpuid();

  void Log(LogLevel level, const char* text, SourcePlace where = SourcePlace::Here()) {
    CPUInfoLog(receivers, level, text, where);
  }
  void Log(LogLevel level, const std::string& text, SourcePlace where = SourcePlace::Here()) {
    CPUInfoLog(receivers, level, text.c_str(), where);
  }

  TopologyRegistry topology;
  // Processors for which "cannot access the requested processor" was said.
  std::set<uint32_t> warnedProcessors;
  bool unknownVendorLogged = false;
  bool unknownHypervisorLogged = false;
  DiagnosticReceivers receivers;

 private:
  const CpuidSource& cpuid_;
  const Machine& machine_;
  std::optional<bool> hasCpuid_;
};

// The context of this process and processor. Made on first use and kept until
// `ReleaseProcessCpuInfoContext`; callers serialise their use of it.
CpuInfoContext& ProcessCpuInfoContext();

// Ends the context of the process, when the library unloads; the next use makes a new one.
void ReleaseProcessCpuInfoContext() noexcept;

}  // namespace qz::cpu
