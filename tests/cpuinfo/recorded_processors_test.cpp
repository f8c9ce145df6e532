// Whole gatherings replayed from recorded registers. Signatures, names, flags and the function-2 and AMD
// cache fields agree with what `cpuid -f` decodes from the same recordings.
#include <gtest/gtest.h>

#include "cpuinfo/hypervisor.h"
#include "cpuinfo/instruction_sets.h"
#include "dumps.h"
#include "replay.h"

namespace qz::cpu::test {
namespace {

TEST(RecordedProcessors, GiveSignatureNameAndInstructionSets) {
  struct Case {
    const char* dump;
    const char* vendor;
    int family, model, stepping;
    const char* name;
    uint32_t instructionSets;
  };
  const Case cases[] = {
      {kEmulatedSkylakeServer, "GenuineIntel", 6, 85, 4, "Intel Xeon Processor (Skylake)", 0x7D},
      {kEmulatedCore2Duo, "GenuineIntel", 6, 15, 11, "Intel(R) Core(TM)2 Duo CPU     T7700  @ 2.40GHz", 0x1D},
      {kEmulatedPhenom, "AuthenticAMD", 16, 2, 3, "AMD Phenom(tm) 9550 Quad-Core Processor", 0x1F},
      {kAmdEpycUnderKvm, "AuthenticAMD", 25, 1, 1, "AMD EPYC", 0x7F},
      // An unknown vendor gets the generic collector: 4-bit fields, MMX and nothing more.
      {kEmulatedDhyana, "< Unknown > ", 15, 0, 1, "HygonGenuine Family: f Model: 0 Stepping: 1 CPU", 0x01},
  };
  for (const Case& c : cases) {
    Replay replay{ReplayCpuid(c.dump)};
    int32_t result = 1;
    const CPUInfoHolder info = replay.Gather(kDefaultProcessor, &result);
    EXPECT_EQ(result, kGatherOk) << c.name;
    EXPECT_STREQ(info->GetVendorName(), c.vendor) << c.name;
    EXPECT_EQ(info->family, c.family) << c.name;
    EXPECT_EQ(info->model, c.model) << c.name;
    EXPECT_EQ(info->stepping, c.stepping) << c.name;
    EXPECT_STREQ(info->GetName(), c.name);
    EXPECT_EQ(InstructionSetBitsOf(info->GetFeatureFlags()), c.instructionSets) << c.name;
  }
}

TEST(RecordedProcessors, IntelCachesComeFromFunction2RefinedByFunction4) {
  Replay replay{ReplayCpuid(kEmulatedSkylakeServer)};
  const CPUInfoHolder info = replay.Gather();
  // Bytes 4D, 2C, 30 and 7D, in register order; function 4 confirms three and puts a 4 MB level 2 in place
  // of the 2 MB one.
  struct Expected {
    uint32_t level, type, associativity;
    uint64_t size;
    uint8_t merged, fromFunction4;
  };
  const Expected expected[] = {
      {3, kTypeUnified, 16, 16 * MB, 1, 1},
      {1, kTypeData, 8, 32 * KB, 1, 1},
      {1, kTypeInstruction, 8, 32 * KB, 1, 1},
      {2, kTypeUnified, 16, 4 * MB, 0, 1},
  };
  ASSERT_EQ(info->caches.size(), std::size(expected));
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    const CPUCacheDescriptor& d = *info->GetCacheDescriptor(i);
    EXPECT_EQ(d.GetRole(), kRoleCache) << i;
    EXPECT_EQ(d.GetLevel(), expected[i].level) << i;
    EXPECT_EQ(d.GetType(), expected[i].type) << i;
    EXPECT_EQ(d.GetAssociativity(), expected[i].associativity) << i;
    EXPECT_EQ(d.GetSize(), expected[i].size) << i;
    EXPECT_EQ(d.GetEntrySize(), 64u) << i;
    EXPECT_EQ(d.GetEntryType(), kEntriesLines) << i;
    EXPECT_EQ(d.GetEntries(), expected[i].size / 64) << i;
    EXPECT_EQ(d.merged, expected[i].merged) << i;
    EXPECT_EQ(d.fromFunction4, expected[i].fromFunction4) << i;
  }
  EXPECT_EQ(info->FindDataCache(3)->GetSharingCount(), 1u);
  // Function 0x80000006 describes a 512 KB level 2 that neither function 2 nor function 4 has.
  EXPECT_TRUE(replay.Said("L2 cache data from CPUID(2), CPUID(4) and CPUID(0x80000006) report a mismatch."));
  EXPECT_TRUE(
      replay.Said("CPUID(4) provided cache that CPUID(2) did not. Intel cache parse may need an update."));
}

TEST(RecordedProcessors, OlderAmdCachesComeFromTheExtendedFunctions) {
  Replay replay{ReplayCpuid(kEmulatedPhenom)};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_TRUE(info->features.Has(CPUFeature_SSE4A()));
  EXPECT_TRUE(info->features.Has(CPUFeature_3DNow()));
  const CPUCacheDescriptor& level1 = *info->FindDataCache(1);
  EXPECT_EQ(level1.GetSize(), 64 * KB);
  EXPECT_EQ(level1.GetAssociativity(), 2u);
  const CPUCacheDescriptor& level2 = *info->FindDataCache(2);
  EXPECT_EQ(level2.GetSize(), 512 * KB);
  EXPECT_EQ(level2.GetAssociativity(), 16u);
  const CPUCacheDescriptor& level3 = *info->FindDataCache(3);
  EXPECT_EQ(level3.GetSize(), 32 * 512 * KB);
  EXPECT_EQ(level3.GetAssociativity(), 16u);
  const CPUCacheDescriptor& tlb = *info->GetCacheDescriptor(0);
  EXPECT_EQ(tlb.GetRole(), kRoleTlb);
  EXPECT_EQ(tlb.GetEntries(), 255u);
  EXPECT_EQ(tlb.GetAssociativity(), 1u);
}

TEST(RecordedProcessors, EmulatorIsAnUnknownHypervisor) {
  Replay replay{ReplayCpuid(kEmulatedSkylakeServer)};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_TRUE(info->features.Has(CPUFeature_Hypervisor()));
  const std::unique_ptr<HypervisorInfo> hypervisor = info->CollectHypervisorData();
  ASSERT_NE(hypervisor, nullptr);
  EXPECT_EQ(hypervisor->GetVendorId(), kHypervisorUnknown);
  EXPECT_STREQ(hypervisor->GetVendorName(), "<Hypervisor>");
  EXPECT_TRUE(
      replay.Said("Unrecognized hypervisor vendor: TCGTCGTCGTCG. Using minimal x86 data collection policy."));
}

}  // namespace
}  // namespace qz::cpu::test
