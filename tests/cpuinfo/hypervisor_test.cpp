/*
 * Checks how a hypervisor is recognized and its version read from CPUID functions at 0x40000000
 * and above. Scripted answers go through an ordinary gathering first, and the resulting CPUInfo
 * then collects the hypervisor data, so both steps see the same Replay. The number of functions
 * announced matters as much as their content, since too few make a collector stop early. The last
 * test follows the thread affinity during that second step.
 */
#include <gtest/gtest.h>

#include "cpuinfo/hypervisor.h"
#include "dumps.h"
#include "replay.h"

namespace qz::cpu::test {
namespace {

// A processor that names a hypervisor with function 0x40000000, and answers the functions after it.
ReplayCpuid UnderHypervisor(const char* vendor, std::vector<CpuidRegisters> functions) {
  // ECX bit 31 of function 1 is the flag that a hypervisor is present.
  ReplayCpuid cpuid = Processor("GenuineIntel", 1, {0x6B1, 0, 1u << 31, 0});
  // Announces as highest function the last one supplied, so two entries give 0x40000002.
  cpuid.Set(0x40000000, HypervisorAnswer(vendor, 0x40000000 + static_cast<uint32_t>(functions.size())));
  for (uint32_t i = 0; i < functions.size(); ++i) cpuid.Set(0x40000001 + i, functions[i]);
  return cpuid;
}

// Plain copies of the results, the name as std::string, so they outlive the HypervisorInfo that is
// destroyed when Collect returns.
struct Collected {
  bool present;
  uint32_t vendorId;
  std::string vendorName;
  uint16_t major, minor;
};

Collected Collect(Replay& replay) {
  const CPUInfoHolder info = replay.Gather();
  const std::unique_ptr<HypervisorInfo> hypervisor = info->CollectHypervisorData();
  if (!hypervisor) return {false, 0, "", 0, 0};
  return {true, hypervisor->GetVendorId(), hypervisor->GetVendorName(), hypervisor->GetMajorVersion(),
          hypervisor->GetMinorVersion()};
}

TEST(Hypervisor, IdentifiesTheVendorAndItsVersion) {
  struct Case {
    const char* what;
    ReplayCpuid cpuid;
    Collected expected;
  };
  const char kvmShort[13] = "KVMKVMKVM\0\0";
  // Major and minor versions are the upper and lower 16 bits of a register. Microsoft's comes from
  // EBX of the second function, 0x00060001 for 6.1, and is read only if the first answers with the
  // expected interface signature. Xen's comes from EAX of the first: 0x0004000B is 4.11. KVM
  // reports 2.6 here although its answers are zero.
  Case cases[] = {
      {"Microsoft",
       UnderHypervisor("Microsoft Hv", {{0x31237648, 0, 0, 0}, {0, 0x00060001, 0, 0}}),
       {true, kHypervisorMicrosoft, "Microsoft Hv", 6, 1}},
      {"Microsoft without its interface",
       UnderHypervisor("Microsoft Hv", {{0, 0, 0, 0}, {0, 0x00060001, 0, 0}}),
       {true, kHypervisorMicrosoft, "Microsoft Hv", 0, 0}},
      {"Xen",
       UnderHypervisor("XenVMMXenVMM", {{0x0004000B, 0, 0, 0}, {0, 0, 0, 0}}),
       {true, kHypervisorXen, "XenVMMXenVMM", 4, 11}},
      {"Novell shim",
       UnderHypervisor("NovellShimHv", {{0x00010002, 0, 0, 0}, {0, 0, 0, 0}}),
       {true, kHypervisorNovellShim, "NovellShimHv", 1, 2}},
      {"KVM with two functions",
       UnderHypervisor("KVMKVMKVMKVM", {{0, 0, 0, 0}, {0, 0, 0, 0}}),
       {true, kHypervisorKVM, "KVMKVMKVMKVM", 2, 6}},
      // With one function the fill fails before the version, but the vendor stays: the first entry of its id.
      {"KVM with one function",
       UnderHypervisor(kvmShort, {{0x01007efb, 0, 0, 0}}),
       {true, kHypervisorKVM, "KVMKVMKVMKVM", 0, 0}},
      {"unknown",
       UnderHypervisor("SomeOtherHyp", {{0, 0, 0, 0}, {0, 0, 0, 0}}),
       {true, kHypervisorUnknown, "<Hypervisor>", 0, 0}},
      {"none", Processor("GenuineIntel", 1, {0x6B1, 0, 0, 0}), {false, 0, "", 0, 0}},
  };
  for (Case& c : cases) {
    Replay replay{std::move(c.cpuid)};
    const Collected got = Collect(replay);
    EXPECT_EQ(got.present, c.expected.present) << c.what;
    EXPECT_EQ(got.vendorId, c.expected.vendorId) << c.what;
    EXPECT_EQ(got.vendorName, c.expected.vendorName) << c.what;
    EXPECT_EQ(got.major, c.expected.major) << c.what;
    EXPECT_EQ(got.minor, c.expected.minor) << c.what;
  }
}

TEST(Hypervisor, MicrosoftSignatureReadsAsOneWord) {
  Replay replay{UnderHypervisor("Microsoft Hv", {{0x31237648, 0, 0, 0}, {0, 0x00060001, 0, 0}})};
  const std::unique_ptr<HypervisorInfo> hypervisor = replay.Gather()->CollectHypervisorData();
  ASSERT_NE(hypervisor, nullptr);
  // The register 0x31237648 holds the bytes 48 76 23 31 from the lowest up, which spell "Hv#1".
  // Read in text order as one number they give 0x48762331.
  EXPECT_STREQ(hypervisor->GetSignature(), "Hv#1");
  EXPECT_EQ(hypervisor->GetVersionSignature(), 0x48762331u);
  EXPECT_EQ(hypervisor->GetStructVersion(), 2u);
  EXPECT_EQ(hypervisor->GetProcessorIndex(), 0u);
}

TEST(Hypervisor, RecordedKvmHostGivesItsVendorOnly) {
  Replay replay{ReplayCpuid(kAmdEpycUnderKvm)};
  const Collected got = Collect(replay);
  EXPECT_TRUE(got.present);
  EXPECT_EQ(got.vendorId, kHypervisorKVM);
  // The version stays 0.0, as in the KVM case with one function above.
  EXPECT_EQ(got.major, 0);
  EXPECT_EQ(got.minor, 0);
}

TEST(Hypervisor, UnknownVendorIsReportedOncePerProcess) {
  Replay replay{UnderHypervisor("SomeOtherHyp", {{0, 0, 0, 0}, {0, 0, 0, 0}})};
  const CPUInfoHolder info = replay.Gather();
  info->CollectHypervisorData();
  // Collects a second time from the same object, so that a repeated message would be counted.
  info->CollectHypervisorData();
  EXPECT_EQ(
      replay.Count("Unrecognized hypervisor vendor: SomeOtherHyp. Using minimal x86 data collection policy."),
      1);
}

TEST(Hypervisor, VlxAndVmwareCollectorsReadTheirOwnAnswers) {
  ReplayCpuid vlx = Processor("GenuineIntel", 1, {0x6B1, 0, 0, 0});
  // VLX is found by its own function; the hypervisor flag in ECX stays clear. The answer 215 reads
  // as version 2.1, with the last digit left out.
  vlx.Set(kVLXFunction, {kVLXAnswer, 215, 0, 0});
  Replay underVlx{std::move(vlx)};
  const CPUInfoHolder info = underVlx.Gather();
  EXPECT_TRUE(info->features.Has(CPUFeature_VLX()));
  const std::unique_ptr<HypervisorInfo> hypervisor = info->CollectHypervisorData();
  ASSERT_NE(hypervisor, nullptr);
  EXPECT_EQ(hypervisor->GetVendorId(), kHypervisorVLX);
  EXPECT_EQ(hypervisor->GetMajorVersion(), 2);
  EXPECT_EQ(hypervisor->GetMinorVersion(), 1);

  // No vendor text leads to this collector, so it is made directly.
  for (const auto& [highest, filled] : {std::pair{0x40000010u, 0}, std::pair{0x40000002u, -3}}) {
    // Supplies zeroed answers up to `highest`: sixteen functions let the fill succeed, while two
    // make it return -3.
    Replay replay{UnderHypervisor("VMwareVMware", std::vector<CpuidRegisters>(highest - 0x40000000))};
    VMWareHypervisorDataCollector collector(replay.context, kHypervisorVMware);
    ASSERT_EQ(collector.CollectHypervisorCPUID(), 0);
    HypervisorInfo vmware(0);
    EXPECT_EQ(collector.FillHypervisorInfo(vmware), filled);
    // The vendor table has no entry of this id, so the collector holds the hypervisors' default entry.
    EXPECT_EQ(vmware.GetVendorId(), kHypervisorUnknown);
    // Expected in both runs, so the major version is set even when the fill reports failure.
    EXPECT_EQ(vmware.GetMajorVersion(), 2);
  }
}

// The default processor is wherever the thread ran, which the process may not even be allowed to pin to.
TEST(Hypervisor, ObjectOfTheDefaultProcessorIsNotPinned) {
  FakeMachine machine(4);
  // The process may use processors 2 and 3, while the gathered object carries index 0. Pinning to
  // that index would leave the allowed set, so no affinity change may be recorded.
  machine.processMask = {2, 3};
  Replay replay{UnderHypervisor("Microsoft Hv", {{0x31237648, 0, 0, 0}, {0, 0x00060001, 0, 0}}), machine};
  const CPUInfoHolder info = replay.Gather();
  ASSERT_EQ(info->GetProcessorIndex(), 0u);
  EXPECT_NE(info->CollectHypervisorData(), nullptr);
  EXPECT_TRUE(replay.machine.affinityHistory.empty());

  // An object of an explicit processor is read there, and the thread goes back.
  const CPUInfoHolder pinned = replay.Gather(3);
  // Drops what the gathering recorded, so the history shows the hypervisor step alone: to
  // processor 3, then back to the thread's earlier set of four.
  replay.machine.affinityHistory.clear();
  EXPECT_NE(pinned->CollectHypervisorData(), nullptr);
  EXPECT_EQ(replay.machine.affinityHistory, (std::vector<ProcessorSet>{{3}, {0, 1, 2, 3}}));
}

}  // namespace
}  // namespace qz::cpu::test
