/*
 * Carries the starting thread's state into each loop piece and holds the core count steady while
 * an operation runs.
 */
#include "parallel/row_loop.h"

#include <xmmintrin.h>

#include "core/guard.h"
#include "core/manager/scheduler_pool.h"
#include "core/settings/settings.h"
#include "core/thread_core.h"
#include "qzocore/environment.h"

namespace qz {

PieceContext PieceContext::OfCallingThread(std::atomic<int32_t>& errorSlot) {
  return {.threadCore = ThreadCore(), .control = _mm_getcsr(), .errorSlot = &errorSlot};
}

PieceSettings::PieceSettings(const PieceContext& context)
    : threadCore_(ThreadCore()), control_(_mm_getcsr()) {
  SetThreadCore(context.threadCore);
  // The low six bits, the sticky exception flags, stay this thread's: 0x9FC0 from the starter over
  // 0x1FA1 gives 0x9FE1.
  _mm_setcsr((control_ & ~kCarriedControlMask) | (context.control & kCarriedControlMask));
}

PieceSettings::~PieceSettings() {
  // Putting back the whole word also drops exception flags the piece raised.
  _mm_setcsr(control_);
  SetThreadCore(threadCore_);
}

void RecordPieceFailure(std::atomic<int32_t>& errorSlot) noexcept {
  int32_t expected = QZ_OK;
  errorSlot.compare_exchange_strong(expected, StatusOfCurrentException(), std::memory_order_relaxed);
}

SchedulerScope::SchedulerScope() {
  // The settings come first, so that no loop ever sees a core count of 0.
  InitSettingsOnce();
  EnsureTBBInitialized();
  ThrowIfFailed(LockNumCoresForDuration(&guard_));
  cores_ = GetNumCores();
  try {
    // Below two cores the pointer stays null and `slots()` gives 1.
    if (cores_ >= 2) arena_ = &SchedulerArena(cores_);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the hold ends here.
    UnlockNumCoresForDuration(guard_.lock);
    throw;
  }
}

SchedulerScope::~SchedulerScope() {
  if (guard_.held) UnlockNumCoresForDuration(guard_.lock);
}

}  // namespace qz
