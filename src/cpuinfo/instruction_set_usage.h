// Which instruction-set extensions the processor has and the operating system lets a program use.
#pragma once

#include <cstdint>

#include "cpuinfo/feature_flags.h"

namespace qz::cpu {

class CpuInfoContext;

// Bit n: instruction set n of `InstructionSetFeature` may be used.
struct CPUSIMDFeatureFlags {
  uint64_t bits = 0;
  friend constexpr bool operator==(const CPUSIMDFeatureFlags&, const CPUSIMDFeatureFlags&) = default;
};

inline constexpr uint32_t kInstructionSetCount = 22;

// The feature that says the processor has instruction set `number`; the empty set past the last.
const CPUFeatureFlags& InstructionSetFeature(uint32_t number);

// Bits of the operating-system state mask (XCR0).
inline constexpr uint64_t kOSSavesSSEState = 1u << 1;
inline constexpr uint64_t kOSSavesAVXState = 1u << 2;

CPUSIMDFeatureFlags& ComputeUsableInstructionSets(CPUSIMDFeatureFlags& out, const CPUFeatureFlags& features,
                                                  uint64_t osStateMask);

// XCR0; without `force`, 0 when the system has not enabled XGETBV.
uint64_t ReadOSStateMask(CpuInfoContext& context, bool force);
bool OSSupportsXSAVE(CpuInfoContext& context);

}  // namespace qz::cpu
