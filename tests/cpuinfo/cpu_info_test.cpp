/*
 * Checks the parts of CPU gathering that do not depend on one vendor: failures, names, cache
 * lookup, the topology registry, the vendor table, usable instruction sets and diagnostics. Most
 * tests run against a Replay, which bundles scripted CPUID answers, a fake machine and a context.
 * That context keeps the registry and remembers messages already given, so repeated gatherings on
 * one Replay influence each other and several tests rely on it.
 */
#include <gtest/gtest.h>

#include "cpuinfo/collectors/collector.h"
#include "cpuinfo/instruction_set_usage.h"
#include "cpuinfo/topology.h"
#include "cpuinfo/vendors.h"
#include "dumps.h"
#include "replay.h"

namespace qz::cpu::test {
namespace {

// EDX bit 28 of function 1, the multithreading flag.
constexpr uint32_t kMT = 1u << 28;

TEST(CPUInfo, DefaultProcessorIndexCountsRecordedApicIds) {
  // Each gathering reads APIC id 8, so the second one records nothing new.
  Replay replay{ReplayCpuid(kAmdEpycUnderKvm)};
  // The index is the number of APIC ids recorded before the gathering: 0 at first, then 1, and
  // still 1 because id 8 is not counted twice.
  EXPECT_EQ(replay.Gather()->GetProcessorIndex(), 0u);
  EXPECT_EQ(replay.Gather()->GetProcessorIndex(), 1u);
  EXPECT_EQ(replay.Gather()->GetProcessorIndex(), 1u);
  // Gathering on the default processor reads wherever the thread runs and never changes its
  // affinity.
  EXPECT_TRUE(replay.machine.affinityHistory.empty());
}

TEST(CPUInfo, GatheringFailuresLeaveDefaultsAndSayWhy) {
  {
    Replay replay;  // no CPUID
    int32_t result = 0;
    const CPUInfoHolder info = replay.Gather(kDefaultProcessor, &result);
    EXPECT_EQ(result, kGatherNoCpuid);
    EXPECT_EQ(info->family, 4);
    EXPECT_STREQ(info->GetName(), "486-class CPU");
    EXPECT_STREQ(info->GetVendorName(), "< Unknown > ");
    EXPECT_TRUE(replay.Said("CPU information collection failed! Assuming minimal functionality."));
    // A gathering without CPUID still records one APIC id, unlike the unavailable processor below,
    // which records none.
    EXPECT_EQ(replay.context.topology.ApicIdCount(), 1u);
  }
  {
    // Vendor id 12 and above have no policy; the processor vendor table never gives one, so ask directly.
    Replay replay{Processor("GenuineIntel", 1, {0x6B1, 0, 0, 0})};
    EXPECT_EQ(CPUDataCollector::Create(replay.context, 12, "x")->CollectCPUIDFunctions(), -1);
  }
  {
    FakeMachine machine(4);
    // The machine has four processors but the process may use just 0 and 1, so processor 3 exists
    // and is still refused.
    machine.processMask = {0, 1};
    Replay replay{Processor("GenuineIntel", 1, {0x6B1, 0, 0, 0}), machine};
    // Two attempts show that the result is the same each time while the message appears once.
    for (int attempt = 0; attempt < 2; ++attempt) {
      int32_t result = 0;
      const CPUInfoHolder info = replay.Gather(3, &result);
      EXPECT_EQ(result, kGatherProcessorUnavailable);
      EXPECT_EQ(info->GetFeatureFlags(), CPUFeature_None());
    }
    EXPECT_EQ(replay.Count("Unable to gather CPU information on CPU 3. The current process cannot access the "
                           "requested processor."),
              1);
    EXPECT_EQ(replay.context.topology.ApicIdCount(), 0u);
    int32_t result = 0;
    // Processor 8 does not exist on a machine of four. The object keeps the requested index, the
    // result is that of a missing CPUID, and the thread ends with its full affinity.
    EXPECT_EQ(replay.Gather(8, &result)->GetProcessorIndex(), 8u);
    EXPECT_EQ(result, kGatherNoCpuid);
    EXPECT_EQ(replay.machine.threadAffinity, (ProcessorSet{0, 1, 2, 3}));
  }
}

TEST(CPUInfo, UnknownVendorGetsTheGenericCollector) {
  // EDX bits 23 and 26 announce MMX and SSE2. Signature 0x6F2 splits into family 6, model f and
  // stepping 2, printed in hexadecimal.
  Replay replay{Processor("ABCDEFGHIJKL", 1, {0x6F2, 0, 0, (1u << 23) | (1u << 26)})};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_STREQ(info->GetName(), "ABCDEFGHIJKL Family: 6 Model: f Stepping: 2 CPU");
  EXPECT_STREQ(info->GetVendorName(), "< Unknown > ");
  // MMX only: the generic collector knows no SSE.
  EXPECT_TRUE(info->features.Has(CPUFeature_MMX()));
  EXPECT_FALSE(info->features.Has(CPUFeature_SSE2()));
  // Gathers again so that the count below shows the message is not repeated.
  replay.Gather();
  EXPECT_EQ(replay.Count("Unrecognized CPU vendor: ABCDEFGHIJKL. Using minimal x86 data collection policy."),
            1);
}

TEST(CPUInfo, BrandStringLosesItsLeadingBlanksAndIsMissingWithoutExtendedFunctions) {
  ReplayCpuid cpuid = Processor("GenuineIntel", 1, {0x6B1, 0, 0, 0}, 0x80000004);
  // Each function gives 16 characters. The first text fills them exactly, blanks included, so "X"
  // and "eon" must join without a gap; the six blanks are removed only from the front of the whole
  // string.
  cpuid.Set(0x80000002, TextAnswer("      Intel(R) X")).Set(0x80000003, TextAnswer("eon(R) CPU"));
  Replay replay{std::move(cpuid)};
  EXPECT_STREQ(replay.Gather()->GetName(), "Intel(R) Xeon(R) CPU");

  Replay plain{Processor("NexGenDriven", 1, {0x6B1, 0, 0, 0})};
  EXPECT_STREQ(plain.Gather()->GetName(), "NexGen Family: 6 Model: b Stepping: 1 CPU");
}

TEST(CPUInfo, FindsDataCachesAndDescriptorsByIndex) {
  CPUInfo info(ProcessCpuInfoContext(), false);
  const auto add = [&](uint32_t role, uint32_t level, uint32_t type) {
    CPUCacheDescriptor d;
    d.role = role;
    d.level = level;
    d.type = type;
    info.caches.push_back(d);
  };
  add(kRoleCache, 1, kTypeInstruction);
  add(kRoleTlb, 2, kTypeData);
  add(kRoleCache, 2, kTypeUnified);
  add(kRoleCache, 2, kTypeData);
  // Level 1 has just an instruction cache, which does not count as a data cache.
  EXPECT_EQ(info.FindDataCache(1), nullptr);
  // The pure data cache at index 3 wins over the unified one at index 2, although that comes
  // first. Once it is removed the unified cache is the answer; the level-2 TLB is passed over both
  // times.
  EXPECT_EQ(info.FindDataCache(2), info.GetCacheDescriptor(3));
  info.caches.pop_back();
  EXPECT_EQ(info.FindDataCache(2), info.GetCacheDescriptor(2));
  EXPECT_EQ(info.GetCacheDescriptor(3), nullptr);
  // Not owned: released, it lives on.
  info.Release();
  EXPECT_EQ(info.GetStructVersion(), 2u);
}

TEST(CacheDescriptor, FreshDescriptorAndItsSharingSet) {
  CPUCacheDescriptor d;
  EXPECT_EQ(d.GetSharingCount(), 1u);
  EXPECT_EQ(d.GetSharingGroupId(), 0xFFFFFFFFu);
  EXPECT_EQ(d.GetIndexInGroup(), 0xFFFFFFFFu);
  EXPECT_EQ(d.GetSize(), 0u);
  // The ids come back in ascending order whatever the order given, and an index past the last one
  // yields 65535.
  d.sharingApicIds = {4, 2};
  EXPECT_EQ(d.GetSharingApicId(0), 2);
  EXPECT_EQ(d.GetSharingApicId(1), 4);
  EXPECT_EQ(d.GetSharingApicId(2), 65535);
}

// A processor as the registry sees it.
CPUInfo& Recorded(CPUInfo& info, uint32_t apicId, uint8_t package, uint8_t core, uint8_t thread, bool mt) {
  // Overwrites the same object for each processor, so one CPUInfo can stand for several
  // registrations. Passing false for `mt` also clears the other features.
  info.apicId = apicId;
  info.packageId = package;
  info.coreId = core;
  info.smtId = thread;
  info.features = mt ? CPUFeature_MT() : CPUFeature_None();
  return info;
}

TEST(TopologyRegistry, RecordsPackagesCoresAndThreads) {
  Replay replay;
  TopologyRegistry& registry = replay.context.topology;
  CPUInfo info(replay.context, false);
  registry.RegisterProcessor(Recorded(info, 0, 0, 0, 0, false));
  // A known package without MT records nothing, not even the APIC id.
  registry.RegisterProcessor(Recorded(info, 1, 0, 0, 1, false));
  EXPECT_EQ(registry.ApicIdCount(), 1u);
  // The same APIC id is accepted now that MT is set, as the second thread of core 0.
  registry.RegisterProcessor(Recorded(info, 1, 0, 0, 1, true));
  registry.RegisterProcessor(Recorded(info, 2, 0, 1, 0, true));
  // A known APIC id only gives the object its recorded package.
  registry.RegisterProcessor(Recorded(info, 2, 7, 3, 3, true));
  EXPECT_EQ(info.packageId, 0);
  EXPECT_EQ(registry.ApicIdCount(), 3u);

  // Zero counts in the object make the getters ask the registry. Package 0 holds core 0 with two
  // threads and core 1 with one, so core 0 gives 2 cores times 2 threads = 4 logical processors,
  // though three were recorded.
  info.maxLogicalPerPackage = info.coresPerPackage = info.threadsPerCore = 0;
  Recorded(info, 0, 0, 0, 0, true);
  EXPECT_EQ(info.GetCoresPerPackage(), 2u);
  EXPECT_EQ(info.GetThreadsPerCore(), 2u);
  EXPECT_EQ(info.GetMaxLogicalPerPackage(), 4u);
  info.coreId = 1;
  EXPECT_EQ(info.GetThreadsPerCore(), 1u);
  // A package that was never recorded counts as one core and one logical processor.
  info.packageId = 9;
  EXPECT_EQ(info.GetCoresPerPackage(), 1u);
  EXPECT_EQ(info.GetMaxLogicalPerPackage(), 1u);
  // The object's own count wins when the collector set one.
  info.coresPerPackage = 6;
  EXPECT_EQ(info.GetCoresPerPackage(), 6u);
  EXPECT_TRUE(replay.diagnostics.empty());
}

TEST(TopologyRegistry, BitsForNumbersItems) {
  // The result is the number of bits that can number n items from 0: 6 items run to 5, binary 101,
  // and need 3 bits. Zero items give 16, the full width of the argument.
  for (const auto& [n, bits] : {std::pair{1, 0u}, std::pair{2, 1u}, std::pair{3, 2u}, std::pair{4, 2u},
                                std::pair{6, 3u}, std::pair{8, 3u}, std::pair{9, 4u}, std::pair{0, 16u}}) {
    EXPECT_EQ(BitsFor(static_cast<uint16_t>(n)), bits) << n;
  }
}

TEST(Vendors, LooksUpBySectionIdAndText) {
  struct ById {
    uint32_t id;
    bool hypervisor;
    const char* text;
  };
  // The flag picks the section of the table, and an id without an entry there gets that section's
  // default text.
  for (const ById& c :
       {ById{2, false, "AuthenticAMD"}, ById{12, false, "< Unknown > "}, ById{3, true, "<Hypervisor>"},
        ById{7, true, "KVMKVMKVMKVM"}, ById{0, true, "<Hypervisor>"}}) {
    EXPECT_STREQ(LookupCPUVendor(c.id, c.hypervisor).text, c.text) << c.id;
  }
  // The literal is shorter than the array, so the rest is filled with zero bytes, and the text has
  // an entry apart from the full twelve-character one.
  const char shortKvm[13] = "KVMKVMKVM";
  struct ByText {
    const char* text;
    bool hypervisor;
    ptrdiff_t index;
  };
  // Without the hypervisor flag even the hypervisors' default text is found, at index 14. With it,
  // a processor vendor is not found and falls back to entry 0, as an unknown text does.
  for (const ByText& c : {ByText{"AMD ISBETTER", false, 3}, ByText{"XenVMMXenVMM", true, 17},
                          ByText{shortKvm, true, 21}, ByText{"<Hypervisor>", false, 14},
                          ByText{"SomethingNew", false, 0}, ByText{"GenuineIntel", true, 0}}) {
    EXPECT_EQ(&LookupVendorByString(c.text, c.hypervisor) - CPUVendorTable(), c.index) << c.text;
  }
  uint32_t count = 0;
  CPUVendorTable(&count);
  EXPECT_EQ(count, 23u);
}

TEST(InstructionSetUsage, NeedsTheStateThatTheSystemSaves) {
  const auto usable = [](std::initializer_list<const CPUFeatureFlags*> features, uint64_t state) {
    CPUFeatureFlags set;
    for (const CPUFeatureFlags* f : features) set |= *f;
    CPUSIMDFeatureFlags out;
    return ComputeUsableInstructionSets(out, set, state).bits;
  };
  // These are positions in the usable set, not CPUID bits: SSE2 is bit 5 here but bit 26 of EDX.
  constexpr uint64_t kSSE2 = 1u << 5, kAVX = 1u << 16, kXSAVE = 1u << 17, kOSXSAVE = 1u << 18,
                     kFMA = 1u << 19;
  const CPUFeatureFlags* avx[] = {&CPUFeature_AVX(), &CPUFeature_XSAVE(), &CPUFeature_OSXSAVE()};
  // With OSXSAVE the state mask counts, and 0 means that no SSE registers are saved, so SSE2 is
  // dropped. Without OSXSAVE, on the next line, the mask is not consulted and SSE2 stays.
  EXPECT_EQ(usable({&CPUFeature_SSE2(), &CPUFeature_OSXSAVE()}, 0), kOSXSAVE);
  EXPECT_EQ(usable({&CPUFeature_SSE2()}, 0), kSSE2);
  EXPECT_EQ(usable({avx[0], avx[1], avx[2]}, 0x7), kAVX | kXSAVE | kOSXSAVE);
  // AVX needs both SSE state (bit 1) and AVX state (bit 2): 0x3 lacks the latter and 0x5 the
  // former.
  EXPECT_EQ(usable({avx[0], avx[1], avx[2]}, 0x3), kXSAVE | kOSXSAVE);
  EXPECT_EQ(usable({avx[0], avx[1], avx[2]}, 0x5), kXSAVE | kOSXSAVE);
  // FMA is dropped when AVX is not announced, even though the state would allow it.
  EXPECT_EQ(usable({&CPUFeature_FMA(), avx[1], avx[2]}, 0x7), kXSAVE | kOSXSAVE);
  EXPECT_EQ(usable({&CPUFeature_FMA(), avx[0], avx[1], avx[2]}, 0x7), kAVX | kFMA | kXSAVE | kOSXSAVE);
  EXPECT_EQ(usable({}, 0x7), 0u);
  EXPECT_EQ(InstructionSetFeature(22), CPUFeature_None());
  EXPECT_EQ(InstructionSetFeature(2), CPUFeature_6x86MX());
  // A shift by 64 leaves the bits as they were.
  EXPECT_EQ(ShiftFeatureFlags(CPUFeatureFlags{1}, 64).bits, 1u);
}

TEST(InstructionSetUsage, StateMaskIsReadOnlyWhereTheSystemEnabledIt) {
  Replay without;  // no CPUID
  EXPECT_FALSE(OSSupportsXSAVE(without.context));
  EXPECT_EQ(ReadOSStateMask(without.context, false), 0u);
  EXPECT_EQ(ReadOSStateMask(without.context, true), 0x7u);

  Replay with{Processor("GenuineIntel", 1, {0x206A7, 0, 1u << 27, 0})};
  // Bit 37 is set as well, so the test fails if just the low 32 bits of the mask are read.
  with.cpuid.xcr0 = 0x2000000007;
  EXPECT_TRUE(OSSupportsXSAVE(with.context));
  EXPECT_EQ(ReadOSStateMask(with.context, false), 0x2000000007u);
}

TEST(InstructionSetUsage, GatheringReadsTheSystemStateOnlyWithXsave) {
  const uint32_t sse2 = 1u << 26, osxsave = (1u << 26) | (1u << 27), avx = 1u << 28;
  ReplayCpuid cpuid = Processor("GenuineIntel", 1, {0x206A7, 0, osxsave | avx, sse2 | kMT});
  // The system saves SSE state but not AVX state, so SSE2 (bit 5) stays usable and AVX (bit 16)
  // does not, although the processor announces both.
  cpuid.xcr0 = 0x3;
  Replay replay{std::move(cpuid)};
  const CPUInfoHolder info = replay.Gather();
  EXPECT_EQ(info->GetUsableInstructionSets().bits & (1u << 5), 1u << 5);
  EXPECT_EQ(info->GetUsableInstructionSets().bits & (1u << 16), 0u);
}

}  // namespace
}  // namespace qz::cpu::test

namespace qz::cpu::test {
namespace {

TEST(Diagnostics, LineReceiverGetsPathLineAndText) {
  DiagnosticReceivers receivers;
  std::vector<std::pair<int, std::string>> lines;
  receivers.line = [&](int level, const char* line) { lines.emplace_back(level, line); };
  // Must stay directly above the first log call, because the expected text contains the line of
  // that call.
  const int line = __LINE__ + 1;
  CPUInfoLog(receivers, LogLevel::kWarning, "something failed");
  CPUInfoLog(receivers, LogLevel::kError, nullptr);
  const std::string here = __FILE__;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, 2);
  EXPECT_EQ(lines[0].second, here + "(" + std::to_string(line) + "): something failed");
  EXPECT_EQ(lines[1].first, 3);
  // A null text is printed as "<NULL>"; with the colon and the blank that makes the 8 characters
  // compared.
  EXPECT_EQ(lines[1].second.substr(lines[1].second.size() - 8), ": <NULL>");
}

}  // namespace
}  // namespace qz::cpu::test
