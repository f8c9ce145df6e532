#include <gtest/gtest.h>

#include <vector>

#include "replay.h"

namespace qz::cpu::test {
namespace {

// CPUID function 4 for one cache: EAX, EBX and ECX built from its fields.
CpuidRegisters CacheParameters(uint32_t type, uint32_t level, uint32_t ways, uint32_t partitions,
                               uint32_t lineSize, uint32_t sets, uint32_t sharing = 1) {
  return {type | level << 5 | (sharing - 1) << 14, (ways - 1) << 22 | (partitions - 1) << 12 | (lineSize - 1),
          sets - 1, 0};
}

// An Intel processor without brand string whose function 2 answers `descriptors` and whose function 4
// answers `parameters`, one sub-function each.
ReplayCpuid IntelCaches(CpuidRegisters descriptors, const std::vector<CpuidRegisters>& parameters = {},
                        uint32_t signature = 0x6B1, uint32_t brandIndex = 0) {
  ReplayCpuid cpuid =
      Processor("GenuineIntel", parameters.empty() ? 2 : 4, {signature, brandIndex, 0, 0}, 0x80000001);
  cpuid.Set(2, descriptors);
  for (uint32_t sub = 0; sub < parameters.size(); ++sub) cpuid.Set(4, sub, parameters[sub]);
  return cpuid;
}

TEST(IntelCacheData, DecodesDescriptorBytesFromTheHighestByte) {
  // 66, 5B, 50 and the run count 01.
  Replay replay{IntelCaches({0x665B5001, 0, 0, 0})};
  const CPUInfoHolder info = replay.Gather();
  ASSERT_EQ(info->caches.size(), 3u);
  const CPUCacheDescriptor& data = *info->GetCacheDescriptor(0);
  EXPECT_EQ(data.GetRole(), kRoleCache);
  EXPECT_EQ(data.GetLevel(), 1u);
  EXPECT_EQ(data.GetType(), kTypeData);
  EXPECT_EQ(data.GetSize(), 8 * KB);
  EXPECT_EQ(data.GetEntries(), 128u);
  EXPECT_EQ(data.sectored, 1);
  const CPUCacheDescriptor& dataTlb = *info->GetCacheDescriptor(1);
  EXPECT_EQ(dataTlb.GetRole(), kRoleTlb);
  EXPECT_EQ(dataTlb.GetType(), kTypeData);
  EXPECT_EQ(dataTlb.GetEntries(), 64u);
  EXPECT_EQ(dataTlb.GetAssociativity(), kFullyAssociative);
  EXPECT_EQ(dataTlb.sets, 4 * MB);
  const CPUCacheDescriptor& instructionTlb = *info->GetCacheDescriptor(2);
  EXPECT_EQ(instructionTlb.GetType(), kTypeInstruction);
  EXPECT_EQ(instructionTlb.GetSize(), 64 * 4 * KB);
  EXPECT_EQ(instructionTlb.altSize, 4 * MB);
  // Shared by the one logical processor of the package.
  EXPECT_EQ(data.GetSharingCount(), 1u);
  EXPECT_EQ(data.GetSharingApicId(0), 0);
}

TEST(IntelCacheData, SkipsRegistersWithBit31AndReportsUnknownBytes) {
  Replay replay{IntelCaches({0x01, 0x80FF2C30, 0, 0x07})};
  const CPUInfoHolder info = replay.Gather();
  ASSERT_EQ(info->caches.size(), 1u);
  EXPECT_TRUE(replay.Said("CPUID(2) returned unrecognized cacheID of 07."));
  const CPUCacheDescriptor& unknown = info->caches.front();
  EXPECT_EQ(unknown.role, kRoleCache);
  EXPECT_EQ(unknown.level, 0u);
  EXPECT_EQ(unknown.type, 0u);
  EXPECT_EQ(unknown.size, 0u);
}

TEST(IntelCacheData, Byte49IsLevel3OnlyOnOneProcessor) {
  for (const auto& [signature, brand, level] :
       {std::tuple{0xF65u, 0x0C, 3u}, std::tuple{0xF65u, 0x0B, 2u}, std::tuple{0x6F6u, 0x0C, 2u}}) {
    Replay replay{IntelCaches({0x4901, 0, 0, 0}, {}, signature, static_cast<uint32_t>(brand))};
    const CPUInfoHolder info = replay.Gather();
    ASSERT_EQ(info->caches.size(), 1u);
    EXPECT_EQ(info->caches.front().level, level) << std::hex << signature << " " << brand;
  }
}

TEST(IntelCacheData, Byte40WithBothHigherLevelsIsAnError) {
  const std::string complaint =
      "Cache configuration parsing error. Processor is not supposed to support both L2 and L3 cache.";
  Replay both{IntelCaches({0x01, 0x40432200, 0, 0})};
  both.Gather();
  EXPECT_TRUE(both.Said(complaint));
  Replay level2Only{IntelCaches({0x01, 0x4043, 0, 0})};
  level2Only.Gather();
  EXPECT_FALSE(level2Only.Said(complaint));
}

TEST(IntelCacheData, MergesFunction4IntoTheMatchingDescriptor) {
  Replay replay{IntelCaches({0x01, 0x2C, 0, 0}, {CacheParameters(1, 1, 8, 1, 64, 64)})};
  const CPUInfoHolder info = replay.Gather();
  ASSERT_EQ(info->caches.size(), 1u);
  const CPUCacheDescriptor& d = info->caches.front();
  EXPECT_EQ(d.size, 32768u);
  EXPECT_EQ(d.associativity, 8u);
  EXPECT_EQ(d.entrySize, 64u);
  EXPECT_EQ(d.sets, 64u);
  EXPECT_EQ(d.sharingCount, 1u);
  EXPECT_EQ(d.fromFunction4, 1);
  EXPECT_EQ(d.merged, 1);
  EXPECT_FALSE(replay.Said("Intel: CPUID(4) cache results did not all merge with CPUID(2)."));
}

// A descriptor that function 4 merged into, replaced or added counts its lines, not the line partitions.
TEST(IntelCacheData, Function4DescriptorsCountLinesOnceMergedOrAdded) {
  struct Case {
    const char* what;
    CpuidRegisters descriptors;
    CpuidRegisters parameters;
    size_t at;
    uint64_t size;
    uint32_t entrySize;
  };
  const Case cases[] = {
      {"merged with two partitions", {0x01, 0x68, 0, 0}, CacheParameters(1, 1, 4, 2, 64, 64), 0, 32 * KB, 64},
      {"replacing a level-2 cache",
       {0x01, 0x43CA, 0, 0},
       CacheParameters(3, 2, 8, 1, 64, 2048),
       0,
       1 * MB,
       64},
      {"added as a new level 3", {0x01, 0x43, 0, 0}, CacheParameters(3, 3, 16, 1, 64, 4096), 1, 4 * MB, 64},
  };
  for (const Case& c : cases) {
    Replay replay{IntelCaches(c.descriptors, {c.parameters})};
    const CPUInfoHolder info = replay.Gather();
    const CPUCacheDescriptor* d = info->GetCacheDescriptor(static_cast<uint32_t>(c.at));
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->GetSize(), c.size) << c.what;
    EXPECT_EQ(d->GetEntryType(), kEntriesLines) << c.what;
    EXPECT_EQ(d->GetEntries(), c.size / c.entrySize) << c.what;
    EXPECT_EQ(d->fromFunction4, 1) << c.what;
  }
}

TEST(IntelCacheData, UnmergedLevel2ReplacesTheCacheButNeverTheTlb) {
  Replay replay{IntelCaches({0x01, 0x43CA, 0, 0}, {CacheParameters(3, 2, 8, 1, 64, 2048)})};
  const CPUInfoHolder info = replay.Gather();
  ASSERT_EQ(info->caches.size(), 2u);
  EXPECT_EQ(info->GetCacheDescriptor(0)->GetSize(), 1 * MB);
  EXPECT_EQ(info->GetCacheDescriptor(0)->GetAssociativity(), 8u);
  EXPECT_EQ(info->GetCacheDescriptor(1)->GetRole(), kRoleTlb);
  EXPECT_EQ(info->GetCacheDescriptor(1)->GetLevel(), 2u);
  EXPECT_TRUE(replay.Said("Intel: CPUID(4) cache results did not all merge with CPUID(2)."));
  EXPECT_TRUE(
      replay.Said("CPUID(4) provided cache that CPUID(2) did not. Intel cache parse may need an update."));

  // Byte FF says that function 4 is the source, so nothing is worth a word.
  Replay told{IntelCaches({0x01, 0xFF, 0, 0}, {CacheParameters(3, 2, 8, 1, 64, 2048)})};
  told.Gather();
  EXPECT_TRUE(told.diagnostics.empty());
}

TEST(IntelCacheData, ChecksLevel2AgainstFunction80000006) {
  const auto withLevel2 = [](uint32_t descriptors, uint32_t ecx) {
    ReplayCpuid cpuid = IntelCaches({0x01, descriptors, 0, 0});
    cpuid.Set(0x80000000, {0x80000006, 0, 0, 0}).Set(0x80000006, {0, 0, ecx, 0});
    return cpuid;
  };
  Replay agrees{withLevel2(0x43, 512u << 16 | 4u << 12 | 32)};
  EXPECT_EQ(agrees.Gather()->caches.size(), 1u);
  EXPECT_TRUE(agrees.diagnostics.empty());

  Replay differs{withLevel2(0x43, 256u << 16 | 4u << 12 | 32)};
  EXPECT_EQ(differs.Gather()->caches.size(), 1u);
  EXPECT_TRUE(differs.Said("Inconsistent L2 cache information. Searched for:"));
  EXPECT_TRUE(differs.Said(
      "level: 2, role: 2; type: 0, entryType: 2, entrySize: 32, size: 262144, associativity: 4"));
  EXPECT_TRUE(differs.Said("Raw data was:  eax: 00000000, ebx: 00000000, ecx: 01004020, edx: 00000000"));
  EXPECT_TRUE(differs.Said("L2 cache data from CPUID(2), CPUID(4) and CPUID(0x80000006) report a mismatch."));
}

// Under this hypervisor function 2 describes the host; the guest's level 2 is that of function 0x80000006.
TEST(IntelCacheData, VlxGuestKeepsTheLevel2OfFunction80000006) {
  ReplayCpuid cpuid = IntelCaches(
      {0x01, 0x2C7D4D, 0, 0}, {CacheParameters(1, 1, 8, 1, 64, 64), CacheParameters(3, 2, 4, 1, 64, 1024)});
  cpuid.Set(0x80000000, {0x80000006, 0, 0, 0}).Set(0x80000006, {0, 0, 256u << 16 | 6u << 12 | 64, 0});
  cpuid.Set(0x5F584C56, {0x564C585F, 215, 0, 0});
  Replay replay{std::move(cpuid)};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_TRUE(replay.Said("Found missing L2 cache data in unmerged cache list. Merging..."));
  EXPECT_TRUE(
      replay.Said("Retaining CPUID(4)/CPUID(0x80000006) L2 cache description in VLX hypervisor, dropping "
                  "bogus caches"));
  ASSERT_EQ(info->caches.size(), 2u);
  const CPUCacheDescriptor& level1 = *info->GetCacheDescriptor(0);
  EXPECT_EQ(level1.GetLevel(), 1u);
  EXPECT_EQ(level1.merged, 1);
  const CPUCacheDescriptor& level2 = *info->GetCacheDescriptor(1);
  EXPECT_EQ(level2.GetLevel(), 2u);
  EXPECT_EQ(level2.GetSize(), 256 * KB);
  EXPECT_EQ(level2.GetAssociativity(), 8u);
  EXPECT_EQ(level2.sets, 1024u);
  EXPECT_EQ(level2.GetEntries(), 4096u);
  EXPECT_EQ(level2.fromFunction4, 1);
  EXPECT_FALSE(
      replay.Said("CPUID(4) provided cache that CPUID(2) did not. Intel cache parse may need an update."));
}

TEST(IntelCacheData, NamesFamily6ByItsLevel2Cache) {
  struct Case {
    uint32_t signature;
    uint32_t descriptors;
    const char* name;
  };
  for (const Case& c :
       {Case{0x651, 0x43, "Intel(R) Pentium(R) II or Xeon(R) CPU"},
        Case{0x651, 0x0C, "Intel(R) Celeron(R) CPU"}, Case{0x651, 0x44, "Intel(R) Pentium(R) II Xeon(R) CPU"},
        Case{0x672, 0x42, "Intel(R) Pentium(R) III CPU"},
        Case{0x672, 0x45, "Intel(R) Pentium(R) III Xeon(R) CPU"},
        Case{0x10676, 0x43, "Intel(R) Core(TM)2 Extreme or Xeon(R) CPU"},
        Case{0x10676, 0x48, "Intel(R) Core(TM)2 Extreme CPU"},
        Case{0x681, 0x42, "Intel(R) Pentium(R) III/Xeon(R)/Celeron(R) CPU"},
        Case{0x6B1, 0x42, "Intel(R) Pentium(R) III CPU"},
        Case{0x6A1, 0x42, "Intel(R) Pentium(R) III Xeon(R) CPU"},
        Case{0x571, 0x42, "Mobile Intel(R) Pentium(R) CPU 75-200MHz"},
        Case{0x561, 0x42, "Intel(R) Family: 5 Model: 6 Stepping: 1 CPU"}}) {
    Replay replay{IntelCaches({0x01, c.descriptors, 0, 0}, {}, c.signature)};
    EXPECT_STREQ(replay.Gather()->GetName(), c.name) << std::hex << c.signature;
  }
}

}  // namespace
}  // namespace qz::cpu::test
