/*
 * Turns the recorded CPUID functions of an AMD processor into the signature, features, name,
 * topology and cache descriptors of a CPUInfo. Tables say which bits mean which feature and which
 * register fields describe which cache or TLB, and the methods walk them. When a function was not
 * recorded, what would be read from it is skipped. The steps depend on each other: the fallback
 * name prints the signature, topology tests a feature flag and splits the signature's APIC id, and
 * the cache step uses the core count and APIC id that topology leaves behind.
 */
#include "cpuinfo/collectors/amd_collector.h"

#include <cstdio>

#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"
#include "cpuinfo/topology.h"

namespace qz::cpu {
namespace {

constexpr CPUModelName kAMDModels[] = {
    {4, 1, "AMD Am486(R) DX Processor"},
    {4, 3, "AMD Am486(R) DX2 Processor"},
    {4, 7, "AMD Am486(R) DX2 Write-Back Enhanced Processor"},
    {4, 8, "AMD Am486(R) DX4 Processor"},
    {4, 9, "AMD Am486(R) DX4 Write-Back Enhanced Processor"},
    {4, 14, "AMD Am5x86(R) Write-Through Enhanced Processor"},
    {4, 15, "AMD Am5x86(R) Write-Back Enhanced Processor"},
    {5, 0, "AMD K5 Model 0 Processor"},
    {5, 1, "AMD K5 Model 1 Processor"},
    {5, 2, "AMD K5 Model 2 Processor"},
    {5, 3, "AMD K5 Model 3 Processor"},
    {5, 6, "AMD K6(R) Model 6 Processor"},
    {5, 7, "AMD K6(R) Model 7 Processor"},
    {5, 8, "AMD K6(R)-2 Model 8 Processor"},
    {5, 9, "AMD K6(R)-III Model 9 Processor"},
    {5, 10, "Geode(TM) Integrated Processor by AMD PCS"},
    {5, 13, "AMD K6(tm)-2+ / K6(tm)-III+ Processor"},
    {6, 0, "AMD Athlon(tm) Model 0 Processor"},
    {6, 1, "AMD Athlon(tm) Model 1 Processor"},
    {6, 2, "AMD Athlon(tm) Model 2 Processor"},
    {6, 3, "AMD Duron(tm) Model 3 Processor"},
    {6, 4, "AMD Athlon(tm) Model 4 Processor"},
    {6, 6, "AMD Athlon(tm)/Duron(tm) MP/XP Processor"},
    {6, 7, "AMD Duron(tm) Model 7 Processor"},
    {6, 8, "AMD Athlon(tm)/Sempron(tm) MP/XP Processor"},
    {6, 10, "AMD Athlon(tm)/Sempron(tm) XP-M Processor"},
};

// Each row holds the first and last function of a range, and equal ends stand for a single
// function. IsReservedCPUIDFunc reports whatever lies outside these rows, such as function 4, as
// reserved.
constexpr FunctionRange kAMDFunctions[] = {
    {0, 1},
    {0x80000000, 0x80000008},
    {0x8000000A, 0x8000000A},
    {0x80000019, 0x80000019},
    {0x8000001D, 0x8000001E},
};

constexpr uint32_t kExtendedFeatureFunction = 0x80000001;
constexpr uint32_t kPowerFunction = 0x80000007;
constexpr uint32_t kAddressSizeFunction = 0x80000008;
constexpr uint32_t kExtendedApicIdFunction = 0x8000001E;
// Bits 1, 6 and 7; one of them is enough to set the variable-speed feature.
constexpr uint32_t kVariableSpeedBits = 0xC2;  // EDX of function 0x80000007
constexpr unsigned kLegacyCoreCountBit = 1;    // ECX of function 0x80000001
constexpr unsigned kMTBit = 28;                // EDX of function 1

constexpr FeatureRule kAMDFeatures[] = {
    {0x80000001, Reg::kEDX, 22, CPUFeature_MMXX()},
    {0x80000001, Reg::kEDX, 30, CPUFeature_3DNowExt()},
    {0x80000001, Reg::kEDX, 31, CPUFeature_3DNow()},
    {0x80000001, Reg::kECX, 2, CPUFeature_SVM()},
    {0x80000001, Reg::kECX, 6, CPUFeature_SSE4A()},
    {0x80000001, Reg::kECX, 7, CPUFeature_MA_SSE()},
    {0x80000001, Reg::kECX, 8, CPUFeature_3DNowPF()},
    {0x80000001, Reg::kECX, 11, CPUFeature_XOP()},
    {0x80000001, Reg::kECX, 16, CPUFeature_FMA4()},
    {1, Reg::kECX, 1, CPUFeature_PCLMULQDQ()},
    {1, Reg::kECX, 12, CPUFeature_FMA()},
    {1, Reg::kECX, 20, CPUFeature_SSE4_2()},
    {1, Reg::kECX, 25, CPUFeature_AES()},
    {1, Reg::kECX, 26, CPUFeature_XSAVE()},
    {1, Reg::kECX, 27, CPUFeature_OSXSAVE()},
    {1, Reg::kECX, 28, CPUFeature_AVX()},
};

// Four-bit associativity codes of the level-2 and level-3 caches and TLBs.
struct AssociativityCode {
  uint32_t code;
  uint32_t ways;
};

// The code is not the number of ways from 6 on: 6 means 8 ways and 8 means 16. Codes without a
// row, such as 0 or 3, fall to the default in DecodeAssociativity.
constexpr AssociativityCode kAssociativityCodes[] = {
    {1, 1},
    {2, 2},
    {4, 4},
    {6, 8},
    {8, 16},
    {10, 32},
    {11, 48},
    {12, 64},
    {13, 96},
    {14, 128},
    {15, kFullyAssociative},
};

constexpr uint64_t GB = 1024 * MB;

// One register of one function, and how to read it.
struct CacheSource {
  enum Kind { kTlb, kCache } kind;
  uint32_t function;
  Reg reg;
  uint32_t level;
  uint32_t type;               // caches only
  uint32_t entryMask;          // TLBs: the entry field; caches: the size field
  uint32_t associativityMask;  // caches only
  uint64_t unit;               // TLBs: the page size; caches: the unit of the size field
  uint64_t furtherPageSize;    // TLBs only
  bool lastLevel;
};

// Level-1 rows of function 0x80000005 leave 8 bits for associativity, which hold the ways
// directly; the other rows leave 4 bits, which hold a code. The masks must keep these widths,
// because DecodeAssociativity chooses by width. Descriptors are appended in row order.
constexpr CacheSource kCacheSources[] = {
    {CacheSource::kTlb, 0x80000005, Reg::kEAX, 1, 0, 0xFF, 0, 2 * MB, 4 * MB, false},
    {CacheSource::kTlb, 0x80000005, Reg::kEBX, 1, 0, 0xFF, 0, 4 * KB, 0, false},
    {CacheSource::kCache, 0x80000005, Reg::kECX, 1, kTypeData, 0xFF, 0xFF, KB, 0, false},
    {CacheSource::kCache, 0x80000005, Reg::kEDX, 1, kTypeInstruction, 0xFF, 0xFF, KB, 0, false},
    {CacheSource::kTlb, 0x80000006, Reg::kEAX, 2, 0, 0xFFF, 0, 2 * MB, 4 * MB, false},
    {CacheSource::kTlb, 0x80000006, Reg::kEBX, 2, 0, 0xFFF, 0, 4 * KB, 0, false},
    {CacheSource::kCache, 0x80000006, Reg::kECX, 2, kTypeUnified, 0xFFFF, 0xF, KB, 0, false},
    {CacheSource::kCache, 0x80000006, Reg::kEDX, 3, kTypeUnified, 0x3FFF, 0xF, 512 * KB, 0, true},
    {CacheSource::kTlb, 0x80000019, Reg::kEAX, 1, 0, 0xFFF, 0, 1 * GB, 0, false},
    {CacheSource::kTlb, 0x80000019, Reg::kEBX, 2, 0, 0xFFF, 0, 1 * GB, 0, false},
};

}  // namespace

AMDDataCollector::AMDDataCollector(CpuInfoContext& context)
    : x86_x64_DataCollector(context, kAMDModels, "AMD") {}

bool AMDDataCollector::IsReservedCPUIDFunc(uint32_t function) const {
  return !InRanges(kAMDFunctions, function);
}

void AMDDataCollector::FillSignature(CPUInfo& info) {
  const RawCPUIDData* leaf1 = Find(1);
  if (!leaf1) return;
  // The extended fields count from base family 15 on. Family 15 with extended family 8 gives 23,
  // and model 1 with extended model 7 gives 7 * 16 + 1 = 113. Below 15 the base values stand
  // alone.
  const bool extended = family_ >= 15;
  info.family = extended ? static_cast<uint8_t>(extendedFamily_ + family_) : family_;
  info.model = extended ? extendedModel_ * 16 + model_ : model_;
  info.stepping = stepping_;
  info.brandIndex = static_cast<uint8_t>(Field(leaf1->ebx, 0, 8));
  info.apicIdByte = static_cast<uint8_t>(Field(leaf1->ebx, 24, 8));
  // This is the 8-bit id; CollectTopology replaces it with the wider one if function 0x8000001E
  // was recorded.
  info.apicId = info.apicIdByte;
}

void AMDDataCollector::CollectFeatureFlags(CPUInfo& info) {
  x86_x64_DataCollector::CollectFeatureFlags(info);
  CollectExtendedFeatureFlags(info);
  ApplyFeatureRules(kAMDFeatures, info.features);
  if (const RawCPUIDData* power = Find(kPowerFunction); power && (power->edx & kVariableSpeedBits) != 0) {
    info.features |= CPUFeature_VarSpeedCPU();
  }
}

void AMDDataCollector::FormatCPUName(CPUInfo& info) {
  x86_x64_DataCollector::FormatCPUName(info);
  // A name found by the base class wins, then the model table, and last a text built from the
  // signature.
  if (info.name[0] != '\0') return;
  if (const char* name = ModelName()) {
    WriteName(info, name);
    return;
  }
  // Family and model print in hexadecimal but the stepping in decimal, so family 23, model 113,
  // stepping 0 reads "AMD Family: 17 Model: 71 Stepping: 0 Processor".
  std::snprintf(info.name, sizeof info.name, "AMD Family: %x Model: %x Stepping: %d Processor", info.family,
                info.model, info.stepping);
}

void AMDDataCollector::CollectTopology(CPUInfo& info) {
  const RawCPUIDData* leaf1 = Find(1);
  const RawCPUIDData* extendedFeatures = Find(kExtendedFeatureFunction);
  const RawCPUIDData* sizes = Find(kAddressSizeFunction);
  // Without the MT feature the counts and ids below keep the values they had, so the features must
  // be collected earlier.
  if (leaf1 && extendedFeatures && info.features.Has(CPUFeature_MT())) {
    const uint32_t sizeField = sizes ? Field(sizes->ecx, 12, 4) : 0;
    uint32_t width = 0;
    // The size field gives the number of APIC id bits that number the cores. A value of 4 means 16
    // cores, and APIC id 0x23 then splits into core 3 of package 2. If the field is zero or the
    // legacy bit is set, the count comes from function 1 instead.
    if (!extendedFeatures->Bit(Reg::kECX, kLegacyCoreCountBit) && sizeField != 0) {
      info.threadsPerCore = 1;
      info.coresPerPackage = static_cast<uint8_t>(1u << sizeField);
      info.maxLogicalPerPackage = info.coresPerPackage;
      width = sizeField;
    } else {
      const uint8_t count =
          leaf1->Bit(Reg::kEDX, kMTBit) ? static_cast<uint8_t>(Field(leaf1->ebx, 16, 8)) : 1;
      info.maxLogicalPerPackage = count;
      info.coresPerPackage = count;
      info.threadsPerCore = 1;
      // The field holds the core count minus one. A mismatch is only logged, and the count from
      // function 1 stays in force.
      if (sizes && Field(sizes->ecx, 0, 8) + 1 != count) {
        context_.Log(LogLevel::kWarning,
                     "AMD: Cores per package mismatch between extended and traditional method.");
      }
      width = BitsFor(info.coresPerPackage);
      if (info.coresPerPackage > 1) info.features |= CPUFeature_MC();
    }
    info.smtId = 0;
    info.coreId = static_cast<uint8_t>(info.apicIdByte & ((1u << width) - 1));
    // With 8 or more core bits the whole byte numbers the core and nothing is left for the
    // package.
    info.packageId = static_cast<uint8_t>(width >= 8 ? 0 : info.apicIdByte >> width);
  }
  // This comes after the split, so the core and package ids are taken from the 8-bit id, while the
  // cache step gets this wider one.
  if (const RawCPUIDData* extendedApicId = Find(kExtendedApicIdFunction)) info.apicId = extendedApicId->eax;
  if (sizes) {
    info.physicalAddressBits = static_cast<uint8_t>(Field(sizes->eax, 0, 8));
    info.linearAddressBits = static_cast<uint8_t>(Field(sizes->eax, 8, 8));
  }
}

uint32_t AMDDataCollector::DecodeAssociativity(uint32_t code, uint32_t width) const {
  // An 8-bit field is the number of ways itself, with 0xFF for fully associative. Narrower fields
  // go through the code table.
  if (width == 8) return code == 0xFF ? kFullyAssociative : code;
  for (const AssociativityCode& row : kAssociativityCodes) {
    if (row.code == code) return row.ways;
  }
  context_.Log(LogLevel::kWarning,
               "AMD: Unrecognized cache associativity setting. Assuming FULL associativity.");
  // A code without a row still yields a usable value, after a warning.
  return kFullyAssociative;
}

void AMDDataCollector::ParseTlbRegister(CPUInfo& info, uint32_t level, uint32_t reg, uint32_t entryMask,
                                        uint32_t pageSize, uint64_t furtherPageSize) const {
  const uint32_t bits = BitsFor(static_cast<uint16_t>(entryMask));
  // The low half describes the instruction TLB and the high half the data TLB.
  const uint32_t halves[] = {reg & 0xFFFF, reg >> 16};
  const uint32_t types[] = {kTypeInstruction, kTypeData};
  for (int i = 0; i < 2; ++i) {
    const uint32_t entries = halves[i] & entryMask;
    // A half without entries gets no descriptor, and leaving here also avoids a warning about its
    // associativity code.
    if (entries == 0) continue;
    CPUCacheDescriptor d = NewCacheDescriptor(kRoleTlb);
    d.level = level;
    d.type = types[i];
    d.entryType = kEntriesPages;
    d.entrySize = pageSize;
    d.altSize = furtherPageSize;
    d.entries = entries;
    // The bits above the entry field hold the associativity. With mask 0xFFF, a half of 0x6400 has
    // 0x400 = 1024 entries and code 6, so 8 ways.
    d.associativity = DecodeAssociativity((halves[i] >> bits) & ((entryMask ^ 0xFFFF) >> bits), 16 - bits);
    info.caches.push_back(std::move(d));
  }
}

void AMDDataCollector::ParseCacheRegister(CPUInfo& info, uint32_t level, uint32_t type, uint32_t reg,
                                          uint32_t sizeMask, uint32_t associativityMask, uint64_t unit,
                                          bool lastLevel) const {
  const uint32_t sizeBits = BitsFor(static_cast<uint16_t>(sizeMask));
  // The size field fills the top bits of the register. For level 2, the value 0x02006140 gives
  // 0x200 = 512 KB, code 6 for 8 ways, 1 line per tag and 0x40 = 64 bytes per line, hence 8192
  // lines.
  const uint32_t field = (reg >> (32 - sizeBits)) & sizeMask;
  const uint64_t size = field * unit;
  // A zero size means no such cache, and returning before the decoding keeps an empty register
  // from logging a warning.
  if (size == 0) return;
  const uint32_t associativityBits = BitsFor(static_cast<uint16_t>(associativityMask));
  CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
  d.level = level;
  d.type = type;
  d.size = size;
  d.entryType = kEntriesLines;
  d.entrySize = Field(reg, 0, 8);
  d.sets = (reg >> 8) & associativityMask;
  d.associativity =
      DecodeAssociativity((reg >> (associativityBits + 8)) & associativityMask, associativityBits);
  // The line size comes from the register and may be zero, so it is tested before the division.
  d.entries = d.entrySize != 0 ? static_cast<uint32_t>(size / d.entrySize) : 0;
  if (lastLevel) {
    // The last-level size is a range in steps of the unit: a field of 16 means at least 8 MB, and
    // the upper bound stored here is 17 * 512 KB = 8.5 MB.
    d.altSize = (field + 1) * unit;
    d.shared = 1;
  }
  info.caches.push_back(std::move(d));
}

void AMDDataCollector::CollectCacheData(CPUInfo& info) {
  for (const CacheSource& source : kCacheSources) {
    const RawCPUIDData* record = Find(source.function);
    if (!record) continue;
    const uint32_t reg = record->Register(source.reg);
    if (source.kind == CacheSource::kTlb) {
      ParseTlbRegister(info, source.level, reg, source.entryMask, static_cast<uint32_t>(source.unit),
                       source.furtherPageSize);
    } else {
      ParseCacheRegister(info, source.level, source.type, reg, source.entryMask, source.associativityMask,
                         source.unit, source.lastLevel);
    }
  }
  for (CPUCacheDescriptor& d : info.caches) {
    // Level-3 caches count as shared by all cores of the package; a core count of zero keeps the
    // descriptor's earlier count. The count is set before ApplySharing receives the descriptor.
    if (d.level == 3 && info.coresPerPackage != 0) d.sharingCount = info.coresPerPackage;
    // The test admits data, instruction and unified entries. TLBs carry the first two types, so
    // they pass as well as caches.
    if (d.type >= kTypeData && d.type <= kTypeUnified) ApplySharing(d, info.apicId);
  }
}

}  // namespace qz::cpu
