#include "cpuinfo/collectors/intel_collector.h"

#include <cstring>

#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"
#include "cpuinfo/topology.h"

namespace qz::cpu {
namespace {

constexpr CPUModelName kIntelModels[] = {
    {4, 0, "Intel(R) 486DX CPU 25/33MHz"},
    {4, 1, "Intel(R) 486DX CPU 50MHz"},
    {4, 2, "Intel(R) 486SX CPU"},
    {4, 3, "Intel(R) 486DX2 CPU"},
    {4, 4, "Intel(R) 486SL CPU"},
    {4, 5, "Intel(R) 486SX2 CPU"},
    {4, 7, "Intel(R) 486DX2 Write-Back Enhanced CPU"},
    {4, 8, "Intel(R) 486DX4 CPU"},
    {4, 9, "Intel(R) 486DX4 Write-Back Enhanced CPU"},
    {5, 0, "Intel(R) Pentium(R) A-step CPU 60/66MHz"},
    {5, 1, "Intel(R) Pentium(R) CPU 60/66MHz"},
    {5, 2, "Intel(R) Pentium(R) CPU 75-200MHz"},
    {5, 3, "Intel(R) Pentium(R) OverDrive(R) CPU"},
    {5, 4, "Intel(R) Pentium(R) MMX(TM) CPU"},
    {5, 7, "Mobile Intel(R) Pentium(R) CPU 75-200MHz"},
    {5, 8, "Mobile Intel(R) Pentium(R) MMX(TM) CPU"},
    {6, 0, "Intel(R) Pentium(R) Pro A-step CPU"},
    {6, 1, "Intel(R) Pentium(R) ProCPU"},
    {6, 3, "Intel(R) Pentium(R) II CPU"},
    {6, 5, "Intel(R) Pentium(R) II CPU"},
    {6, 6, "Mobile Intel(R) Pentium(R) II CPU"},
    {6, 7, "Intel(R) Pentium(R) III CPU"},
    {6, 8, "Intel(R) Pentium(R) III/Xeon(R)/Celeron(R) CPU"},
    {6, 9, "Intel(R) Pentium(R) M / Celeron(R) M CPU"},
    {6, 10, "Intel(R) Pentium(R) III Xeon(R) CPU"},
    {6, 11, "Intel(R) Pentium(R) III CPU"},
    {6, 12, "Intel(R) Atom(TM) CPU"},
    {6, 13, "Intel(R) Pentium(R) M CPU"},
    {6, 14, "Intel(R) Core(TM) Duo / Solo CPU"},
    {6, 15, "Intel(R) Core(TM) 2 Duo CPU"},
};

struct BrandName {
  uint8_t index;
  const char* name;
};

constexpr BrandName kBrandNames[] = {
    {0x01, "Intel(R) Celeron(R) CPU"},
    {0x02, "Intel(R) Pentium(R) III CPU"},
    {0x03, "Intel(R) Pentium(R) III Xeon(R) CPU"},
    {0x04, "Intel(R) Pentium(R) III CPU"},
    {0x06, "Mobile Intel(R) Pentium(R) III-M CPU"},
    {0x07, "Mobile Intel(R) Celeron(R) CPU"},
    {0x08, "Intel(R) Pentium(R) 4 CPU"},
    {0x09, "Intel(R) Pentium(R) 4 CPU"},
    {0x0A, "Intel(R) Celeron(R) CPU"},
    {0x0B, "Intel(R) Xeon(R) CPU"},
    {0x0C, "Intel(R) Xeon(R) MP CPU"},
    {0x0E, "Mobile Intel(R) Pentium(R) 4-M CPU"},
    {0x0F, "Mobile Intel(R) Celeron(R) CPU"},
    {0x11, "Mobile Genuine Intel(R) CPU"},
    {0x12, "Intel(R) Celeron(R) M CPU"},
    {0x13, "Mobile Intel(R) Celeron(R) CPU"},
    {0x14, "Intel(R) Celeron(R) CPU"},
    {0x15, "Mobile Genuine Intel(R) CPU"},
    {0x16, "Intel(R) Pentium(R) M CPU"},
    {0x17, "Mobile Intel(R) Celeron(R) CPU"},
};

// Brand indexes whose meaning changed with one processor signature.
struct BrandException {
  uint8_t index;
  uint32_t signature;
  const char* name;
};

constexpr BrandException kBrandExceptions[] = {
    {0x0B, 0xF13, "Intel(R) Xeon(R) MP CPU"},
    {0x0E, 0xF13, "Intel(R) Xeon(R) CPU"},
    {0x03, 0x6B1, "Intel(R) Celeron(R) CPU"},
};

// Names of OverDrive processors (processor type 1).
constexpr CPUModelName kOverDriveModels[] = {
    {5, 1, "Intel(R) Pentium(R) OverDrive(R) 60/66 CPU"},
    {5, 2, "Intel(R) Pentium(R) OverDrive(R) 75-200 CPU"},
    {5, 4, "Intel(R) Pentium(R) OverDrive(R) MMX(TM) CPU"},
    {6, 3, "Intel(R) Pentium(R) II  OverDrive(R) CPU"},
};

constexpr FunctionRange kIntelFunctions[] = {
    {0, 2}, {4, 4}, {0x80000000, 0x80000004}, {0x80000006, 0x80000006}, {0x80000008, 0x80000008},
};

constexpr uint32_t kTopologyFunction = 0x0B;
constexpr uint32_t kDescriptorFunction = 2;
constexpr uint32_t kCacheParameterFunction = 4;
constexpr uint32_t kAddressSizeFunction = 0x80000008;
constexpr unsigned kMTBit = 28;   // EDX of function 1
constexpr unsigned kSEPBit = 11;  // EDX of function 1
// Processors before this signature report SEP without having it.
constexpr uint32_t kFirstSignatureWithSEP = 0x633;

constexpr FeatureRule kIntelFeatures[] = {
    {1, Reg::kEDX, 22, CPUFeature_ACPI()},    {1, Reg::kEDX, 29, CPUFeature_TM()},
    {1, Reg::kEDX, 30, CPUFeature_IA64()},    {1, Reg::kECX, 1, CPUFeature_PCLMULQDQ()},
    {1, Reg::kECX, 5, CPUFeature_VMX()},      {1, Reg::kECX, 7, CPUFeature_VarSpeedCPU()},
    {1, Reg::kECX, 8, CPUFeature_TM2()},      {1, Reg::kECX, 12, CPUFeature_FMA()},
    {1, Reg::kECX, 18, CPUFeature_DCA()},     {1, Reg::kECX, 20, CPUFeature_SSE4_2()},
    {1, Reg::kECX, 25, CPUFeature_AES()},     {1, Reg::kECX, 26, CPUFeature_XSAVE()},
    {1, Reg::kECX, 27, CPUFeature_OSXSAVE()}, {1, Reg::kECX, 28, CPUFeature_AVX()},
};

enum TopologyLevel : uint32_t { kLevelSMT = 1, kLevelCore = 2 };

bool ReportsTopologyLevel(const CpuidRegisters& r) {
  return Field(r.eax, 0, 4) != 0 || Field(r.ebx, 0, 16) != 0;
}
bool ReportsTopologyLevel(const RawCPUIDData& r) {
  return ReportsTopologyLevel(CpuidRegisters{r.eax, r.ebx, r.ecx, r.edx});
}

constexpr uint32_t LowBits(uint32_t count) { return count >= 32 ? ~0u : (1u << count) - 1; }

}  // namespace

IntelDataCollector::IntelDataCollector(CpuInfoContext& context)
    : x86_x64_DataCollector(context, kIntelModels, "Intel") {}

bool IntelDataCollector::IsReservedCPUIDFunc(uint32_t function) const {
  if (function == kTopologyFunction) {
    const RawCPUIDData* leaf1 = Find(1);
    return !(leaf1 && leaf1->Bit(Reg::kEDX, kMTBit) &&
             ReportsTopologyLevel(context_.cpuid().Execute(kTopologyFunction, 0)));
  }
  return !InRanges(kIntelFunctions, function);
}

void IntelDataCollector::CollectCPUIDFunction(uint32_t function) {
  Record(function, 0);
  const RawCPUIDData first = results_.back();
  if (function == kDescriptorFunction) {
    for (uint32_t run = 1; run < Field(first.eax, 0, 8); ++run) Record(function, 0);
  } else if (function == kCacheParameterFunction && Field(first.eax, 0, 5) != 0) {
    for (uint32_t sub = 1;; ++sub) {
      const RawCPUIDData next(context_, function, sub);
      if (Field(next.eax, 0, 5) == 0) break;
      results_.push_back(next);
    }
  } else if (function == kTopologyFunction && ReportsTopologyLevel(first)) {
    for (uint32_t sub = 1;; ++sub) {
      const RawCPUIDData next(context_, function, sub);
      if (!ReportsTopologyLevel(next)) break;
      results_.push_back(next);
    }
  }
}

void IntelDataCollector::FillSignature(CPUInfo& info) {
  const RawCPUIDData* leaf1 = Find(1);
  if (!leaf1) return;
  info.family = family_ < 15 ? family_ : static_cast<uint8_t>(extendedFamily_ + family_);
  info.model = (family_ == 6 || family_ == 15) ? extendedModel_ * 16 + model_ : model_;
  info.stepping = stepping_;
  info.brandIndex = static_cast<uint8_t>(Field(leaf1->ebx, 0, 8));
  info.apicIdByte = static_cast<uint8_t>(Field(leaf1->ebx, 24, 8));
  info.apicId = info.apicIdByte;
}

void IntelDataCollector::CollectFeatureFlags(CPUInfo& info) {
  x86_x64_DataCollector::CollectFeatureFlags(info);
  if (const RawCPUIDData* leaf1 = Find(1)) {
    info.features.Remove(CPUFeature_SEP());
    if (leaf1->Bit(Reg::kEDX, kSEPBit) && (signature_ & 0x0FFF3FFF) >= kFirstSignatureWithSEP) {
      info.features |= CPUFeature_SEP();
    }
    ApplyFeatureRules(kIntelFeatures, info.features);
  }
  CollectExtendedFeatureFlags(info);
}

bool IntelDataCollector::HasAtomSignature() const {
  return extendedFamily_ == 0 && family_ == 6 && extendedModel_ == 1 && model_ == 12 &&
         (processorType_ & 1) == 0;
}

void IntelDataCollector::FormatCPUName(CPUInfo& info) {
  x86_x64_DataCollector::FormatCPUName(info);
  if (info.name[0] != '\0' && !(HasAtomSignature() && !std::strstr(info.name, "Atom"))) return;

  if (info.brandIndex != 0) {
    for (const BrandName& brand : kBrandNames) {
      if (brand.index != info.brandIndex) continue;
      const char* name = brand.name;
      for (const BrandException& exception : kBrandExceptions) {
        if (exception.index == brand.index && exception.signature == signature_) name = exception.name;
      }
      WriteName(info, name);
      return;
    }
  }

  const char* name = ModelName();
  if (!name) return;
  if (processorType_ == 1) {
    for (const CPUModelName& overDrive : kOverDriveModels) {
      if (overDrive.family == family_ && overDrive.model == model_) name = overDrive.name;
    }
  }
  if (extendedModel_ == 1) {
    if (family_ == 6 && model_ == 6) {
      name = "Intel(R) Celeron(R) CPU";
    } else if (family_ != 6) {
      WriteName(info, name);
      return;
    }
  }
  // The cache step names these by their level-2 cache.
  if (family_ == 6 && (model_ == 5 || model_ == 7 || model_ == 8)) return;
  WriteName(info, name);
}

bool IntelDataCollector::TopologyFromFunction0B(CPUInfo& info) {
  CPUIDResults levels;
  const RawCPUIDData* first = FindCPUIDResults(results_, kTopologyFunction, &levels);
  if (!first || Field(first->ebx, 0, 16) == 0) return false;

  uint32_t x2ApicId = 0;
  bool gotSMT = false;
  bool gotCore = false;
  uint32_t smtShift = 0;
  uint32_t smtMask = 0;
  uint32_t coreShift = 0;
  uint32_t coreMaskAll = 0;
  uint32_t packageMask = 0;
  uint32_t logicalPerCore = 0;
  uint32_t logicalPerPackage = 0;
  for (const RawCPUIDData& level : levels) {
    x2ApicId = level.edx;
    const uint32_t shift = Field(level.eax, 0, 5);
    switch (Field(level.ecx, 8, 8)) {
      case kLevelSMT:
        smtShift = shift;
        smtMask = LowBits(shift);
        logicalPerCore = Field(level.ebx, 0, 16);
        gotSMT = true;
        break;
      case kLevelCore:
        coreShift = shift;
        coreMaskAll = LowBits(shift);
        packageMask = 0xFFFF & ~coreMaskAll;
        logicalPerPackage = Field(level.ebx, 0, 16);
        gotCore = true;
        break;
      default:
        context_.Log(LogLevel::kWarning, "CPUID(0x0B) returned unrecognized topology level type.");
    }
  }
  if (!gotSMT && !gotCore) {
    context_.Log(LogLevel::kError, "CPUID(0x0B) should have returned SMT or Core data, but did neither.");
  }
  if (!gotSMT) return false;

  uint32_t coreMask = 0;
  uint32_t packageShift = smtShift;
  if (gotCore) {
    coreMask = coreMaskAll ^ smtMask;
    packageShift = coreShift;
  } else {
    packageMask = 0xFFFF & ~smtMask;
  }
  smtMask &= 0xFFFF;
  coreMask &= 0xFFFF;
  info.maxLogicalPerPackage = 0;
  info.threadsPerCore = 0;
  info.coresPerPackage = logicalPerPackage != 0 && logicalPerCore != 0
                             ? static_cast<uint8_t>(logicalPerPackage / logicalPerCore)
                             : 0;
  info.smtId = static_cast<uint8_t>(x2ApicId & 0xFF & smtMask);
  info.coreId = static_cast<uint8_t>((x2ApicId & coreMask) >> smtShift);
  info.packageId = static_cast<uint8_t>((x2ApicId & packageMask) >> packageShift);
  info.apicIdByte = static_cast<uint8_t>(x2ApicId);
  info.apicId = x2ApicId;
  return true;
}

void IntelDataCollector::LegacyTopology(CPUInfo& info) {
  const RawCPUIDData* leaf1 = Find(1);
  if (!leaf1) return;
  info.maxLogicalPerPackage = static_cast<uint8_t>(Field(leaf1->ebx, 16, 8));
  if (const RawCPUIDData* parameters = Find(kCacheParameterFunction)) {
    if (parameters->m_funcData != 0) {
      context_.Log(LogLevel::kError,
                   "Failed to retrieve first value from CPUID(4). Max cores per package may be invalid.");
    }
    info.coresPerPackage = static_cast<uint8_t>(Field(parameters->eax, 26, 6) + 1);
  }
  info.threadsPerCore = static_cast<uint8_t>(info.maxLogicalPerPackage / info.coresPerPackage);
  if (info.threadsPerCore > 1) info.features |= CPUFeature_HT();
  if (info.coresPerPackage > 1) info.features |= CPUFeature_MC();
  const uint32_t apic = info.apicIdByte;
  const uint32_t smtBits = BitsFor(info.threadsPerCore);
  const uint32_t coreBits = BitsFor(info.coresPerPackage);
  info.smtId = static_cast<uint8_t>(apic & LowBits(smtBits));
  info.coreId = static_cast<uint8_t>((apic >> smtBits) & LowBits(coreBits));
  info.packageId = static_cast<uint8_t>(apic & ~LowBits(BitsFor(info.maxLogicalPerPackage)));
}

void IntelDataCollector::CollectTopology(CPUInfo& info) {
  if (!info.features.Has(CPUFeature_MT())) return;
  if (!TopologyFromFunction0B(info)) LegacyTopology(info);
  if (const RawCPUIDData* sizes = Find(kAddressSizeFunction)) {
    info.physicalAddressBits = static_cast<uint8_t>(Field(sizes->eax, 0, 8));
    info.linearAddressBits = static_cast<uint8_t>(Field(sizes->eax, 8, 8));
  }
}

}  // namespace qz::cpu
