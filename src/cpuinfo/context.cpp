#include "cpuinfo/context.h"

#include "cpuinfo/vendors.h"

namespace qz::cpu {

bool CpuInfoContext::HasCpuid() {
  if (!hasCpuid_) hasCpuid_ = IsCPUIDAvailable(*this) != 0;
  return *hasCpuid_;
}

CpuInfoContext& ProcessCpuInfoContext() {
  // Never destroyed: it is reachable until the process ends, and no static object has a destructor.
  static CpuInfoContext* const context = new CpuInfoContext(ProcessorCpuid(), ThisMachine());
  return *context;
}

}  // namespace qz::cpu
