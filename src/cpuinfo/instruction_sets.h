// The instruction sets of the processor, for the process-wide settings.
#pragma once

#include <cstdint>

namespace qz::cpu {

// The bits of `InstructionSet` (<qzocore/settings.h>) whose processor features are present: MMX for "MMX",
// extended MMX for "MMXX" or "6x86MX", and so on up to SSE4.2. These are the raw features, whether or not
// the system lets them be used.
uint32_t DetectInstructionSetBits();

}  // namespace qz::cpu
