/*
 * Feeds made-up CPUID answers for less common x86 vendors through Replay and checks the name,
 * caches, features and diagnostics that come out. Processor() builds the base answers from a
 * vendor text and the registers of function 1, and Set() adds the answers of extended functions.
 * Gather() then turns them into a CPUInfo. Cache descriptors are compared by position, so the
 * order in which a collector adds them is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpuinfo/collectors/vendor_collectors.h"
#include "replay.h"

namespace qz::cpu::test {
namespace {

// Bit 8 of EDX of function 1, the CMPXCHG8B instruction. Both Cyrix models below have signature
// 0x521, so only this bit tells the 6x86L from the M1.
constexpr uint32_t kCX8 = 1u << 8;

// The entry count is spelled out beside the size although it follows from it, 8 KB / 16 bytes =
// 512, so that a descriptor with inconsistent fields is noticed.
struct CacheShape {
  uint32_t level, type, associativity;
  uint64_t size;
  uint32_t entrySize, entries;
};

void ExpectCaches(const CPUInfo& info, const std::vector<CacheShape>& expected, const std::string& what) {
  // The count must match before the loop fetches descriptors by index. A failure here leaves only
  // this helper; the calling test goes on.
  ASSERT_EQ(info.caches.size(), expected.size()) << what;
  uint32_t i = 0;
  for (const CacheShape& e : expected) {
    // The index moves on here, so the failure messages below count caches from 1.
    const CPUCacheDescriptor& d = *info.GetCacheDescriptor(i++);
    EXPECT_EQ(d.GetRole(), kRoleCache) << what << " " << i;
    EXPECT_EQ(d.GetLevel(), e.level) << what << " " << i;
    EXPECT_EQ(d.GetType(), e.type) << what << " " << i;
    EXPECT_EQ(d.GetAssociativity(), e.associativity) << what << " " << i;
    EXPECT_EQ(d.GetSize(), e.size) << what << " " << i;
    EXPECT_EQ(d.GetEntrySize(), e.entrySize) << what << " " << i;
    EXPECT_EQ(d.GetEntries(), e.entries) << what << " " << i;
    EXPECT_EQ(d.GetSharingApicIdCount(), 1u) << what << " " << i;
  }
}

TEST(VendorCollectors, ProcessorsWithoutCacheFunctionsGetTheirVendorsDefaults) {
  struct Case {
    const char* vendor;
    uint32_t signature;
    const char* name;
    std::vector<CacheShape> caches;
    const char* complaint;  // null: none
  };
  // An unknown model gets the defaults of its vendor's known one.
  const std::vector<CacheShape> split8KLevel1 = {{1, kTypeData, 2, 8 * KB, 16, 512},
                                                 {1, kTypeInstruction, 2, 8 * KB, 16, 512}};
  const std::vector<CacheShape> vortex = {{1, kTypeData, 4, 16 * KB, 32, 512},
                                          {1, kTypeInstruction, 4, 16 * KB, 32, 512},
                                          {2, kTypeUnified, 4, 256 * KB, 64, 4096}};
  const std::vector<CacheShape> umc = {{1, kTypeData, 2, 8 * KB, 16, 512}};
  // The instruction cache comes before the data cache here, the reverse of the Rise and Vortex86
  // lists.
  const std::vector<CacheShape> nexGen = {{1, kTypeInstruction, 4, 16 * KB, 32, 512},
                                          {1, kTypeData, 4, 16 * KB, 32, 512},
                                          {2, kTypeUnified, 4, 256 * KB, 32, 8192}};
  // Signatures hold family, model and stepping in one hex digit each: 0x532 is family 5, model 3,
  // stepping 2, as the expected diagnostic repeats. A named model can still fall back to defaults
  // with a complaint, as the UMC U486DX2 does.
  const std::vector<Case> cases = {
      {"RiseRiseRise",
       0x591,
       "Rise mP6 iDragon II (.18u)",
       {{2, kTypeUnified, 2, 256 * KB, 32, 8192},
        {1, kTypeData, 2, 8 * KB, 16, 512},
        {1, kTypeInstruction, 2, 8 * KB, 16, 512}},
       nullptr},
      {"RiseRiseRise", 0x521, "Rise mP6 iDragon (.18u)", split8KLevel1, nullptr},
      {"Vortex86 SoC", 0x581, "Vortex86MX PMX-1000", vortex, nullptr},
      {"Vortex86 SoC", 0x532, "Vortex86 Family: 5 Model: 3 Stepping: 2 CPU", vortex,
       "Vortex86: Using default cache data for F:5 M:3 S:2"},
      {"SiS SiS SiS ", 0x501, "SiS 55x", split8KLevel1, nullptr},
      {"SiS SiS SiS ", 0x511, "SiS Family: 5 Model: 1 Stepping: 1 CPU", split8KLevel1,
       "SiS: Using default cache data for F:5 M:1 S:1"},
      {"UMC UMC UMC ", 0x421, "UMC U5S (486SX)", umc, nullptr},
      {"UMC UMC UMC ", 0x431, "UMC U486DX2", umc, "UMC: Using default cache data for F:4 M:3 S:1"},
      {"NexGenDriven", 0x514, "NexGen Nx586", nexGen, nullptr},
      {"NexGenDriven", 0x624, "NexGen Family: 6 Model: 2 Stepping: 4 CPU", nexGen,
       "NexGen CPU F:6 M:2 S:4 unrecognized CPU. Using Nx586 defaults."},
  };
  for (const Case& c : cases) {
    Replay replay{Processor(c.vendor, 1, {c.signature, 0, 0, 0})};
    const CPUInfoHolder info = replay.Gather();
    EXPECT_STREQ(info->GetName(), c.name) << c.name;
    ExpectCaches(*info, c.caches, c.name);
    if (c.complaint) {
      EXPECT_TRUE(replay.Said(c.complaint)) << c.name;
    } else {
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(replay.diagnostics.empty()) << c.name << ": " << replay.diagnostics.front().text;
    }
  }
}

TEST(VendorCollectors, NexGenLevel2CacheHasItsUpperBound) {
  Replay replay{Processor("NexGenDriven", 1, {0x514, 0, 0, 0})};
  // The size proper is the 256 KB listed among the NexGen defaults above; altSize carries the
  // upper bound.
  EXPECT_EQ(replay.Gather()->FindDataCache(2)->altSize, 1024 * KB);
}

TEST(VendorCollectors, CyrixNamesItsModelsAndAssumesOneCache) {
  for (const auto& [edx, name] : {std::pair{0u, "Cyrix M1 6x86"}, std::pair{kCX8, "Cyrix 6x86L"}}) {
    Replay replay{Processor("CyrixInstead", 1, {0x521, 0, 0, edx})};
    const CPUInfoHolder info = replay.Gather();
    EXPECT_STREQ(info->GetName(), name);
    // Without function 0x80000005 there is no cache and nothing to say.
    EXPECT_TRUE(info->caches.empty());
    EXPECT_TRUE(replay.diagnostics.empty());
  }
  // Both vendors get the same default cache and the same messages; only the prefix of the messages
  // differs.
  for (const auto& [vendor, prefix] :
       {std::pair{"CyrixInstead", "Cyrix"}, std::pair{"Geode by NSC", "NSC"}}) {
    ReplayCpuid cpuid = Processor(vendor, 1, {0x631, 0, 0, 0}, 0x80000005);
    // Four different register values show that the raw-data message puts each in its own place.
    // 0x40 in ECX is the one reported as the unknown cache.
    cpuid.Set(0x80000005, {1, 2, 0x40, 4});
    Replay replay{std::move(cpuid)};
    const CPUInfoHolder info = replay.Gather();
    ExpectCaches(*info, {{1, kTypeUnified, 4, 16384, 16, 1024}}, prefix);
    EXPECT_TRUE(replay.Said(std::string(prefix) + " Unrecognized CPU Family:6 Model:3 Stepping:1")) << prefix;
    EXPECT_TRUE(replay.Said(std::string(prefix) +
                            " CPU F:6 M:3 S:1 unknown cache: 40; raw data: eax:00000001 ebx:00000002 "
                            "ecx:00000040 edx: 00000004 - using defaults"))
        << prefix;
    // Neither runs the extended features.
    EXPECT_FALSE(info->features.Has(CPUFeature_x64()));
  }
}

TEST(VendorCollectors, TransmetaCollectsItsOwnRangeAndNamesFromIt) {
  ReplayCpuid cpuid = Processor("GenuineTMx86", 1, {0x543, 0, 0, 0}, 0x80000006);
  // EAX gives the last function of the vendor's own range, here 0x80860006.
  cpuid.Set(0x80860000, {0x80860006, 0, 0, 0});
  // The name comes in pieces of 16 bytes, so the last digit of TM5800 falls into function
  // 0x80860005. The leading spaces must be gone from the final name.
  cpuid.Set(0x80860003, TextAnswer("  Transmeta(tm) ")).Set(0x80860004, TextAnswer("Crusoe(tm) TM580"));
  cpuid.Set(0x80860005, TextAnswer("0"));
  // ECX describes the level-1 cache from the top byte down: 0x40 = 64 KB, 2 ways, 1 line per tag,
  // 0x20 = 32 bytes per line, hence 64 KB / 32 = 2048 entries.
  cpuid.Set(0x80000005, {0, 0x0407011F, 0x40020120, 0});
  cpuid.Set(0x80000006, {0, 0, (256u << 16) | (4u << 12) | (1u << 8) | 64, 0});
  Replay replay{std::move(cpuid)};
  // The collector is also run by itself, because the raw function results are inspected here
  // before any interpretation.
  TransmetaDataCollector collector(replay.context);
  ASSERT_EQ(collector.CollectCPUIDFunctions(), 0);
  for (uint32_t function : {0x80860001u, 0x80860003u, 0x80860004u, 0x80860005u, 0x80860006u}) {
    EXPECT_NE(FindCPUIDResults(collector.results(), function), nullptr) << std::hex << function;
  }
  // The test sets no answer for 0x80860001 or 0x80860006 either, yet both are in the results, so a
  // missing answer alone does not explain why this one is absent.
  EXPECT_EQ(FindCPUIDResults(collector.results(), 0x80860002), nullptr);

  const CPUInfoHolder info = replay.Gather();
  EXPECT_STREQ(info->GetName(), "Transmeta(tm) Crusoe(tm) TM5800");
  // EBX: a data TLB of 7 + 1 entries, 4 ways; an instruction TLB of 0x1F + 1 entries, 1 way.
  ASSERT_EQ(info->caches.size(), 4u);
  const CPUCacheDescriptor& dataTlb = *info->GetCacheDescriptor(0);
  EXPECT_EQ(dataTlb.GetType(), kTypeData);
  EXPECT_EQ(dataTlb.GetEntries(), 8u);
  EXPECT_EQ(dataTlb.GetAssociativity(), 4u);
  // A TLB's size is the memory it covers: 8 entries of 4096-byte pages.
  EXPECT_EQ(dataTlb.GetSize(), 8 * 4096u);
  EXPECT_EQ(info->GetCacheDescriptor(1)->GetEntries(), 32u);
  const CPUCacheDescriptor& level1 = *info->GetCacheDescriptor(2);
  EXPECT_EQ(level1.GetSize(), 64 * KB);
  EXPECT_EQ(level1.GetAssociativity(), 2u);
  EXPECT_EQ(level1.GetEntrySize(), 32u);
  EXPECT_EQ(level1.GetEntries(), 2048u);
  const CPUCacheDescriptor& level2 = *info->GetCacheDescriptor(3);
  EXPECT_EQ(level2.GetType(), kTypeUnified);
  EXPECT_EQ(level2.GetSize(), 256 * KB);
  EXPECT_EQ(level2.sets, 1u);
}

TEST(VendorCollectors, TransmetaWithoutNameFunctionsIsNamedFromItsModel) {
  // The extended range ends at 0x80000001, so there is no name text to read, and family 6, model 4
  // decides the name.
  Replay replay{Processor("TransmetaCPU", 1, {0x642, 0, 0, 0}, 0x80000001)};
  EXPECT_STREQ(replay.Gather()->GetName(), "Transmeta Crusoe TM5800");
}

TEST(VendorCollectors, CentaurDropsSomeFeaturesAndReadsItsCaches) {
  ReplayCpuid cpuid =
      Processor("CentaurHauls", 1, {0x6A9, 0, (1u << 19) | (1u << 20), (1u << 17) | (1u << 28)}, 0x80000008);
  // EDX offers SYSCALL (bit 11), execute disable (bit 20), RDTSCP (bit 27) and 64-bit mode (bit
  // 29). Only execute disable may survive.
  cpuid.Set(0x80000001, {0, 0, 0, (1u << 11) | (1u << 20) | (1u << 27) | (1u << 29)});
  // In EBX the low half is the instruction TLB, 0x10 entries and 4 ways, and the high half the
  // data TLB, 0x80 entries and 8 ways. ECX and EDX are the data and instruction caches; the low
  // byte of EDX is a line size of 0.
  cpuid.Set(0x80000005, {0, 0x08800410, 0x40040040, 0x40040000});
  cpuid.Set(0x80000006, {0, 0, (64u << 16) | (8u << 12) | 64, 0});
  // The low byte is the physical address width, 0x24 = 36 bits, and the next one the linear width,
  // 0x20 = 32 bits.
  cpuid.Set(0x80000008, {0x2024, 0, 0, 0});
  Replay replay{std::move(cpuid)};
  const CPUInfoHolder info = replay.Gather();
  const CPUFeatureFlags& f = info->GetFeatureFlags();
  EXPECT_TRUE(f.Has(CPUFeature_XD()));
  EXPECT_TRUE(f.Has(CPUFeature_SSE4_2()));
  for (const CPUFeatureFlags* dropped : {&CPUFeature_Syscall(), &CPUFeature_RDTSCP(), &CPUFeature_x64(),
                                         &CPUFeature_SSE4_1(), &CPUFeature_PSE36(), &CPUFeature_MT()}) {
    EXPECT_FALSE(f.Has(*dropped)) << dropped->bits;
  }
  EXPECT_EQ(info->physicalAddressBits, 0x24);
  EXPECT_EQ(info->linearAddressBits, 0x20);

  ASSERT_EQ(info->caches.size(), 5u);
  // The instruction TLB comes first here, while the Transmeta list starts with the data TLB.
  EXPECT_EQ(info->GetCacheDescriptor(0)->GetType(), kTypeInstruction);
  EXPECT_EQ(info->GetCacheDescriptor(0)->GetEntries(), 0x10u);
  EXPECT_EQ(info->GetCacheDescriptor(0)->GetAssociativity(), 4u);
  EXPECT_EQ(info->GetCacheDescriptor(1)->GetEntries(), 0x80u);
  EXPECT_EQ(info->GetCacheDescriptor(1)->GetAssociativity(), 8u);
  const CPUCacheDescriptor& data = *info->GetCacheDescriptor(2);
  EXPECT_EQ(data.GetSize(), 64 * KB);
  EXPECT_EQ(data.GetAssociativity(), 4u);
  EXPECT_EQ(data.GetEntrySize(), 64u);
  EXPECT_EQ(data.GetEntries(), 1024u);
  // A line size of 0 is taken as 32 bytes.
  EXPECT_EQ(info->GetCacheDescriptor(3)->GetEntrySize(), 32u);
  // The level-2 cache is reported as a data cache, with the raw way field.
  const CPUCacheDescriptor& level2 = *info->GetCacheDescriptor(4);
  EXPECT_EQ(level2.GetType(), kTypeData);
  // In AMD's encoding of this field 8 would mean 16 ways; here the number is taken as it stands.
  EXPECT_EQ(level2.GetAssociativity(), 8u);
  EXPECT_EQ(level2.GetSharingGroupId(), info->apicId);
  EXPECT_EQ(level2.GetIndexInGroup(), 0u);
}

}  // namespace
}  // namespace qz::cpu::test
