/*
 * Checks the process-wide settings: the mask of allowed instruction sets, a few flags, and the
 * core count with its shared holds. A level and an optional cap file give the mask, and the
 * queries answer from that mask and from what the processor has. SetNumCores changes the count
 * only while no shared hold is out, which the threaded tests show with waiting writers and
 * overlapping readers. Because the settings belong to the process, tests either put back what they
 * change or rely on a process of their own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/settings.h"
#include "qzocore/qzocore.h"
#include "support/files.h"
#include "support/images.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

uint32_t OnlineProcessors() { return static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)); }

// A path that does not exist, so the level alone decides the mask.
constexpr const char* kNoCapFile = "/nonexistent/qzocore/MMX";

// The first core count is taken before each test body, and the full level is put back afterwards,
// so a lowered mask does not outlive its test.
class InstructionSets : public testing::Test {
 protected:
  void SetUp() override { GetNumCores(); }
  void TearDown() override { InitInstructionSetLevel(kAllInstructionSetsLevel, kNoCapFile); }
};

// Level n from 0 to 4 gives the lowest n bits, so 3 gives 0x7. Higher levels stay at 0xF, except
// 0x7FFFFFFF, which gives all 32 bits. A readable cap file can only lower the level: 3 with "99"
// stays 0x7, and 0x7FFFFFFF with "9" becomes 9 and so 0xF.
TEST_F(InstructionSets, LevelsAndTheCapFileGiveTheMask) {
  struct Case {
    int32_t level;
    // No value means that there is no file; an empty string means a file without text, which is
    // ignored.
    std::optional<std::string> capFile;
    uint32_t mask;
  };
  const Case cases[] = {
      {2, std::nullopt, 0x3},
      {4, std::nullopt, 0xF},
      {9, std::nullopt, 0xF},
      {0x7FFFFFFE, std::nullopt, 0xF},
      {0x7FFFFFFF, std::nullopt, 0xFFFFFFFF},
      {0, std::nullopt, 0},
      {-1, std::nullopt, 0},
      {INT32_MIN, std::nullopt, 0},
      {4, "1", 0x1},
      {4, "0", 0},
      {4, " 3\n", 0x7},
      {3, "99", 0x7},
      {0x7FFFFFFF, "4", 0xF},
      {0x7FFFFFFF, "9", 0xF},
      {0x7FFFFFFF, "2147483647", 0xFFFFFFFF},
      {4, "4294967295", 0},  // a DWORD of all ones is the level -1
      {4, "-2", 0},
      // Ignored, as a value of another type or size would be.
      {4, "", 0xF},
      {4, "one", 0xF},
      {4, "1 2", 0xF},
      {4, "0x1", 0xF},
      {4, "4294967296", 0xF},
      {4, std::string(40, '1'), 0xF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", cap file "
                                    << (c.capFile ? "\"" + *c.capFile + "\"" : "none"));
    const test::TempFile capFile(c.capFile.value_or(""), "MMX");
    InitInstructionSetLevel(c.level, c.capFile ? capFile.path() : kNoCapFile);
    EXPECT_EQ(InstructionSetMask(), c.mask);
  }
}

TEST_F(InstructionSets, QueriesAnswerTheBitOfASetThatIsPresentAndAllowed) {
  const uint32_t present = GetInstructionSetBitField();
  // Every x86-64 processor has these.
  ASSERT_EQ(present & 0xD, 0xDu);

  // The queries return the bit itself rather than 1, and SSE3 reads 0 at level 4 even on a
  // processor that has it.
  EXPECT_EQ(InitInstructionSetLevel(4, kNoCapFile), 4u);
  EXPECT_EQ(UseMMX(), 1u);
  EXPECT_EQ(UseSSE(), 4u);
  EXPECT_EQ(UseSSE2(), 8u);
  EXPECT_EQ(UseSSE3(), 0u);
  EXPECT_EQ(UseSSE4_1(), 0u);

  EXPECT_EQ(InitInstructionSetLevel(3, kNoCapFile), 3u);
  EXPECT_EQ(UseSSE2(), 0u);
  EXPECT_EQ(GetInstructionSetFlag(), 3u);

  // Level 2 allows extended MMX, which the level in use reports only if the processor has it.
  EXPECT_EQ(InitInstructionSetLevel(2, kNoCapFile), (present & 2) ? 2u : 1u);
  EXPECT_EQ(UseSSE(), 0u);
  EXPECT_EQ(UseExtendedMMX(), present & 2);

  // The result is the mask cut down to the sets that are present, not the mask as passed.
  EXPECT_EQ(SetInstructionSetMask(0x7F), present & 0x7F);
  EXPECT_EQ(UseSSE4_1(), present & 32);
  EXPECT_EQ(UseSSE4_2(), present & 64);
  EXPECT_EQ(SetInstructionSetMask(0), 0u);
  EXPECT_EQ(GetInstructionSetFlag(), 0u);
}

TEST_F(InstructionSets, TheBitFieldIsWhatTheProcessorSupports) {
  const struct {
    uint32_t bit;
    bool present;
  } sets[] = {
      {QZ_INSTRUCTION_SET_MMX, __builtin_cpu_supports("mmx") != 0},
      {QZ_INSTRUCTION_SET_EXTENDED_MMX, __builtin_cpu_is("amd") != 0},
      {QZ_INSTRUCTION_SET_SSE, __builtin_cpu_supports("sse") != 0},
      {QZ_INSTRUCTION_SET_SSE2, __builtin_cpu_supports("sse2") != 0},
      {QZ_INSTRUCTION_SET_SSE3, __builtin_cpu_supports("sse3") != 0},
      {QZ_INSTRUCTION_SET_SSE4_1, __builtin_cpu_supports("sse4.1") != 0},
      {QZ_INSTRUCTION_SET_SSE4_2, __builtin_cpu_supports("sse4.2") != 0},
  };
  const uint32_t field = GetInstructionSetBitField();
  for (const auto& set : sets) EXPECT_EQ((field & set.bit) != 0, set.present) << "bit " << set.bit;
}

TEST_F(InstructionSets, TheFirstUseAllowsEverySetThatThePlatformCapAllows) {
  EXPECT_EQ(GetInstructionSetBitField() & 0xD, 0xDu);
  EXPECT_EQ(UseSSE2(), 8u);
}

TEST(Settings, FlagsKeepWhetherTheyWereSet) {
  EXPECT_EQ(UseIPP(), 1u);
  SetUseIPP(5);
  EXPECT_EQ(UseIPP(), 1u);
  SetUseIPP(0);
  EXPECT_EQ(UseIPP(), 0u);
  SetUseIPP(1);

  EXPECT_EQ(UseSeparateWindowThread(), 0);
  SetSeparateWindowThread(-3);
  EXPECT_EQ(UseSeparateWindowThread(), 1);
  SetSeparateWindowThread(0);
  EXPECT_EQ(UseSeparateWindowThread(), 0);
  // Saving overlays sets it, even when there are none to save.
  const test::TestImage image;
  uint8_t* overlays = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(SaveImageOverlay(image, &overlays, &size), QZ_OK);
  EXPECT_EQ(overlays, nullptr);
  EXPECT_EQ(UseSeparateWindowThread(), 1);
  SetSeparateWindowThread(0);

  EXPECT_EQ(CanDisplayLargeBitmaps(), 1u);
}

// Zero as an argument asks for all processors, while zero as a result means refused. A refused
// call leaves the earlier count, here 1, in place.
TEST(Settings, SetNumCoresRefusesMoreThanTheProcessors) {
  const uint32_t processors = OnlineProcessors();
  EXPECT_EQ(GetNumCores(), processors);
  EXPECT_EQ(SetNumCores(1), 1u);
  EXPECT_EQ(GetNumCores(), 1u);
  EXPECT_EQ(SetNumCores(processors + 1), 0u);
  EXPECT_EQ(SetNumCores(UINT32_MAX), 0u);
  EXPECT_EQ(GetNumCores(), 1u);
  EXPECT_EQ(SetNumCores(0), processors);
  EXPECT_EQ(GetNumCores(), processors);
}

// Runs in a fresh process, as every test does, so these are the first calls.
TEST(SettingsThreads, RacingFirstCallsAllSeeTheProcessors) {
  constexpr int kThreads = 8;
  // Holds every thread until all eight have arrived, so that their first calls overlap. Each then
  // writes only its own element of the vector.
  std::latch start(kThreads);
  std::vector<uint32_t> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = i % 2 ? GetNumCores() : SetNumCores(0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const uint32_t cores : seen) EXPECT_EQ(cores, OnlineProcessors());
}

TEST(SettingsThreads, SetNumCoresWaitsForSharedHolds) {
  GetNumCores();
  NumCoresLockGuard outer{}, inner{};
  ASSERT_EQ(LockNumCoresForDuration(&outer), QZ_OK);
  EXPECT_EQ(outer.held, 1);

  // UINT32_MAX stands for "not returned yet"; SetNumCores(1) cannot produce it.
  std::atomic<uint32_t> result{UINT32_MAX};
  std::thread writer([&] { result = SetNumCores(1); });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(result, UINT32_MAX);

  // A waiting writer does not block a nested shared hold.
  ASSERT_EQ(LockNumCoresForDuration(&inner), QZ_OK);
  UnlockNumCoresForDuration(inner.lock);
  std::this_thread::sleep_for(20ms);
  // The inner hold has ended but the outer one has not, so the writer must still wait, and the
  // count still reads as before.
  EXPECT_EQ(result, UINT32_MAX);
  EXPECT_EQ(GetNumCores(), OnlineProcessors());

  UnlockNumCoresForDuration(outer.lock);
  writer.join();
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(GetNumCores(), 1u);

  // Without a writer, holds come and go freely.
  ASSERT_EQ(LockNumCoresForDuration(&outer), QZ_OK);
  UnlockNumCoresForDuration(outer.lock);
  UnlockNumCoresForDuration(nullptr);
  EXPECT_EQ(SetNumCores(0), OnlineProcessors());
  EXPECT_EQ(LockNumCoresForDuration(nullptr), QZ_ERROR_NULL_POINTER);
}

TEST(SettingsThreads, SharedHoldsWaitWhileTheCountChanges) {
  GetNumCores();
  constexpr int kThreads = 4;
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::atomic<int> badCounts{0};
  for (int i = 0; i < kThreads; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        NumCoresLockGuard guard{};
        LockNumCoresForDuration(&guard);
        const uint32_t first = GetNumCores();
        std::this_thread::yield();
        // The writer switches between 1 and all processors; two reads under one hold must agree
        // even though the yield invites a change between them.
        if (GetNumCores() != first) ++badCounts;
        UnlockNumCoresForDuration(guard.lock);
      }
    });
  }
  for (int i = 0; i < 50; ++i) SetNumCores(i % 2 ? 1 : 0);
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(badCounts, 0);
}

// Threads that take shared holds back to back, overlapping, always leave one held; a waiting writer keeps new
// ones out, so it gets its turn as soon as the holds already taken end.
TEST(SettingsThreads, SetNumCoresIsNotStarvedByHoldsBackToBack) {
  GetNumCores();
  constexpr int kThreads = 4;
  std::atomic<bool> stop{false};
  // Counts the holds taken so far and is never lowered. Eight holds from four threads mean that
  // some have already come round again.
  std::atomic<int> holding{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      while (!stop) {
        NumCoresLockGuard guard{};
        ASSERT_EQ(LockNumCoresForDuration(&guard), QZ_OK);
        ++holding;
        std::this_thread::sleep_for(5ms);
        UnlockNumCoresForDuration(guard.lock);
      }
    });
  }
  while (holding < 2 * kThreads) std::this_thread::yield();
  for (const uint32_t count : {1u, 0u}) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> returned{false};
    std::thread writer([&] {
      SetNumCores(count);
      returned = true;
    });
    while (!returned && std::chrono::steady_clock::now() - start < 2s) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(returned) << "SetNumCores(" << count << ") still waits after 2 s";
    // If the writer is still stuck, the readers must stop, or the join below might never return.
    stop = stop || !returned;
    writer.join();
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(GetNumCores(), OnlineProcessors());
}

// Each runs in a process of its own, in which nothing has filled in the settings yet; a deadlock ends it
// within seconds.
void ExpectFirstCallsInAFreshProcess(void (*calls)()) {
  // This style starts the test program anew for the child instead of only forking, so the settings
  // are untouched when the calls run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(5);
        calls();
        std::exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SettingsThreads, ASharedHoldBeforeTheFirstCoreCountDoesNotDeadlock) {
  ExpectFirstCallsInAFreshProcess([] {
    NumCoresLockGuard guard{};
    ASSERT_EQ(LockNumCoresForDuration(&guard), QZ_OK);
    EXPECT_EQ(GetNumCores(), OnlineProcessors());
    UnlockNumCoresForDuration(guard.lock);
    // Needs the count to itself, so it returns only if the hold above was really released.
    EXPECT_EQ(SetNumCores(1), 1u);
  });
}

// The first core count fills in settings, but must not overwrite a mask chosen earlier, whether it
// was given as bits or as a level. Level 3 allows SSE and not SSE2.
TEST(Settings, AMaskSetBeforeTheFirstCoreCountStays) {
  ExpectFirstCallsInAFreshProcess([] {
    EXPECT_EQ(SetInstructionSetMask(QZ_INSTRUCTION_SET_MMX), 1u);
    EXPECT_EQ(GetNumCores(), OnlineProcessors());
    EXPECT_EQ(UseMMX(), 1u);
    EXPECT_EQ(UseSSE2(), 0u);
  });
  ExpectFirstCallsInAFreshProcess([] {
    EXPECT_EQ(InitInstructionSetFlag(3), 3u);
    EXPECT_EQ(GetNumCores(), OnlineProcessors());
    EXPECT_EQ(UseSSE(), 4u);
    EXPECT_EQ(UseSSE2(), 0u);
  });
}

// Passes if four calls from separate threads and a later one all return.
TEST(SettingsThreads, TheSchedulerPoolIsMadeOnce) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { EnsureTBBInitialized(); });
  for (std::thread& thread : threads) thread.join();
  EnsureTBBInitialized();
}

}  // namespace
}  // namespace qz
