// The caches of an Intel processor: the descriptor bytes of function 2, refined by the deterministic
// parameters of function 4 and checked against the level-2 cache of function 0x80000006.
#include <algorithm>
#include <cstdio>
#include <list>

#include "cpuinfo/collectors/intel_collector.h"
#include "cpuinfo/collectors/intel_descriptor_bytes.h"
#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"

namespace qz::cpu {
namespace {

constexpr uint32_t kDescriptorFunction = 2;
constexpr uint32_t kCacheParameterFunction = 4;
constexpr uint32_t kLevel2Function = 0x80000006;
constexpr unsigned kNoDescriptorsBit = 31;
constexpr uint32_t kDefinedLevels = 4;

// Byte 0x49 is a level-3 cache on this one processor.
constexpr uint8_t kLevel3VariantFamily = 15;
constexpr uint16_t kLevel3VariantModel = 6;
constexpr uint8_t kLevel3VariantBrand = 0x0C;

struct AssociativityCode {
  uint32_t code;
  uint32_t ways;
};

constexpr AssociativityCode kLevel2Associativity[] = {
    {1, 1}, {2, 2}, {4, 4}, {6, 8}, {8, 16}, {15, kFullyAssociative},
};

bool EqualOrUnknown(uint32_t a, uint32_t b) { return a == b || a == 0 || b == 0; }

// A descriptor that has been reconciled with function 4 counts lines, whatever it counted before.
void CountLines(CPUCacheDescriptor& d) {
  d.entryType = kEntriesLines;
  d.entries = d.entrySize != 0 ? static_cast<uint32_t>(d.size / d.entrySize) : 0;
}

bool SameCache(const CPUCacheDescriptor& f, const CPUCacheDescriptor& e) {
  return f.level == e.level && f.role == e.role && EqualOrUnknown(f.type, e.type) &&
         EqualOrUnknown(f.associativity, e.associativity) && EqualOrUnknown(f.entryType, e.entryType) &&
         f.entrySize == e.entrySize && f.size == e.size;
}

// `into` takes what only function 4 knows about a cache that both describe.
void Merge(const CPUCacheDescriptor& from, CPUCacheDescriptor& into) {
  into.sets = from.sets;
  CountLines(into);
  into.fromFunction4 = from.fromFunction4;
  if (from.sharingCount != 0) into.sharingCount = from.sharingCount;
  if (from.indexInGroup != kNoSharingGroup) into.indexInGroup = from.indexInGroup;
  if (from.sharingGroupId != kNoSharingGroup) into.sharingGroupId = from.sharingGroupId;
  into.writeBackLower = from.writeBackLower;
  into.inclusive = from.inclusive;
  into.shared = from.shared;
  into.sharingApicIds = from.sharingApicIds;
  into.merged = 1;
}

bool CompatibleType(uint32_t a, uint32_t b) {
  return a == 0 || b == 0 || a == b || (a == kTypeData && b == kTypeUnified) ||
         (a == kTypeUnified && b == kTypeData);
}

bool HasLevel(const std::list<CPUCacheDescriptor>& caches, uint32_t level) {
  return std::any_of(caches.begin(), caches.end(),
                     [level](const CPUCacheDescriptor& d) { return d.level == level; });
}

class IntelCacheParse {
 public:
  IntelCacheParse(CpuInfoContext& context, const CPUIDResults& results, CPUInfo& info, bool atom)
      : context_(context), results_(results), info_(info), atom_(atom) {}

  void Run() {
    ReadDescriptorBytes();
    ReadCacheParameters();
    if (const RawCPUIDData* level2 = FindCPUIDResults(results_, kLevel2Function)) CheckLevel2(*level2);
    if (noHigherCache_ && HasLevel(info_.caches, 2) && HasLevel(info_.caches, 3)) {
      context_.Log(
          LogLevel::kWarning,
          "Cache configuration parsing error. Processor is not supposed to support both L2 and L3 cache.");
    }
    if (vlxRetained_ && FindCPUIDResults(results_, kCacheParameterFunction)) DropBogusCaches();
    AddUnmerged();
  }

 private:
  void ReadDescriptorBytes() {
    const bool skipSharing = FindCPUIDResults(results_, kCacheParameterFunction) != nullptr;
    CPUIDResults records;
    FindCPUIDResults(results_, kDescriptorFunction, &records);
    for (const RawCPUIDData& record : records) {
      // The low byte of EAX counts the runs of function 2.
      for (uint32_t reg : {record.eax & ~0xFFu, record.ebx, record.ecx, record.edx}) {
        ReadDescriptorRegister(reg, skipSharing);
      }
    }
  }

  void ReadDescriptorRegister(uint32_t reg, bool skipSharing) {
    if (Field(reg, kNoDescriptorsBit, 1) != 0) return;
    const bool level3Variant = info_.family == kLevel3VariantFamily && info_.model == kLevel3VariantModel &&
                               info_.brandIndex == kLevel3VariantBrand;
    for (int shift = 24; shift >= 0; shift -= 8) {
      const uint8_t byte = static_cast<uint8_t>(reg >> shift);
      if (byte == 0) continue;
      if (byte == kNoHigherCacheByte) {
        noHigherCache_ = true;
        continue;
      }
      if (byte == kUseFunction4Byte) {
        useFunction4_ = true;
        continue;
      }
      CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
      if (auto known = DescriptorOfByte(byte, level3Variant)) {
        d = *std::move(known);
      } else {
        context_.Log(LogLevel::kInfo,
                     FormatText(64, "CPUID(2) returned unrecognized cacheID of %02X.", byte));
      }
      d.sharingCount = info_.maxLogicalPerPackage;
      if (!skipSharing) ApplySharing(d, info_.apicId);
      info_.caches.push_back(std::move(d));
    }
  }

  CPUCacheDescriptor DecodeCacheParameters(const RawCPUIDData& r) {
    CPUCacheDescriptor d = NewCacheDescriptor(kRoleCache);
    if (Field(r.eax, 9, 1) != 0) d.associativity = kFullyAssociative;
    if (const uint32_t level = Field(r.eax, 5, 3); level < kDefinedLevels) {
      d.level = level;
    } else {
      context_.Log(LogLevel::kWarning, "level < CPUCacheData::kNumDefinedLevels");
    }
    if (const uint32_t type = Field(r.eax, 0, 5); type >= kTypeData && type <= kTypeUnified) {
      d.type = type;
    } else {
      context_.Log(LogLevel::kError, "validCacheType");
    }
    const uint32_t ways = Field(r.ebx, 22, 10) + 1;
    if (d.associativity != kFullyAssociative) d.associativity = ways;
    d.entrySize = Field(r.ebx, 0, 12) + 1;
    // The line partitions, until the descriptor is merged or added.
    d.entries = Field(r.ebx, 12, 10) + 1;
    d.sets = r.ecx + 1;
    d.size = uint64_t{d.sets} * d.entries * d.entrySize * ways;
    d.sharingCount = Field(r.eax, 14, 12) + 1;
    d.shared = d.sharingCount > 1;
    d.fromFunction4 = 1;
    d.writeBackLower = Field(r.edx, 0, 1) == 0;
    d.inclusive = static_cast<uint8_t>(Field(r.edx, 1, 1));
    ApplySharing(d, info_.apicId);
    return d;
  }

  void ReadCacheParameters() {
    CPUIDResults records;
    FindCPUIDResults(results_, kCacheParameterFunction, &records);
    for (const RawCPUIDData& record : records) {
      CPUCacheDescriptor d = DecodeCacheParameters(record);
      bool matched = false;
      for (CPUCacheDescriptor& e : info_.caches) {
        if (!SameCache(d, e)) continue;
        Merge(d, e);
        matched = true;
      }
      if (matched) continue;
      unmerged_.push_back(std::move(d));
    }
    if (!unmerged_.empty() && !useFunction4_) {
      context_.Log(LogLevel::kWarning, "Intel: CPUID(4) cache results did not all merge with CPUID(2).");
    }
  }

  CPUCacheDescriptor Level2Of(const RawCPUIDData& r) const {
    CPUCacheDescriptor l = NewCacheDescriptor(kRoleCache);
    l.level = 2;
    l.size = uint64_t{Field(r.ecx, 16, 16)} * KB;
    l.entryType = kEntriesLines;
    l.entrySize = Field(r.ecx, 0, 8);
    const uint32_t code = Field(r.ecx, 12, 4);
    for (const AssociativityCode& row : kLevel2Associativity) {
      if (row.code == code) l.associativity = row.ways;
    }
    if (code == 8 && l.size == 512 * KB && atom_) l.associativity = 8;
    return l;
  }

  void CheckLevel2(const RawCPUIDData& r) {
    CPUCacheDescriptor l = Level2Of(r);
    const bool described =
        std::any_of(info_.caches.begin(), info_.caches.end(), [&](const CPUCacheDescriptor& d) {
          return d.level == 2 && d.role == kRoleCache && (d.entryType == kEntriesLines || d.entryType == 0) &&
                 d.entrySize == l.entrySize && d.size == l.size;
        });
    if (described) return;
    if (info_.features.Has(CPUFeature_VLX())) {
      const auto missing = std::find_if(unmerged_.begin(), unmerged_.end(), [&](const CPUCacheDescriptor& u) {
        return u.level == l.level && u.role == l.role && EqualOrUnknown(u.type, l.type) &&
               EqualOrUnknown(u.entryType, l.entryType) && u.entrySize == l.entrySize && u.size == l.size;
      });
      if (missing != unmerged_.end()) {
        context_.Log(LogLevel::kNotice, "Found missing L2 cache data in unmerged cache list. Merging...");
        Merge(*missing, l);
        unmerged_.erase(missing);
      }
      info_.caches.push_back(std::move(l));
      context_.Log(
          LogLevel::kInfo,
          "Retaining CPUID(4)/CPUID(0x80000006) L2 cache description in VLX hypervisor, dropping bogus "
          "caches");
      vlxRetained_ = true;
      return;
    }
    if (useFunction4_) return;
    context_.Log(LogLevel::kNotice, "Inconsistent L2 cache information. Searched for:");
    context_.Log(LogLevel::kNotice,
                 FormatText(256,
                            "level: %d, role: %d; type: %d, entryType: %d, entrySize: %d, size: %d, "
                            "associativity: %d",
                            l.level, l.role, l.type, l.entryType, l.entrySize, static_cast<uint32_t>(l.size),
                            l.associativity));
    context_.Log(LogLevel::kNotice,
                 FormatText(128, "Raw data was:  eax: %08x, ebx: %08x, ecx: %08x, edx: %08x", r.eax, r.ebx,
                            r.ecx, r.edx));
    context_.Log(LogLevel::kWarning,
                 "L2 cache data from CPUID(2), CPUID(4) and CPUID(0x80000006) report a mismatch.");
  }

  // Under this hypervisor function 2 describes the host, not the guest.
  void DropBogusCaches() {
    info_.caches.remove_if([](const CPUCacheDescriptor& d) {
      const bool dataOrUnified = d.type == kTypeData || d.type == kTypeUnified;
      return d.role == kRoleCache && !d.merged && (d.level == 2 || d.level == 3) && dataOrUnified;
    });
  }

  void AddUnmerged() {
    for (CPUCacheDescriptor& u : unmerged_) {
      CountLines(u);
      const auto same =
          std::find_if(info_.caches.begin(), info_.caches.end(), [&](const CPUCacheDescriptor& d) {
            const bool roleMatches = u.role == 0 || d.role == 0 || u.role == d.role;
            return d.level == u.level && roleMatches && CompatibleType(u.type, d.type);
          });
      if (same != info_.caches.end()) {
        *same = u;
      } else {
        info_.caches.push_back(u);
      }
      if (!useFunction4_) {
        context_.Log(LogLevel::kNotice,
                     "CPUID(4) provided cache that CPUID(2) did not. Intel cache parse may need an update.");
      }
    }
  }

  CpuInfoContext& context_;
  const CPUIDResults& results_;
  CPUInfo& info_;
  const bool atom_;
  bool noHigherCache_ = false;
  bool useFunction4_ = false;
  bool vlxRetained_ = false;
  std::list<CPUCacheDescriptor> unmerged_;
};

}  // namespace

void IntelDataCollector::CollectCacheData(CPUInfo& info) {
  IntelCacheParse(context_, results_, info, HasAtomSignature()).Run();
  if (info.name[0] == '\0') NameFromCaches(info);
}

void IntelDataCollector::NameFromCaches(CPUInfo& info) const {
  const auto level2 = std::find_if(info.caches.begin(), info.caches.end(),
                                   [](const CPUCacheDescriptor& d) { return d.level == 2; });
  const bool hasLevel2 = level2 != info.caches.end();
  const uint64_t size = hasLevel2 ? level2->size : 0;
  const bool large = size == 1 * MB || size == 2 * MB;
  const char* name = ModelName();
  if (family_ == 6 && model_ == 5) {
    if (!hasLevel2) {
      name = "Intel(R) Celeron(R) CPU";
    } else if (large) {
      name = "Intel(R) Pentium(R) II Xeon(R) CPU";
    } else if (size == 512 * KB) {
      name = "Intel(R) Pentium(R) II or Xeon(R) CPU";
    }
  } else if (family_ == 6 && model_ == 7 && hasLevel2) {
    if (large) {
      name = "Intel(R) Pentium(R) III Xeon(R) CPU";
    } else if (size == 512 * KB) {
      name = extendedModel_ == 1 ? "Intel(R) Core(TM)2 Extreme or Xeon(R) CPU"
                                 : "Intel(R) Pentium(R) III or Xeon(R) CPU";
    } else if (extendedModel_ == 1) {
      name = "Intel(R) Core(TM)2 Extreme CPU";
    }
  }
  if (name) {
    WriteName(info, name);
  } else {
    std::snprintf(info.name, sizeof info.name, "Intel(R) Family: %x Model: %x Stepping: %d CPU", info.family,
                  info.model, info.stepping);
  }
}

}  // namespace qz::cpu
