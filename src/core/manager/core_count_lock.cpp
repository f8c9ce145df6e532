#include "core/manager/core_count_lock.h"

#include <pthread.h>

#include <cstdint>
#include <mutex>

#include "core/guard.h"
#include "core/settings/settings.h"

// A writer that waits keeps new shared holds out, so that `SetNumCores` is not starved by threads that run
// parallel work back to back. A thread that already holds the lock shared takes another hold at once: making
// it wait for the writer, which waits for that thread, would deadlock.
struct NumCoresLock {
  std::mutex mutex;
  // Constant-initialised, unlike std::condition_variable, and without a destructor.
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  int32_t sharedHolders = 0;
  int32_t writers = 0;  // waiting or holding
  bool writerHolds = false;

  template <class Condition>
  void WaitUntil(std::unique_lock<std::mutex>& lock, Condition condition) {
    while (!condition()) pthread_cond_wait(&changed, lock.mutex()->native_handle());
  }
  void WakeAll() { pthread_cond_broadcast(&changed); }
};

namespace qz {
namespace {

constinit NumCoresLock coreCountLock;

// The shared holds of the calling thread.
constinit thread_local int32_t ownSharedHolds = 0;

}  // namespace

void LockNumCoresForWrite(NumCoresWriteHolder& holder) {
  std::unique_lock lock(coreCountLock.mutex);
  ++coreCountLock.writers;
  coreCountLock.WaitUntil(lock,
                          [] { return coreCountLock.sharedHolders == 0 && !coreCountLock.writerHolds; });
  coreCountLock.writerHolds = true;
  holder = {.taken = true, .lock = &coreCountLock};
}

bool TryLockNumCoresForWrite(NumCoresWriteHolder& holder) {
  const std::scoped_lock lock(coreCountLock.mutex);
  if (coreCountLock.sharedHolders > 0 || coreCountLock.writers > 0) return false;
  ++coreCountLock.writers;
  coreCountLock.writerHolds = true;
  holder = {.taken = true, .lock = &coreCountLock};
  return true;
}

void UnlockNumCoresForWrite(NumCoresLock* record) {
  const std::scoped_lock lock(record->mutex);
  --record->writers;
  record->writerHolds = false;
  record->WakeAll();
}

}  // namespace qz

using namespace qz;

int32_t LockNumCoresForDuration(NumCoresLockGuard* guard) {
  return Guarded([&] {
    NumCoresLockGuard& filled = Required(guard);
    // Before any hold: the settings' first core count is set under the exclusive hold.
    InitSettingsOnce();
    std::unique_lock lock(coreCountLock.mutex);
    if (ownSharedHolds == 0) coreCountLock.WaitUntil(lock, [] { return coreCountLock.writers == 0; });
    ++coreCountLock.sharedHolders;
    ++ownSharedHolds;
    filled = {.held = 1, .lock = &coreCountLock};
  });
}

void UnlockNumCoresForDuration(NumCoresLock* record) {
  if (!record) return;
  const std::scoped_lock lock(record->mutex);
  // A hold that another thread gives back leaves the count of the thread that took it as it is.
  if (ownSharedHolds > 0) --ownSharedHolds;
  if (--record->sharedHolders == 0 && record->writers > 0) record->WakeAll();
}
