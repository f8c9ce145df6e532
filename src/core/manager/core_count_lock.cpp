#include "core/manager/core_count_lock.h"

#include <pthread.h>

#include <cstdint>
#include <mutex>

#include "core/guard.h"

// Shared holds never wait for a writer that is only waiting, so a thread that holds one may take another.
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

}  // namespace

void LockNumCoresForWrite(NumCoresWriteHolder& holder) {
  std::unique_lock lock(coreCountLock.mutex);
  ++coreCountLock.writers;
  coreCountLock.WaitUntil(lock,
                          [] { return coreCountLock.sharedHolders == 0 && !coreCountLock.writerHolds; });
  coreCountLock.writerHolds = true;
  holder = {.taken = true, .lock = &coreCountLock};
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
    std::unique_lock lock(coreCountLock.mutex);
    coreCountLock.WaitUntil(lock, [] { return !coreCountLock.writerHolds; });
    ++coreCountLock.sharedHolders;
    filled = {.held = 1, .lock = &coreCountLock};
  });
}

void UnlockNumCoresForDuration(NumCoresLock* record) {
  if (!record) return;
  const std::scoped_lock lock(record->mutex);
  if (--record->sharedHolders == 0 && record->writers > 0) record->WakeAll();
}
