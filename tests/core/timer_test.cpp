/*
 * Checks the timers at two levels: exact deadline arithmetic on a clock set by hand, and the
 * global functions against the real monotonic clock. Setting a deadline also reports how far the
 * one before it was overshot, so the order of calls matters and the steps of a case depend on each
 * other. The global deadline is shared by the threads and outlives a test, which is why some tests
 * clear it with a timeout of -1.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/timer/timer.h"
#include "qzocore/qzocore.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

// A timer whose count stands still until a test assigns `now`, so deadlines and overshoots can be
// compared exactly.
class FakeTimer final : public Timer {
 public:
  explicit FakeTimer(int64_t frequency) : Timer(frequency) {}
  int64_t Count() const override { return now; }
  int64_t now = 0;
};

int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000 + now.tv_nsec;
}

TEST(Timer, CountsNanosecondsOfTheMonotonicClock) {
  int64_t start = 0, end = 0;
  // These readings enclose the two under test, which gives a lower bound for `start` and an upper
  // bound for `end` and for the difference, however long the sleep really takes.
  const int64_t clockStart = MonotonicNanoseconds();
  ASSERT_EQ(GetHiResTime(&start), QZ_OK);
  std::this_thread::sleep_for(30ms);
  ASSERT_EQ(GetHiResTime(&end), QZ_OK);
  const int64_t clockEnd = MonotonicNanoseconds();

  double seconds = 0;
  ASSERT_EQ(DiffHiResTime(start, end, &seconds), QZ_OK);
  EXPECT_GE(seconds, 0.030);
  EXPECT_LE(seconds, (clockEnd - clockStart) * 1e-9);
  EXPECT_GE(start, clockStart);
  EXPECT_LE(end, clockEnd);

  ASSERT_EQ(DiffHiResTime(5, 5 + 1'000'000'000, &seconds), QZ_OK);
  EXPECT_EQ(seconds, 1.0);
  // The true difference is -(2^64 - 1) ns, which does not fit int64_t; wrapped subtraction would
  // give 1 ns instead.
  ASSERT_EQ(DiffHiResTime(INT64_MAX, INT64_MIN, &seconds), QZ_OK);
  EXPECT_DOUBLE_EQ(seconds, -18446744073.709551615);
  EXPECT_EQ(GetHiResTime(nullptr), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(DiffHiResTime(0, 1, nullptr), QZ_ERROR_NULL_POINTER);
}

TEST(Timer, TheLowResolutionTimerCountsMillisecondsSinceItWasMade) {
  const LowResolutionTimer timer;
  EXPECT_EQ(timer.frequency, 1000);
  // Allows a few milliseconds between construction and this call.
  EXPECT_LE(timer.Count(), 5);
  std::this_thread::sleep_for(30ms);
  EXPECT_GE(timer.Count(), 30);
}

TEST(Timer, DeadlineArithmetic) {
  struct Step {
    int64_t now;
    int32_t timeout;
    // In microseconds: negative when the deadline was still ahead, positive when it had passed.
    int32_t overshoot;  // of the deadline before
    int64_t deadline;   // after
  };
  struct Case {
    const char* what;
    int64_t frequency;
    std::vector<Step> steps;
  };
  const int64_t kNone = Timer::kNoDeadline;
  // Timeouts are microseconds and deadlines are ticks: 1500 at 1000 ticks a second is 1.5 ticks,
  // cut to 1, so 10 becomes 11. Overshoots go the other way: at 3 ticks a second, count 2 against
  // deadline 3 is one tick early, or -333'333. An overshoot above INT32_MAX is reported as
  // QZ_NO_OVERSHOOT.
  const Case cases[] = {
      {"a second ahead, replaced at once",
       1'000'000'000,
       {{0, 1'000'000, QZ_NO_OVERSHOOT, 1'000'000'000}, {0, 5, -1'000'000, 5000}}},
      {"passed by 250 microseconds",
       1'000'000'000,
       {{100, 0, QZ_NO_OVERSHOOT, 100}, {250'100, -1, 250, kNone}}},
      {"cleared, then set again", 1000, {{7, -1, QZ_NO_OVERSHOOT, kNone}, {9, 3000, QZ_NO_OVERSHOOT, 12}}},
      {"milliseconds truncate toward zero", 1000, {{10, 1500, QZ_NO_OVERSHOOT, 11}, {10, 999, -1000, 10}}},
      {"a third of a tick", 3, {{0, 1'000'000, QZ_NO_OVERSHOOT, 3}, {2, 0, -333'333, 2}}},
      {"passed too long ago to report",
       1'000'000'000,
       {{0, 0, QZ_NO_OVERSHOOT, 0}, {2'148'000'000'000, 0, QZ_NO_OVERSHOOT, 2'148'000'000'000}}},
      {"the last overshoot that fits",
       1'000'000,
       {{0, 0, QZ_NO_OVERSHOOT, 0}, {INT32_MAX, 0, INT32_MAX, INT32_MAX}}},
      {"the first that does not",
       1'000'000,
       {{0, 0, QZ_NO_OVERSHOOT, 0}, {int64_t{INT32_MAX} + 1, 0, QZ_NO_OVERSHOOT, int64_t{INT32_MAX} + 1}}},
      {"early by the most, which reads as no overshoot",
       1'000'000,
       {{INT32_MAX, 0, QZ_NO_OVERSHOOT, INT32_MAX}, {-1, -1, QZ_NO_OVERSHOOT, kNone}}},
      {"a deadline past the end of the count",
       1'000'000'000,
       {{INT64_MAX - 10, 1, QZ_NO_OVERSHOOT, kNone}, {0, -1, QZ_NO_OVERSHOOT, kNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One timer serves the whole case, because a step's overshoot is measured against the deadline
    // that the step before left.
    FakeTimer timer(c.frequency);
    for (const Step& step : c.steps) {
      timer.now = step.now;
      EXPECT_EQ(SetDeadline(timer, step.timeout), step.overshoot);
      EXPECT_EQ(timer.deadline.load(), step.deadline);
    }
  }
}

TEST(Timer, TheGlobalDeadlineExpiresOnceTheCountPassesIt) {
  int32_t overshoot = 0;
  ASSERT_EQ(SetExpirationTime(0, &overshoot), QZ_OK);
  EXPECT_EQ(overshoot, QZ_NO_OVERSHOOT);  // the first of the process
  int64_t set = 0, now = 0;
  GetHiResTime(&set);
  // A timeout of 0 puts the deadline at or before `set`, so the first count that differs from
  // `set` lies past it.
  do GetHiResTime(&now);
  while (now == set);
  EXPECT_EQ(HasTimeExpired(), 1u);

  ASSERT_EQ(SetExpirationTime(-1, &overshoot), QZ_OK);
  EXPECT_GE(overshoot, 0);
  EXPECT_EQ(HasTimeExpired(), 0u);
  ASSERT_EQ(SetExpirationTime(1'000'000, nullptr), QZ_OK);
  EXPECT_EQ(HasTimeExpired(), 0u);
  ASSERT_EQ(SetExpirationTime(1'000'000, &overshoot), QZ_OK);
  // The deadline being replaced was set one second ahead just before; the range leaves 1 ms for
  // the time between the two calls.
  EXPECT_LE(overshoot, -999'000);
  EXPECT_GE(overshoot, -1'000'000);
}

TEST(TimerThreads, AllThreadsShareOneDeadline) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      for (int n = 0; n < 2000; ++n) {
        // Odd threads set deadlines, two of three already due, while even threads read. Nothing is
        // checked until they are joined, since the results depend on timing.
        if (i % 2) {
          SetExpirationTime(n % 3 ? 0 : 1'000'000, nullptr);
        } else {
          (void)HasTimeExpired();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  SetExpirationTime(-1, nullptr);
  std::thread reader([] { EXPECT_EQ(HasTimeExpired(), 0u); });
  reader.join();
}

TEST(Timer, ANewGlobalTimerStartsWithoutADeadline) {
  Timer* first = InitializeHiResTimer();
  ASSERT_NE(first, nullptr);
  SetExpirationTime(1000, nullptr);
  Timer* second = InitializeHiResTimer();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  int32_t overshoot = 0;
  SetExpirationTime(-1, &overshoot);
  EXPECT_EQ(overshoot, QZ_NO_OVERSHOOT);
  EXPECT_NE(first->deadline.load(),
            Timer::kNoDeadline);  // the earlier timer is still alive and keeps its own
}

}  // namespace
}  // namespace qz
