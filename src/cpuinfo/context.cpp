#include "cpuinfo/context.h"

#include "cpuinfo/vendors.h"

#include <utility>

namespace qz::cpu {

bool CpuInfoContext::HasCpuid() {
  if (!hasCpuid_) hasCpuid_ = IsCPUIDAvailable(*this) != 0;
  return *hasCpuid_;
}

namespace {

// Made on first use and released when the library unloads, since no static object has a destructor.
constinit CpuInfoContext* processContext = nullptr;

}  // namespace

CpuInfoContext& ProcessCpuInfoContext() {
  if (!processContext) processContext = new CpuInfoContext(ProcessorCpuid(), ThisMachine());
  return *processContext;
}

void ReleaseProcessCpuInfoContext() noexcept { delete std::exchange(processContext, nullptr); }

}  // namespace qz::cpu
