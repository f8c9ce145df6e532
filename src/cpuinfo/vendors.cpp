/*
 * Reads the vendor text through CPUID and finds vendors by id or text in a table with a processor
 * and a hypervisor section. Entries of id 0 bound the searches, so the table's closing entry must
 * stay.
 */
#include "cpuinfo/vendors.h"

#include <cstring>

#include "cpuinfo/context.h"

namespace qz::cpu {

const CPUVendorEntry* CPUVendorTable(uint32_t* count) {
  if (count) *count = static_cast<uint32_t>(kVendorTable.size());
  return kVendorTable.data();
}

const CPUVendorEntry& LookupCPUVendor(uint32_t id, bool hypervisor) {
  const size_t first = hypervisor ? kHypervisorSection : kProcessorSection;
  if (id != 0) {
    // Starts past the section's default entry, whose id 0 would end the loop at once. Where ids
    // repeat the first wins: 2 gives "AuthenticAMD".
    for (size_t i = first + 1; kVendorTable[i].id != 0; ++i) {
      if (kVendorTable[i].id == id) return kVendorTable[i];
    }
  }
  return kVendorTable[first];
}

const CPUVendorEntry& LookupVendorByString(const char* text, bool hypervisor) {
  for (size_t i = (hypervisor ? kHypervisorSection : kProcessorSection) + 1;; ++i) {
    // Compared before the id check, so the closing entry can match too.
    if (std::strncmp(kVendorTable[i].text, text, 12) == 0) return kVendorTable[i];
    if (kVendorTable[i].id == 0) break;
  }
  return kVendorTable[0];
}

uint32_t IsCPUIDAvailable(CpuInfoContext& context) { return context.cpuid().Execute(0, 0).eax; }

uint32_t CPUIDQuery(CpuInfoContext& context, uint32_t function, uint32_t subFunction, uint32_t& ebx,
                    uint32_t& ecx, uint32_t& edx) {
  return ExecuteCPUID(context.cpuid(), function, subFunction, ebx, ecx, edx);
}

void StoreRegisterText(char* text, uint32_t first, uint32_t second, uint32_t third) {
  std::memcpy(text, &first, 4);
  std::memcpy(text + 4, &second, 4);
  std::memcpy(text + 8, &third, 4);
}

bool ReadCPUVendor(CpuInfoContext& context, char (&text)[13]) {
  if (!context.HasCpuid()) {
    std::memcpy(text, kVendorTable[0].text, 12);
    return false;
  }
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
  CPUIDQuery(context, 0, 0, ebx, ecx, edx);
  // CPUID spreads the text over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel". The
  // thirteenth byte stays untouched, so a caller wanting a C string must zero it.
  StoreRegisterText(text, ebx, edx, ecx);
  return true;
}

}  // namespace qz::cpu
