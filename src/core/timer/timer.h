// The timers behind <qzocore/timer.h>.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "core/memory.h"
#include "qzocore/timer.h"

// The public timer is completed here, outside the namespace, because its name is the one that callers see.
struct Timer : qz::Allocated {
  static constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

  explicit Timer(int64_t frequency) : frequency(frequency) {}
  virtual ~Timer() = default;

  // Monotonic ticks.
  virtual int64_t Count() const = 0;

  const int64_t frequency;  // ticks in one second
  // One for all threads; it is read and replaced whole, without a lock.
  std::atomic<int64_t> deadline{kNoDeadline};
  // The global timer before this one, which stays alive until the library unloads because its address was
  // handed out.
  const Timer* earlier = nullptr;
};

namespace qz {

// The monotonic clock, in nanoseconds.
class HiResolutionTimer final : public Timer {
 public:
  // Throws QZ_ERROR_INITIALIZATION if the system has no monotonic clock.
  HiResolutionTimer();
  int64_t Count() const override;
};

// Milliseconds since the timer was made.
class LowResolutionTimer final : public Timer {
 public:
  LowResolutionTimer();
  int64_t Count() const override;

 private:
  const int64_t start_;
};

// Makes a new global timer, as `InitializeHiResTimer`, but throws the status of a failure.
Timer& StartGlobalTimer();

// Destroys the global timer and those before it, when the library unloads.
void StopGlobalTimers() noexcept;

// Replaces the deadline of `timer` by one `timeout` microseconds from now, or none if `timeout` is negative,
// and returns the old deadline's overshoot in microseconds, or QZ_NO_OVERSHOOT.
int32_t SetDeadline(Timer& timer, int32_t timeout);

}  // namespace qz
