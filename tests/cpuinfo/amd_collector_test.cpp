/*
 * Feeds recorded or hand-made CPUID answers to the AMD collector and checks the processor
 * description that comes out. The first tests replay a whole recorded processor; the later ones
 * build small processors that answer just the functions under test, so one register field at a
 * time decides the result. Gathering also writes diagnostics, which the tests read back from the
 * same Replay to tell an accepted value from a fallback.
 */
#include <gtest/gtest.h>

#include "dumps.h"
#include "replay.h"

namespace qz::cpu::test {
namespace {

constexpr uint64_t GB = 1024 * MB;

// What one descriptor should say; expected values are those that `cpuid -f` decodes from the same dump.
struct ExpectedCache {
  // For a cache `entrySize` is the line size in bytes, for a TLB the page size.
  uint32_t role, level, type, associativity, entrySize, entries;
  // In bytes; TLB entries expect 0.
  uint64_t size;
};

TEST(AMDCollector, RecordedEpycGivesItsSignatureNameFeaturesAndTopology) {
  Replay replay{ReplayCpuid(kAmdEpycUnderKvm)};
  int32_t result = 1;
  const CPUInfoHolder info = replay.Gather(kDefaultProcessor, &result);
  EXPECT_EQ(result, kGatherOk);
  EXPECT_STREQ(info->GetVendorName(), "AuthenticAMD");
  EXPECT_EQ(info->GetVendorId(), kVendorAMD);
  EXPECT_EQ(info->family, 25);
  EXPECT_EQ(info->model, 1);
  EXPECT_EQ(info->stepping, 1);
  EXPECT_STREQ(info->GetName(), "AMD EPYC");

  const CPUFeatureFlags& f = info->GetFeatureFlags();
  for (const CPUFeatureFlags* present :
       {&CPUFeature_MMX(), &CPUFeature_MMXX(), &CPUFeature_SSE(), &CPUFeature_SSE2(), &CPUFeature_SSE3(),
        &CPUFeature_SSSE3(), &CPUFeature_SSE4_1(), &CPUFeature_SSE4_2(), &CPUFeature_SSE4A(),
        &CPUFeature_x64(), &CPUFeature_Hypervisor(), &CPUFeature_AVX(), &CPUFeature_MT(), &CPUFeature_MC()}) {
    EXPECT_TRUE(f.Has(*present)) << present->bits;
  }
  for (const CPUFeatureFlags* absent :
       {&CPUFeature_3DNow(), &CPUFeature_XOP(), &CPUFeature_FMA4(), &CPUFeature_HT(), &CPUFeature_6x86MX()}) {
    EXPECT_FALSE(f.Has(*absent)) << absent->bits;
  }

  // Legacy count of 16 in function 1, which function 0x80000008 (15 + 1) contradicts.
  EXPECT_TRUE(replay.Said("AMD: Cores per package mismatch between extended and traditional method."));
  EXPECT_EQ(info->GetCoresPerPackage(), 16u);
  EXPECT_EQ(info->GetMaxLogicalPerPackage(), 16u);
  EXPECT_EQ(info->GetThreadsPerCore(), 1u);
  EXPECT_EQ(info->GetAPICIdByte(), 8);
  // With 16 cores of one thread, the low four bits of the APIC id number the core: id 8 is core 8
  // of package 0.
  EXPECT_EQ(info->GetAPICId(), 8u);
  EXPECT_EQ(info->GetCoreId(), 8);
  EXPECT_EQ(info->GetPackageId(), 0);
  EXPECT_EQ(info->physicalAddressBits, 48);
  EXPECT_EQ(info->linearAddressBits, 48);
}

TEST(AMDCollector, RecordedEpycGivesItsCachesAndTlbsInOrder) {
  Replay replay{ReplayCpuid(kAmdEpycUnderKvm)};
  const CPUInfoHolder info = replay.Gather();
  const uint32_t full = kFullyAssociative;
  const ExpectedCache expected[] = {
      {kRoleTlb, 1, kTypeInstruction, full, 2 * MB, 64, 0},
      {kRoleTlb, 1, kTypeData, full, 2 * MB, 64, 0},
      {kRoleTlb, 1, kTypeInstruction, full, 4 * KB, 64, 0},
      {kRoleTlb, 1, kTypeData, full, 4 * KB, 64, 0},
      {kRoleCache, 1, kTypeData, 8, 64, 512, 32 * KB},
      {kRoleCache, 1, kTypeInstruction, 8, 64, 512, 32 * KB},
      {kRoleTlb, 2, kTypeInstruction, 2, 2 * MB, 512, 0},
      {kRoleTlb, 2, kTypeData, 4, 2 * MB, 2048, 0},
      {kRoleTlb, 2, kTypeInstruction, 4, 4 * KB, 512, 0},
      {kRoleTlb, 2, kTypeData, 8, 4 * KB, 2048, 0},
      {kRoleCache, 2, kTypeUnified, 8, 64, 8192, 512 * KB},
      // Associativity code 9 is not in the table, so it counts as fully associative.
      {kRoleCache, 3, kTypeUnified, full, 64, 4 * 1024 * 1024, 256 * MB},
      {kRoleTlb, 1, kTypeInstruction, full, 1 * GB, 64, 0},
      {kRoleTlb, 1, kTypeData, full, 1 * GB, 64, 0},
      {kRoleTlb, 2, kTypeData, full, 1 * GB, 64, 0},
  };
  // Stops here on a wrong count, since the loop below dereferences a descriptor for each expected
  // entry.
  ASSERT_EQ(info->caches.size(), std::size(expected));
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    const CPUCacheDescriptor& d = *info->GetCacheDescriptor(i);
    const ExpectedCache& e = expected[i];
    EXPECT_EQ(d.GetRole(), e.role) << i;
    EXPECT_EQ(d.GetLevel(), e.level) << i;
    EXPECT_EQ(d.GetType(), e.type) << i;
    EXPECT_EQ(d.GetAssociativity(), e.associativity) << i;
    EXPECT_EQ(d.GetEntrySize(), e.entrySize) << i;
    EXPECT_EQ(d.GetEntries(), e.entries) << i;
    EXPECT_EQ(d.GetSize(), e.size) << i;
    // Just the gathering processor is listed as sharing, even for the level-3 cache, whose sharing
    // count further down is 16.
    EXPECT_EQ(d.GetSharingApicIdCount(), 1u) << i;
    EXPECT_EQ(d.GetSharingApicId(0), 8) << i;
  }
  EXPECT_TRUE(replay.Said("AMD: Unrecognized cache associativity setting. Assuming FULL associativity."));

  const CPUCacheDescriptor& level3 = *info->FindDataCache(3);
  // The size field counts units of 512 KB and gives a lower bound: 512 units are the 256 MB
  // expected above, and one unit more is the upper bound kept here.
  EXPECT_EQ(level3.altSize, 513 * 512 * KB);
  EXPECT_EQ(level3.IsShared(), 1);
  EXPECT_EQ(level3.GetSharingCount(), 16u);
  // Group and index follow from APIC id 8 and a sharing count of 16: 8 / 16 = 0 and 8 % 16 = 8.
  EXPECT_EQ(level3.GetSharingGroupId(), 0u);
  EXPECT_EQ(level3.GetIndexInGroup(), 8u);
  EXPECT_EQ(info->FindDataCache(1)->GetSize(), 32 * KB);
}

// A minimal AMD processor: function 1 and the extended functions up to `highest`.
ReplayCpuid AmdProcessor(uint32_t signature, uint32_t leaf1Ebx, uint32_t leaf1Edx, uint32_t highest) {
  ReplayCpuid cpuid;
  // Bits 31:24 of `leaf1Ebx` hold the APIC id and bits 23:16 the legacy processor count. Functions
  // that a test needs beyond these are added to the returned object.
  cpuid.Set(0, VendorAnswer("AuthenticAMD", 1)).Set(1, {signature, leaf1Ebx, 0, leaf1Edx});
  cpuid.Set(0x80000000, {highest, 0, 0, 0});
  return cpuid;
}

// EDX bit 28 of function 1, which announces more than one logical processor in the package.
constexpr uint32_t kMT = 1u << 28;

TEST(AMDCollector, CountsCoresByTheExtendedOrTheLegacyMethod) {
  {
    // Extended: legacy bit clear, ECX[15:12] = 1 of function 0x80000008.
    ReplayCpuid cpuid = AmdProcessor(0xF50, 0x05000000, kMT, 0x80000008);
    // ECX[15:12] is the width of the core number, so 1 gives 1 << 1 = 2 cores. APIC id 5 is binary
    // 101: the low bit is core 1 and the rest is package 2.
    cpuid.Set(0x80000001, {0, 0, 0, 0}).Set(0x80000008, {0, 0, 0x1000, 0});
    Replay replay{std::move(cpuid)};
    const CPUInfoHolder info = replay.Gather();
    EXPECT_EQ(info->GetCoresPerPackage(), 2u);
    EXPECT_EQ(info->GetMaxLogicalPerPackage(), 2u);
    EXPECT_EQ(info->GetThreadsPerCore(), 1u);
    EXPECT_EQ(info->GetCoreId(), 1);
    EXPECT_EQ(info->GetPackageId(), 2);
    EXPECT_FALSE(info->features.Has(CPUFeature_MC()));
  }
  {
    // Legacy: EBX[23:16] = 4 while function 0x80000008 counts 1 + 1.
    ReplayCpuid cpuid = AmdProcessor(0xF50, 0x05040000, kMT, 0x80000008);
    // ECX bit 1 of function 0x80000001 selects the legacy method, so the count of 4 wins. Four
    // cores take two bits of APIC id 5, binary 101, which leaves core 1 and package 1.
    cpuid.Set(0x80000001, {0, 0, 0x2, 0}).Set(0x80000008, {0, 0, 0x1, 0});
    Replay replay{std::move(cpuid)};
    const CPUInfoHolder info = replay.Gather();
    EXPECT_TRUE(replay.Said("AMD: Cores per package mismatch between extended and traditional method."));
    EXPECT_EQ(info->GetCoresPerPackage(), 4u);
    EXPECT_EQ(info->GetCoreId(), 1);
    EXPECT_EQ(info->GetPackageId(), 1);
    EXPECT_TRUE(info->features.Has(CPUFeature_MC()));
  }
}

TEST(AMDCollector, DecodesCacheAndTlbRegisters) {
  // Neither MT nor a processor count is set, and the extended functions end at the level-2 and
  // level-3 cache registers. Both blocks copy this base, so the registers of one do not reach the
  // other.
  ReplayCpuid base = AmdProcessor(0x680, 0, 0, 0x80000006);
  {
    // An L2 field of 512 with code 6; a TLB half of 0 entries adds nothing; 0xFF is fully associative.
    ReplayCpuid cpuid = base;
    // EAX 0x0000FF08 holds 8 instruction entries in its low byte and associativity 0xFF above it;
    // the zero upper half is the data TLB. In ECX the size is in KB, so 512 gives 524288 bytes,
    // and code 6 stands for 8 ways.
    cpuid.Set(0x80000005, {0x0000FF08, 0, 0, 0}).Set(0x80000006, {0, 0, (512u << 16) | (6u << 12) | 64, 0});
    Replay replay{std::move(cpuid)};
    const CPUInfoHolder info = replay.Gather();
    ASSERT_EQ(info->caches.size(), 2u);
    EXPECT_EQ(info->caches.front().type, kTypeInstruction);
    EXPECT_EQ(info->caches.front().entries, 8u);
    EXPECT_EQ(info->caches.front().associativity, kFullyAssociative);
    EXPECT_EQ(info->FindDataCache(2)->GetSize(), 524288u);
    EXPECT_EQ(info->FindDataCache(2)->GetAssociativity(), 8u);
    EXPECT_FALSE(replay.Said("AMD: Unrecognized cache associativity setting. Assuming FULL associativity."));
  }
  {
    // Code 3 is not a way count. An L3 field of 4 units is 2 MB, with 2.5 MB as its upper bound.
    ReplayCpuid cpuid = base;
    // Level 2 sits in ECX and level 3 in EDX, where the size starts at bit 18 in units of 512 KB:
    // 4 units are 2 MB and 5 are 2.5 MB. Code 8 stands for 16 ways.
    cpuid.Set(0x80000006, {0, 0, (256u << 16) | (3u << 12) | 64, (4u << 18) | (8u << 12) | 64});
    Replay replay{std::move(cpuid)};
    const CPUInfoHolder info = replay.Gather();
    EXPECT_TRUE(replay.Said("AMD: Unrecognized cache associativity setting. Assuming FULL associativity."));
    EXPECT_EQ(info->FindDataCache(2)->GetAssociativity(), kFullyAssociative);
    const CPUCacheDescriptor& level3 = *info->FindDataCache(3);
    EXPECT_EQ(level3.GetSize(), 2 * MB);
    EXPECT_EQ(level3.altSize, 2 * MB + 512 * KB);
    EXPECT_EQ(level3.IsShared(), 1);
    EXPECT_EQ(level3.GetAssociativity(), 16u);
    // Without MT the collector keeps one core, which the level-3 cache takes as its sharing count.
    EXPECT_EQ(level3.GetSharingCount(), 1u);
  }
}

TEST(AMDCollector, NamesFromBrandStringModelTableOrSignature) {
  struct Case {
    uint32_t signature;
    const char* name;
  };
  // Family, model and stepping are printed in hexadecimal. 0x100F23 has base family F and extended
  // family 1, and 0xF + 1 = 0x10; 0x6B1 is family 6, model b, stepping 1, which has no name of its
  // own here.
  for (const Case& c : {Case{0x681, "AMD Athlon(tm)/Sempron(tm) MP/XP Processor"},
                        Case{0x100F23, "AMD Family: 10 Model: 2 Stepping: 3 Processor"},
                        Case{0x6B1, "AMD Family: 6 Model: b Stepping: 1 Processor"}}) {
    // The extended functions end at 0x80000001, so there is no brand string and the name must come
    // from the signature.
    Replay replay{AmdProcessor(c.signature, 0, 0, 0x80000001)};
    EXPECT_STREQ(replay.Gather()->GetName(), c.name) << c.signature;
  }
}

}  // namespace
}  // namespace qz::cpu::test
