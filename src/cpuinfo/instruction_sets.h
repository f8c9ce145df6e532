// The instruction sets of the processor, for the process-wide settings.
#pragma once

#include <cstdint>

#include "cpuinfo/feature_flags.h"

namespace qz::cpu {

// The instruction-set bits that `features` give.
uint32_t InstructionSetBitsOf(const CPUFeatureFlags& features);

// The bits of `InstructionSet` (<qzocore/settings.h>) whose processor features are present: MMX for "MMX",
// extended MMX for "MMXX" or "6x86MX", and so on up to SSE4.2. These are the raw features, whether or not
// the system lets them be used. Gathers the processor information of the calling thread's processor, so
// callers run it once, under their own lock.
uint32_t DetectInstructionSetBits();

}  // namespace qz::cpu
