#include <gtest/gtest.h>

#include "cpuinfo/collectors/intel_collector.h"
#include "replay.h"

namespace qz::cpu::test {
namespace {

constexpr uint32_t kMT = 1u << 28;
constexpr uint32_t kSEP = 1u << 11;

// An Intel processor with function 1 as given, the standard functions up to `highest` and, when
// `brand` is given, a brand string.
ReplayCpuid Intel(uint32_t signature, uint32_t ebx = 0, uint32_t edx = 0, uint32_t highest = 1,
                  const char* brand = nullptr) {
  ReplayCpuid cpuid =
      Processor("GenuineIntel", highest, {signature, ebx, 0, edx}, brand ? 0x80000004 : 0x80000001);
  if (brand) {
    cpuid.Set(0x80000002, TextAnswer(brand));
    cpuid.Set(0x80000003, TextAnswer(std::strlen(brand) > 16 ? brand + 16 : ""));
  }
  return cpuid;
}

TEST(IntelCollector, AppliesExtendedFamilyAndModel) {
  struct Case {
    uint32_t signature;
    int family, model, stepping;
  };
  for (const Case& c : {Case{0x000106C2, 6, 0x1C, 2}, Case{0x00000F29, 15, 2, 9}, Case{0x00100F43, 16, 4, 3},
                        Case{0x00010543, 5, 4, 3}}) {
    Replay replay{Intel(c.signature)};
    const CPUInfoHolder info = replay.Gather();
    EXPECT_EQ(info->family, c.family) << std::hex << c.signature;
    EXPECT_EQ(info->model, c.model) << std::hex << c.signature;
    EXPECT_EQ(info->stepping, c.stepping) << std::hex << c.signature;
  }
}

TEST(IntelCollector, KeepsSepOnlyFromSignature633) {
  for (const auto& [signature, kept] :
       {std::pair{0x632u, false}, std::pair{0x633u, true}, std::pair{0x6B1u, true}}) {
    Replay replay{Intel(signature, 0, kSEP)};
    EXPECT_EQ(replay.Gather()->features.Has(CPUFeature_SEP()), kept) << std::hex << signature;
  }
}

TEST(IntelCollector, NamesFromBrandStringBrandIndexOrModel) {
  struct Case {
    uint32_t signature;
    uint8_t brandIndex;
    const char* brand;
    const char* name;
  };
  const Case cases[] = {
      {0x106C2, 0, "  Intel(R) Atom(TM) CPU N270", "Intel(R) Atom(TM) CPU N270"},
      // An Atom whose brand string does not say so is named from its brand index or its model.
      {0x106C2, 0, "Genuine Intel(R) CPU", "Intel(R) Atom(TM) CPU"},
      {0x106C2, 0x16, "Genuine Intel(R) CPU", "Intel(R) Pentium(R) M CPU"},
      {0xF13, 0x0B, nullptr, "Intel(R) Xeon(R) MP CPU"},
      {0xF29, 0x0B, nullptr, "Intel(R) Xeon(R) CPU"},
      {0xF13, 0x0E, nullptr, "Intel(R) Xeon(R) CPU"},
      {0x6B1, 0x03, nullptr, "Intel(R) Celeron(R) CPU"},
      {0x611, 0, nullptr, "Intel(R) Pentium(R) ProCPU"},
      {0x1521, 0, nullptr, "Intel(R) Pentium(R) OverDrive(R) 75-200 CPU"},
      {0x10661, 0, nullptr, "Intel(R) Celeron(R) CPU"},
  };
  for (const Case& c : cases) {
    Replay replay{Intel(c.signature, c.brandIndex, 0, 1, c.brand)};
    EXPECT_STREQ(replay.Gather()->GetName(), c.name) << std::hex << c.signature;
  }
}

TEST(IntelCollector, RunsFunction2AsOftenAsItSays) {
  ReplayCpuid cpuid = Intel(0x6B1, 0, 0, 2);
  cpuid.Set(2, {0x03, 0, 0, 0});
  Replay replay{std::move(cpuid)};
  IntelDataCollector collector(replay.context);
  ASSERT_EQ(collector.CollectCPUIDFunctions(), 0);
  CPUIDResults runs;
  FindCPUIDResults(collector.results(), 2, &runs);
  EXPECT_EQ(runs.size(), 3u);
  EXPECT_EQ(FindCPUIDResults(collector.results(), 0x0B), nullptr);
}

TEST(IntelCollector, TakesTopologyFromFunction0B) {
  ReplayCpuid cpuid = Intel(0x506E3, 0, kMT, 0x0B);
  cpuid.Set(0x0B, 0, {1, 2, 0x100, 0x1B}).Set(0x0B, 1, {4, 8, 0x201, 0x1B}).Set(0x0B, 2, {0, 0, 2, 0x1B});
  Replay replay{std::move(cpuid)};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_EQ(info->coresPerPackage, 4);
  EXPECT_EQ(info->GetSMTId(), 1);
  EXPECT_EQ(info->GetCoreId(), 5);
  EXPECT_EQ(info->GetPackageId(), 1);
  EXPECT_EQ(info->GetAPICId(), 0x1Bu);
  // Left to the registry, which has this one processor.
  EXPECT_EQ(info->maxLogicalPerPackage, 0);
  EXPECT_EQ(info->threadsPerCore, 0);
  EXPECT_EQ(info->GetMaxLogicalPerPackage(), 1u);
  EXPECT_EQ(info->GetThreadsPerCore(), 1u);
  EXPECT_FALSE(info->features.Has(CPUFeature_HT()));
}

TEST(IntelCollector, TakesTopologyFromFunctions1And4WithoutFunction0B) {
  ReplayCpuid cpuid = Intel(0x6F6, 0x07040000, kMT, 4);
  cpuid.Set(4, 0, {(1u << 26) | 0x21, 0, 0, 0});
  Replay replay{std::move(cpuid)};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_EQ(info->GetCoresPerPackage(), 2u);
  EXPECT_EQ(info->GetThreadsPerCore(), 2u);
  EXPECT_EQ(info->GetMaxLogicalPerPackage(), 4u);
  EXPECT_TRUE(info->features.Has(CPUFeature_HT()));
  EXPECT_TRUE(info->features.Has(CPUFeature_MC()));
  EXPECT_EQ(info->GetSMTId(), 1);
  EXPECT_EQ(info->GetCoreId(), 1);
  EXPECT_EQ(info->GetPackageId(), 4);
}

TEST(IntelCollector, LeavesTopologyAloneWithoutMT) {
  ReplayCpuid cpuid = Intel(0x6F6, 0x07040000, 0, 4);
  cpuid.Set(4, 0, {(1u << 26) | 0x21, 0, 0, 0});
  Replay replay{std::move(cpuid)};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_EQ(info->coresPerPackage, 1);
  EXPECT_EQ(info->threadsPerCore, 1);
  EXPECT_EQ(info->maxLogicalPerPackage, 1);
  EXPECT_EQ(info->GetSMTId(), 0);
  EXPECT_EQ(info->GetCoreId(), 0);
  // The package is the processor index that gathering preset.
  EXPECT_EQ(info->GetPackageId(), 0);
  EXPECT_EQ(info->GetAPICIdByte(), 7);
}

}  // namespace
}  // namespace qz::cpu::test
