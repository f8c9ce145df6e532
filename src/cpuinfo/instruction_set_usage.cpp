/*
 * Decides which instruction sets a program may use, from the CPUID features and the register state
 * that the system saves. ReadOSStateMask supplies that state mask, and
 * ComputeUsableInstructionSets then tests each table row for its feature and its state rule. A
 * row's position is both its bit number in the result and the number that InstructionSetFeature
 * takes.
 */
#include "cpuinfo/instruction_set_usage.h"

#include <array>

#include "cpuinfo/context.h"
#include "cpuinfo/vendors.h"

namespace qz::cpu {
namespace {

// A: usable when present. B: SSE state, needed only where the system says it manages XSAVE.
// C: AVX state, which needs XSAVE, the system's XSAVE and AVX.
enum class StateRule { kNone, kSSEState, kAVXState };

struct InstructionSet {
  // A reference, so the flags object must outlive the table.
  const CPUFeatureFlags& feature;
  StateRule rule;
};

// The order is part of the interface: inserting or moving a row renumbers the result bits. MMX is
// row 0, SSE row 4 and AVX row 16, so they get bits 0, 4 and 16.
constexpr std::array<InstructionSet, kInstructionSetCount> kInstructionSets = {{
    {CPUFeature_MMX(), StateRule::kNone},        {CPUFeature_MMXX(), StateRule::kNone},
    {CPUFeature_6x86MX(), StateRule::kNone},     {CPUFeature_FXSR(), StateRule::kNone},
    {CPUFeature_SSE(), StateRule::kSSEState},    {CPUFeature_SSE2(), StateRule::kSSEState},
    {CPUFeature_SSE3(), StateRule::kSSEState},   {CPUFeature_SSSE3(), StateRule::kSSEState},
    {CPUFeature_SSE4_1(), StateRule::kSSEState}, {CPUFeature_SSE4_2(), StateRule::kSSEState},
    {CPUFeature_SSE4A(), StateRule::kSSEState},  {CPUFeature_XOP(), StateRule::kNone},
    {CPUFeature_MA_SSE(), StateRule::kNone},     {CPUFeature_3DNow(), StateRule::kNone},
    {CPUFeature_3DNowExt(), StateRule::kNone},   {CPUFeature_3DNowPF(), StateRule::kNone},
    {CPUFeature_AVX(), StateRule::kAVXState},    {CPUFeature_XSAVE(), StateRule::kNone},
    {CPUFeature_OSXSAVE(), StateRule::kNone},    {CPUFeature_FMA(), StateRule::kAVXState},
    {CPUFeature_FMA3(), StateRule::kAVXState},   {CPUFeature_FMA4(), StateRule::kAVXState},
}};

bool StateAllows(StateRule rule, const CPUFeatureFlags& features, uint64_t osStateMask) {
  switch (rule) {
    case StateRule::kNone:
      return true;
    case StateRule::kSSEState:
      // Without OSXSAVE an unforced ReadOSStateMask answers 0, which says nothing about SSE, so
      // the mask may veto only when OSXSAVE is present.
      return !features.Has(CPUFeature_OSXSAVE()) || (osStateMask & kOSSavesSSEState) != 0;
    case StateRule::kAVXState:
      // Both state bits must be set, because the AVX registers extend the SSE ones: mask 2 fails,
      // 6 and 7 pass.
      return features.Has(CPUFeature_XSAVE()) && features.Has(CPUFeature_OSXSAVE()) &&
             features.Has(CPUFeature_AVX()) &&
             (osStateMask & (kOSSavesSSEState | kOSSavesAVXState)) == (kOSSavesSSEState | kOSSavesAVXState);
  }
  return false;
}

constexpr uint32_t kOSXSAVEBit = 1u << 27;  // ECX of function 1

}  // namespace

const CPUFeatureFlags& InstructionSetFeature(uint32_t number) {
  // The bounds check precedes the index, so 22 and above give the empty set.
  return number < kInstructionSets.size() ? kInstructionSets[number].feature : CPUFeature_None();
}

CPUSIMDFeatureFlags& ComputeUsableInstructionSets(CPUSIMDFeatureFlags& out, const CPUFeatureFlags& features,
                                                  uint64_t osStateMask) {
  out.bits = 0;
  for (uint32_t n = 0; n < kInstructionSets.size(); ++n) {
    const InstructionSet& set = kInstructionSets[n];
    if (features.Has(set.feature) && StateAllows(set.rule, features, osStateMask)) {
      out.bits |= ShiftFeatureFlags(CPUFeatureFlags{1}, n).bits;
    }
  }
  return out;
}

bool OSSupportsXSAVE(CpuInfoContext& context) {
  if (!context.HasCpuid()) return false;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
  CPUIDQuery(context, 1, 0, ebx, ecx, edx);
  return (ecx & kOSXSAVEBit) != 0;
}

uint64_t ReadOSStateMask(CpuInfoContext& context, bool force) {
  // With `force` the check is skipped, so the caller must already know that XGETBV is enabled; on
  // hardware the instruction faults otherwise.
  if (!force && !OSSupportsXSAVE(context)) return 0;
  uint32_t high = 0;
  const uint32_t low = XGetBV0(context.cpuid(), high);
  return (uint64_t{high} << 32) | low;
}

}  // namespace qz::cpu
