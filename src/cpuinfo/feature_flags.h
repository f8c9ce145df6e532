// The named feature flags of a processor, and the one-bit sets through which code names them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qz::cpu {

// Every feature in bit order: the identifier, then the name that the flag is known by.
// clang-format off
#define QZ_CPU_FEATURES(X)                                                                                 \
  X(FPU, "FPU") X(RDTSC, "RDTSC") X(RDTSCP, "RDTSCP") X(MSR, "MSR") X(VarSpeedCPU, "VarSpeedCPU")          \
  X(MMX, "MMX") X(MMXX, "MMXX") X(6x86MX, "6x86MX") X(FXSR, "FXSR") X(CX8, "CX8") X(CX16, "CX16")          \
  X(MT, "MT") X(HT, "HT") X(MC, "MC") X(x64, "x64") X(IA64, "IA64") X(DCA, "DCA") X(PSE, "PSE")            \
  X(PSE36, "PSE36") X(PAE, "PAE") X(PGE, "PGE") X(MTRR, "MTRR") X(PAT, "PAT") X(SEP, "SEP")                \
  X(Syscall, "Syscall") X(CMOV, "CMOV") X(ACPI, "ACPI") X(TM, "TM") X(TM2, "TM2") X(MONITOR, "MONITOR")    \
  X(XD, "XD") X(SSE, "SSE") X(SSE2, "SSE2") X(SSE3, "SSE3") X(SSSE3, "SSSE3") X(SSE4_1, "SSE4.1")          \
  X(SSE4_2, "SSE4.2") X(SSE4A, "SSE4A") X(XOP, "XOP") X(MA_SSE, "MA_SSE") X(3DNow, "3DNow")                \
  X(3DNowExt, "3DNowExt") X(3DNowPF, "3DNowPF") X(AVX, "AVX") X(Hypervisor, "Hypervisor") X(VMX, "VMX")    \
  X(SVM, "SVM") X(VLX, "VLX") X(AES, "AES") X(PCLMULQDQ, "PCLMULQDQ") X(XSAVE, "XSAVE")                    \
  X(OSXSAVE, "OSXSAVE") X(FMA, "FMA") X(FMA3, "FMA3") X(FMA4, "FMA4")
// clang-format on

// A set of features: bit i is the i-th feature of the list above. Bits 55 to 63 are never set.
struct CPUFeatureFlags {
  uint64_t bits = 0;

  constexpr explicit operator bool() const { return bits != 0; }
  constexpr bool Has(const CPUFeatureFlags& flag) const { return (bits & flag.bits) != 0; }
  constexpr CPUFeatureFlags& operator|=(const CPUFeatureFlags& other) {
    bits |= other.bits;
    return *this;
  }
  constexpr void Remove(const CPUFeatureFlags& other) { bits &= ~other.bits; }
  friend constexpr bool operator==(const CPUFeatureFlags&, const CPUFeatureFlags&) = default;
};

namespace detail {
enum FeatureBit : uint8_t {
#define QZ_FEATURE_BIT(id, name) kBit_##id,
  QZ_CPU_FEATURES(QZ_FEATURE_BIT)
#undef QZ_FEATURE_BIT
      kFeatureCount
};

template <FeatureBit bit>
inline constexpr CPUFeatureFlags kOneBit{uint64_t{1} << bit};
inline constexpr CPUFeatureFlags kNone{};
}  // namespace detail

inline constexpr int kFeatureCount = detail::kFeatureCount;
static_assert(kFeatureCount == 55);

// CPUFeature_FPU() ... CPUFeature_FMA4(): the set that holds that feature alone.
#define QZ_FEATURE_CONSTANT(id, name) \
  constexpr const CPUFeatureFlags& CPUFeature_##id() { return detail::kOneBit<detail::kBit_##id>; }
QZ_CPU_FEATURES(QZ_FEATURE_CONSTANT)
#undef QZ_FEATURE_CONSTANT

constexpr const CPUFeatureFlags& CPUFeature_None() { return detail::kNone; }

inline constexpr std::array<std::string_view, kFeatureCount> kFeatureNames = {
#define QZ_FEATURE_NAME(id, name) name,
    QZ_CPU_FEATURES(QZ_FEATURE_NAME)
#undef QZ_FEATURE_NAME
};

constexpr CPUFeatureFlags& IntersectFeatureSets(const CPUFeatureFlags& a, CPUFeatureFlags& out,
                                                const CPUFeatureFlags& b) {
  out.bits = a.bits & b.bits;
  return out;
}

constexpr void ClearFeatureFlags(CPUFeatureFlags& flags) { flags.bits = 0; }

// The shift is taken modulo 64.
constexpr CPUFeatureFlags ShiftFeatureFlags(const CPUFeatureFlags& flags, uint32_t n) {
  return CPUFeatureFlags{flags.bits << (n % 64)};
}

}  // namespace qz::cpu
