// Where the processor's answers come from: the instructions themselves, or a recording of them.
#pragma once

#include <cstdint>

namespace qz::cpu {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

class CpuidSource {
 public:
  // CPUID with EAX = `function` and ECX = `subFunction`.
  virtual CpuidRegisters Execute(uint32_t function, uint32_t subFunction) const = 0;
  // Extended control register 0, which XGETBV reads with ECX = 0.
  virtual uint64_t ReadXcr0() const = 0;

 protected:
  ~CpuidSource() = default;
};

// The processor that runs the calling thread.
const CpuidSource& ProcessorCpuid();

// `ExecuteCPUID`: EAX of `function`, with the other three registers stored.
uint32_t ExecuteCPUID(const CpuidSource& source, uint32_t function, uint32_t subFunction, uint32_t& ebx,
                      uint32_t& ecx, uint32_t& edx);

// `XGetBV0`: the low half of XCR0, with the high half stored.
uint32_t XGetBV0(const CpuidSource& source, uint32_t& high);

}  // namespace qz::cpu
