/*
 * Measures time and checks a deadline through one global timer, which counts monotonic
 * nanoseconds, or milliseconds if the system lacks that clock. Starting a timer puts it at the
 * head of a linked list, and the head is the one in use. The public functions load that head and
 * convert between its ticks and seconds or microseconds. Before a timer is started, or after the
 * list is destroyed, they have none to use and report a failure or a default.
 */
#include "core/timer/timer.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/guard.h"

namespace qz {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int64_t kNanoseconds = 1'000'000'000;
constexpr int64_t kMilliseconds = 1'000;

// Made when the library loads and destroyed, with the timers before it, when it unloads: callers may keep
// its address while the library is loaded.
constinit std::atomic<Timer*> globalTimer{nullptr};

bool HasMonotonicClock() {
  timespec resolution;
  return clock_getres(CLOCK_MONOTONIC, &resolution) == 0;
}

int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Timer& GlobalTimer() {
  // The acquire pairs with the release in StartGlobalTimer, so the timer's fields are visible once
  // its address is.
  return Required(globalTimer.load(std::memory_order_acquire), QZ_ERROR_NOT_INITIALIZED);
}

// Both limits are tested before the cast; anything outside them, not-a-number too, does not fit.
int32_t MicrosecondsOrNoOvershoot(double microseconds) {
  const double truncated = std::trunc(microseconds);
  if (!(truncated >= INT32_MIN && truncated <= INT32_MAX)) return QZ_NO_OVERSHOOT;
  return static_cast<int32_t>(truncated);
}

}  // namespace

HiResolutionTimer::HiResolutionTimer() : Timer(kNanoseconds) {
  if (!HasMonotonicClock()) throw QZ_ERROR_INITIALIZATION;
}

int64_t HiResolutionTimer::Count() const {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNanoseconds + now.tv_nsec;
}

LowResolutionTimer::LowResolutionTimer() : Timer(kMilliseconds), start_(SteadyMilliseconds()) {}

int64_t LowResolutionTimer::Count() const { return SteadyMilliseconds() - start_; }

int32_t SetDeadline(Timer& timer, int32_t timeout) {
  int32_t overshoot = QZ_NO_OVERSHOOT;
  if (const int64_t old = timer.deadline.load(kRelaxed); old != Timer::kNoDeadline) {
    int64_t late = 0;
    // The old deadline is measured before it is replaced. If the subtraction overflows, the result
    // stays QZ_NO_OVERSHOOT.
    if (!__builtin_sub_overflow(timer.Count(), old, &late)) {
      // At a billion ticks per second, 2500 ticks past the deadline are 2.5 microseconds, returned
      // as 2. A call ahead of the deadline gives a negative number.
      overshoot =
          MicrosecondsOrNoOvershoot(static_cast<double>(late) * 1e6 / static_cast<double>(timer.frequency));
    }
  }
  if (timeout < 0) {
    timer.deadline.store(Timer::kNoDeadline, kRelaxed);
    return overshoot;
  }
  // With 1000 ticks per second, 1500 microseconds make 1.5 ticks, which the cast below cuts to 1.
  const double ticks = static_cast<double>(timeout) * 0.000001 * static_cast<double>(timer.frequency);
  int64_t deadline = 0;
  // 2^63 is the first value the cast cannot hold, so it is tested first. A deadline that does not
  // fit becomes none instead of wrapping into the past.
  const bool fits =
      ticks < 0x1p63 && !__builtin_add_overflow(static_cast<int64_t>(ticks), timer.Count(), &deadline);
  timer.deadline.store(fits ? deadline : Timer::kNoDeadline, kRelaxed);
  return overshoot;
}

Timer& StartGlobalTimer() {
  Timer* timer = HasMonotonicClock() ? static_cast<Timer*>(new HiResolutionTimer) : new LowResolutionTimer;
  Timer* earlier = globalTimer.load(std::memory_order_acquire);
  // The link is written before the timer is published. A failed exchange loads the current head
  // into `earlier`, so the link must be written again on each round.
  do timer->earlier = earlier;
  while (!globalTimer.compare_exchange_weak(earlier, timer, std::memory_order_acq_rel));
  return *timer;
}

void StopGlobalTimers() noexcept {
  for (const Timer* timer = globalTimer.exchange(nullptr, std::memory_order_acq_rel); timer;) {
    // The next pointer is read before the delete runs, since it lies inside the timer being
    // destroyed.
    delete std::exchange(timer, timer->earlier);
  }
}

}  // namespace qz

using namespace qz;

Timer* InitializeHiResTimer() {
  return GuardedOr(static_cast<Timer*>(nullptr), [] { return &StartGlobalTimer(); });
}

int32_t GetHiResTime(int64_t* now) {
  return Guarded([&] { Required(now) = GlobalTimer().Count(); });
}

int32_t DiffHiResTime(int64_t start, int64_t end, double* seconds) {
  return Guarded([&] {
    int64_t ticks = 0;
    // Counts come from the caller; a difference beyond 64 bits is taken in double precision.
    const double difference = __builtin_sub_overflow(end, start, &ticks)
                                  ? static_cast<double>(end) - static_cast<double>(start)
                                  : static_cast<double>(ticks);
    // The current global timer's frequency is used, so both counts must come from a timer with the
    // same one.
    Required(seconds) = difference / static_cast<double>(GlobalTimer().frequency);
  });
}

int32_t SetExpirationTime(int32_t timeout, int32_t* overshoot) {
  return Guarded([&] { StoreIfWanted(overshoot, SetDeadline(GlobalTimer(), timeout)); });
}

uint32_t HasTimeExpired() {
  return GuardedOr(0u, [] {
    const Timer& timer = GlobalTimer();
    // A count equal to the deadline has not expired. With no deadline the stored value is the
    // largest 64-bit integer, which no count exceeds.
    return timer.Count() > timer.deadline.load(kRelaxed) ? 1u : 0u;
  });
}
