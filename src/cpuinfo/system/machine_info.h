// The machine-wide processor counts and masks. A mask describes processors 0 to 63.
#pragma once

#include <cstdint>

#include "cpuinfo/system/machine.h"

namespace qz::cpu {

class CpuInfoContext;

// The processors of `processors` below 64, one bit each.
uint64_t MaskOf(const ProcessorSet& processors);

// The number of processors in the process's affinity mask, which goes to `mask` when asked for. When the
// system cannot tell: 1 and the mask 1.
uint32_t GetAffinityProcessorCount(CpuInfoContext& context, uint64_t* mask = nullptr);

// The number of online processors (at least 1). The mask holds the online processors, or when none of them
// is below 64, the lowest `count` bits.
uint32_t GetSystemProcessorCount(CpuInfoContext& context, uint64_t* mask = nullptr);

}  // namespace qz::cpu
