#include "cpuinfo/instruction_sets.h"

#include "qzocore/settings.h"

namespace qz::cpu {

// Extended MMX is a vendor's extended feature that the compiler's own detection does not report.
uint32_t DetectInstructionSetBits() {
  __builtin_cpu_init();
  uint32_t bits = 0;
  if (__builtin_cpu_supports("mmx")) bits |= QZ_INSTRUCTION_SET_MMX;
  if (__builtin_cpu_supports("sse")) bits |= QZ_INSTRUCTION_SET_SSE;
  if (__builtin_cpu_supports("sse2")) bits |= QZ_INSTRUCTION_SET_SSE2;
  if (__builtin_cpu_supports("sse3")) bits |= QZ_INSTRUCTION_SET_SSE3;
  if (__builtin_cpu_supports("sse4.1")) bits |= QZ_INSTRUCTION_SET_SSE4_1;
  if (__builtin_cpu_supports("sse4.2")) bits |= QZ_INSTRUCTION_SET_SSE4_2;
  return bits;
}

}  // namespace qz::cpu
