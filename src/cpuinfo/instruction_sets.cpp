#include "cpuinfo/instruction_sets.h"

#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

// The bit of each instruction set, as the settings number them, and the features of which any gives it.
struct InstructionSetBit {
  uint32_t bit;
  CPUFeatureFlags features;
};

constexpr CPUFeatureFlags Either(CPUFeatureFlags a, const CPUFeatureFlags& b) { return a |= b; }

constexpr InstructionSetBit kInstructionSetBits[] = {
    {1, CPUFeature_MMX()},     {2, Either(CPUFeature_MMXX(), CPUFeature_6x86MX())},
    {4, CPUFeature_SSE()},     {8, CPUFeature_SSE2()},
    {16, CPUFeature_SSE3()},   {32, CPUFeature_SSE4_1()},
    {64, CPUFeature_SSE4_2()},
};

}  // namespace

uint32_t InstructionSetBitsOf(const CPUFeatureFlags& features) {
  uint32_t bits = 0;
  for (const InstructionSetBit& set : kInstructionSetBits) {
    CPUFeatureFlags common;
    if (IntersectFeatureSets(features, common, set.features)) bits |= set.bit;
  }
  return bits;
}

uint32_t DetectInstructionSetBits() {
  const CPUInfoHolder info = CreateCPUInfo();
  return InstructionSetBitsOf(info->GetFeatureFlags());
}

}  // namespace qz::cpu
