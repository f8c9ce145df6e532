/*
 * Runs CPUID and XGETBV behind the CpuidSource interface, and splits the answers into a return
 * value and output references for callers.
 */
#include "cpuinfo/system/cpuid_source.h"

#include <cpuid.h>

namespace qz::cpu {
namespace {

class HardwareCpuid final : public CpuidSource {
 public:
  CpuidRegisters Execute(uint32_t function, uint32_t subFunction) const override {
    CpuidRegisters r;
    // The answer is that of the processor running the thread at this moment, so an unpinned thread
    // may get answers from different processors in successive calls.
    __cpuid_count(function, subFunction, r.eax, r.ebx, r.ecx, r.edx);
    return r;
  }

  // Called only when the processor reports that the system enabled XGETBV.
  uint64_t ReadXcr0() const override {
    uint32_t low = 0;
    uint32_t high = 0;
    // The instruction takes the register number in ECX and returns the value split over EDX and
    // EAX.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t{high} << 32) | low;
  }
};

constinit const HardwareCpuid hardware;

}  // namespace

const CpuidSource& ProcessorCpuid() { return hardware; }

uint32_t ExecuteCPUID(const CpuidSource& source, uint32_t function, uint32_t subFunction, uint32_t& ebx,
                      uint32_t& ecx, uint32_t& edx) {
  const CpuidRegisters r = source.Execute(function, subFunction);
  ebx = r.ebx;
  ecx = r.ecx;
  edx = r.edx;
  return r.eax;
}

uint32_t XGetBV0(const CpuidSource& source, uint32_t& high) {
  const uint64_t value = source.ReadXcr0();
  high = static_cast<uint32_t>(value >> 32);
  return static_cast<uint32_t>(value);
}

}  // namespace qz::cpu
