/*
 * Pins threads to processors on a simulated machine and checks both the pinning and what remains
 * once it ends. The tests of PinnedSection set up the machine inside a Replay and open the section
 * in an inner scope, because affinity and priority are put back when that scope closes. Results
 * are therefore read from replay.machine twice in places, inside the scope and after it. The
 * remaining tests check how processor numbers are turned into 64-bit masks and counts.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "cpuinfo/system/machine_info.h"
#include "cpuinfo/system/thread_pinning.h"
#include "replay.h"

namespace qz::cpu::test {
namespace {

TEST(ThreadPinning, DefaultProcessorLeavesTheThreadAlone) {
  Replay replay;
  {
    // The last argument asks for a raised priority, yet the priority stays 0: with the default
    // processor the section succeeds without pinning, yielding or raising anything.
    PinnedSection section(replay.context, kDefaultProcessor, true);
    EXPECT_TRUE(section.pinning().Succeeded());
    EXPECT_EQ(section.pinning().targetMask, 0u);
  }
  EXPECT_TRUE(replay.machine.affinityHistory.empty());
  EXPECT_EQ(replay.machine.priority, 0);
  EXPECT_EQ(replay.machine.yields, 0);
}

TEST(ThreadPinning, MapsIndexesToActiveProcessorsBelow64) {
  struct Case {
    ProcessorSet online;
    uint32_t index;
    uint64_t mask;
    uint8_t bit;
    uint32_t error;
  };
  ProcessorSet many;
  for (uint32_t p = 0; p < 128; ++p) many.push_back(p);
  // The index counts online processors and is not a processor number: with 1 and 3 online, index 1
  // means processor 3, so the mask is 1 << 3 = 0b1000. Index 64 of 128 exists but has no bit in a
  // 64-bit mask, so it fails like a missing processor.
  const Case cases[] = {
      {{1, 3}, 1, 0b1000, 3, kPinningOk},
      {{1, 3}, 2, 0, 0, kNoSuchProcessor},
      {many, 63, uint64_t{1} << 63, 63, kPinningOk},
      {many, 64, 0, 0, kNoSuchProcessor},
      {many, 127, 0, 0, kNoSuchProcessor},
      // Only processors above 63: the mask falls back to the lowest bits, one for each processor.
      {{64, 65}, 1, 0b10, 1, kPinningOk},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.online = c.online;
    Replay replay{{}, machine};
    uint8_t bit = 0;
    uint32_t error = kPinningOk;
    EXPECT_EQ(ProcessorMaskForIndex(replay.context, c.index, bit, error), c.mask) << c.index;
    EXPECT_EQ(bit, c.bit) << c.index;
    EXPECT_EQ(error, c.error) << c.index;
  }
}

TEST(ThreadPinning, PinsAndRestoresTheWholePreviousAffinity) {
  struct Case {
    const char* what;
    ProcessorSet before;
    uint32_t processor;
  };
  // Processors above 63 do not fit in a 64-bit mask, so this set is lost on restoring unless the
  // whole set was saved.
  ProcessorSet wide;
  for (uint32_t p = 0; p < 128; ++p) wide.push_back(p);
  // A thread bound to processor 31 alone has the mask that once meant "not pinned".
  for (const Case& c : {Case{"processor 31 alone", {31}, 5}, Case{"128 processors", wide, 40},
                        Case{"a narrowed set", {2, 3}, 2}}) {
    FakeMachine machine(128);
    machine.threadAffinity = c.before;
    Replay replay{{}, machine};
    {
      PinnedSection section(replay.context, c.processor);
      ASSERT_TRUE(section.pinning().Succeeded()) << c.what;
      EXPECT_EQ(replay.machine.threadAffinity, ProcessorSet{c.processor}) << c.what;
      EXPECT_EQ(section.pinning().processorNumber, c.processor) << c.what;
    }
    EXPECT_EQ(replay.machine.threadAffinity, c.before) << c.what;
    // Pinning and restoring together give up the time slice twice.
    EXPECT_EQ(replay.machine.yields, 2) << c.what;
  }
}

TEST(ThreadPinning, ReportsWhyAProcessorCannotBeUsed) {
  struct Case {
    const char* what;
    ProcessorSet processMask;
    int refuse;
    uint32_t processor;
    uint32_t error;
  };
  // EINVAL from the system counts as the same error as a processor outside the process mask; EPERM
  // becomes the general failure. Processor 4 does not exist on a machine numbered 0 to 3.
  for (const Case& c : {Case{"outside the process mask", {0, 1}, 0, 2, kProcessorNotAllowed},
                        Case{"refused as invalid", {0, 1, 2, 3}, EINVAL, 2, kProcessorNotAllowed},
                        Case{"refused otherwise", {0, 1, 2, 3}, EPERM, 2, kPinningFailed},
                        Case{"not there", {0, 1, 2, 3}, 0, 4, kNoSuchProcessor}}) {
    FakeMachine machine(4);
    machine.processMask = c.processMask;
    machine.refuseAffinity = c.refuse;
    Replay replay{{}, machine};
    {
      PinnedSection section(replay.context, c.processor, true);
      EXPECT_EQ(section.pinning().error, c.error) << c.what;
    }
    EXPECT_EQ(replay.machine.threadAffinity, (ProcessorSet{0, 1, 2, 3})) << c.what;
    // The priority is raised only for a pinned section.
    EXPECT_EQ(replay.machine.priority, 0) << c.what;
  }
}

TEST(ThreadPinning, RaisesAndRestoresThePriority) {
  FakeMachine machine;
  // A start value other than 0 tells restoring the old priority apart from resetting it.
  machine.priority = -5;
  Replay replay{{}, machine};
  {
    PinnedSection section(replay.context, 1, true);
    EXPECT_EQ(replay.machine.priority, kTimeCriticalPriority);
  }
  EXPECT_EQ(replay.machine.priority, -5);

  // Without the privilege the priority stays, and only a diagnostic says so.
  replay.machine.mayRaisePriority = false;
  {
    PinnedSection section(replay.context, 1, true);
    EXPECT_TRUE(section.pinning().Succeeded());
  }
  EXPECT_EQ(replay.machine.priority, -5);
  EXPECT_TRUE(replay.Said("Failed to change thread priority."));
}

TEST(MachineInfo, CountsAllowedAndOnlineProcessors) {
  FakeMachine machine(70);
  machine.processMask = {0, 63, 64};
  Replay replay{{}, machine};
  uint64_t mask = 0;
  // Processor 64 is allowed but has no bit in the mask, so the count is 2 and not 3.
  EXPECT_EQ(GetAffinityProcessorCount(replay.context, &mask), 2u);
  EXPECT_EQ(mask, uint64_t{1} | uint64_t{1} << 63);
  // The system count is not cut to the width of the mask: 70 processors, 64 bits set.
  EXPECT_EQ(GetSystemProcessorCount(replay.context, &mask), 70u);
  EXPECT_EQ(mask, ~uint64_t{0});

  replay.machine.processError = EPERM;
  // When the query fails, the answer falls back to one processor with mask 1.
  EXPECT_EQ(GetAffinityProcessorCount(replay.context, &mask), 1u);
  EXPECT_EQ(mask, 1u);
  EXPECT_TRUE(
      replay.Said("Failed to retrieve processor affinity mask for this process. OS err code 1 [0x00000001]"));
}

}  // namespace
}  // namespace qz::cpu::test
