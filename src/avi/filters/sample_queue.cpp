/*
 * Passes pointers between threads through a ring under one mutex. Both counters only grow: their
 * difference is the number of waiting entries, and a counter modulo the ring size is its slot.
 * With 4 places, 5 puts and 3 takes, 2 entries wait.
 */
#include "avi/filters/sample_queue.h"

namespace qz::avi {

void SampleQueue::Put(void* entry) {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [this] { return putCounter_ - takeCounter_ < ring_.size(); });
  ring_[putCounter_++ % ring_.size()] = entry;
  changed_.notify_all();
}

void* SampleQueue::Take() {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [this] { return aborted_ || putCounter_ != takeCounter_; });
  // Tested before the ring, so queued entries outlast an abort.
  if (aborted_) return nullptr;
  void* entry = ring_[takeCounter_++ % ring_.size()];
  changed_.notify_all();
  return entry;
}

bool SampleQueue::TryTake(void*& entry) {
  const std::scoped_lock lock(lock_);
  if (putCounter_ == takeCounter_) return false;
  entry = ring_[takeCounter_++ % ring_.size()];
  changed_.notify_all();
  return true;
}

void SampleQueue::Abort() {
  const std::scoped_lock lock(lock_);
  aborted_ = true;
  changed_.notify_all();
}

void SampleQueue::Resume() {
  const std::scoped_lock lock(lock_);
  aborted_ = false;
}

}  // namespace qz::avi
