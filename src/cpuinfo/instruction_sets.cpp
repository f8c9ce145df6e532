/*
 * Condenses processor feature flags into the few instruction-set bits that the settings use.
 * DetectInstructionSetBits gathers the flags and hands them to InstructionSetBitsOf, which ORs in
 * the bit of each table row that matches.
 */
#include "cpuinfo/instruction_sets.h"

#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

// The bits of `InstructionSet` in <qzocore/settings.h>.
enum InstructionSetBit : uint32_t {
  kMMX = 1,
  kExtendedMMX = 2,
  kSSE = 4,
  kSSE2 = 8,
  kSSE3 = 16,
  kSSE4_1 = 32,
  kSSE4_2 = 64,
};

// Each instruction set and the features of which any gives it.
struct InstructionSetSource {
  InstructionSetBit bit;
  CPUFeatureFlags features;
};

// `a` is taken by value, so the union changes a copy and not the caller's flags.
constexpr CPUFeatureFlags Either(CPUFeatureFlags a, const CPUFeatureFlags& b) { return a |= b; }

constexpr InstructionSetSource kInstructionSetSources[] = {
    {kMMX, CPUFeature_MMX()},       {kExtendedMMX, Either(CPUFeature_MMXX(), CPUFeature_6x86MX())},
    {kSSE, CPUFeature_SSE()},       {kSSE2, CPUFeature_SSE2()},
    {kSSE3, CPUFeature_SSE3()},     {kSSE4_1, CPUFeature_SSE4_1()},
    {kSSE4_2, CPUFeature_SSE4_2()},
};

}  // namespace

uint32_t InstructionSetBitsOf(const CPUFeatureFlags& features) {
  uint32_t bits = 0;
  for (const InstructionSetSource& set : kInstructionSetSources) {
    CPUFeatureFlags common;
    // One shared feature is enough: 6x86MX without MMXX still gives kExtendedMMX.
    if (IntersectFeatureSets(features, common, set.features)) bits |= set.bit;
  }
  return bits;
}

uint32_t DetectInstructionSetBits() {
  const CPUInfoHolder info = CreateCPUInfo();
  return InstructionSetBitsOf(info->GetFeatureFlags());
}

}  // namespace qz::cpu
