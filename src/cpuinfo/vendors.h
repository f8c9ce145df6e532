// The makers of processors and hypervisors, by the vendor text that CPUID gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::cpu {

class CpuInfoContext;

struct CPUVendorEntry {
  uint32_t id;
  char text[13];
};

enum ProcessorVendorId : uint32_t {
  kVendorUnknown = 0,
  kVendorIntel = 1,
  kVendorAMD = 2,
  kVendorCentaur = 3,
  kVendorCyrix = 4,
  kVendorTransmeta = 5,
  kVendorUMC = 6,
  kVendorNexGen = 7,
  kVendorRise = 8,
  kVendorSiS = 9,
  kVendorNSC = 10,
  kVendorVortex86 = 11,
};

enum HypervisorVendorId : uint32_t {
  kHypervisorUnknown = 0,
  kHypervisorMicrosoft = 1,
  kHypervisorVLX = 2,
  kHypervisorVMware = 3,
  kHypervisorXen = 4,
  kHypervisorXenAlternative = 5,
  kHypervisorNovellShim = 6,
  kHypervisorKVM = 7,
};

// Two sections, each closed by an entry of id 0: processors from index 0, hypervisors from index 14.
inline constexpr std::array<CPUVendorEntry, 23> kVendorTable = {{
    {0, "< Unknown > "}, {1, "GenuineIntel"}, {2, "AuthenticAMD"},  {2, "AMD ISBETTER"},  {4, "CyrixInstead"},
    {5, "GenuineTMx86"}, {5, "TransmetaCPU"}, {6, "UMC UMC UMC "},  {7, "NexGenDriven"},  {3, "CentaurHauls"},
    {8, "RiseRiseRise"}, {9, "SiS SiS SiS "}, {10, "Geode by NSC"}, {11, "Vortex86 SoC"}, {0, "<Hypervisor>"},
    {1, "Microsoft Hv"}, {2, "VLXVLXVLXVLX"}, {4, "XenVMMXenVMM"},  {5, "XenVMMXenVMM"},  {6, "NovellShimHv"},
    {7, "KVMKVMKVMKVM"}, {7, "KVMKVMKVM"},    {0, "< Unknown > "},
}};

inline constexpr size_t kProcessorSection = 0;
inline constexpr size_t kHypervisorSection = 14;

// The table and its length.
const CPUVendorEntry* CPUVendorTable(uint32_t* count = nullptr);

// The entry of `id` in its section, else the section's default entry.
const CPUVendorEntry& LookupCPUVendor(uint32_t id, bool hypervisor);

// The first entry of the section (its closing entry included) whose text equals the first 12 characters
// of `text`; else the table's first entry.
const CPUVendorEntry& LookupVendorByString(const char* text, bool hypervisor);

// Highest standard function; 0 counts as a processor without CPUID.
uint32_t IsCPUIDAvailable(CpuInfoContext& context);

uint32_t CPUIDQuery(CpuInfoContext& context, uint32_t function, uint32_t subFunction, uint32_t& ebx,
                    uint32_t& ecx, uint32_t& edx);

// The processor's vendor text into 12 of the 13 bytes of `text`; false, with the unknown text, when the
// processor offers no CPUID.
bool ReadCPUVendor(CpuInfoContext& context, char (&text)[13]);

// Twelve characters from three registers, four little-endian bytes each.
void StoreRegisterText(char* text, uint32_t first, uint32_t second, uint32_t third);

}  // namespace qz::cpu
