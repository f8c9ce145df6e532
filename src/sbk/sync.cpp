/*
 * Lets threads wait for an event's flag, which Wait, Set and Reset touch only under mutex_, and
 * asks the system for the calling thread's number.
 */
#include "sbk/sync.h"

#include <unistd.h>

#include <chrono>

namespace qz::sbk {

bool Event::Wait(uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  const auto isSet = [this] { return set_; };
  if (milliseconds == kNoTimeLimit) {
    changed_.wait(lock, isSet);
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet)) {
    return false;
  }
  // Cleared before the lock is released, so no second waiter passes on the same Set.
  if (!manualReset_) set_ = false;
  return true;
}

void Event::Set() {
  const std::scoped_lock lock(mutex_);
  set_ = true;
  if (manualReset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Reset() {
  const std::scoped_lock lock(mutex_);
  set_ = false;
}

ThreadId ThreadId::Current() { return ThreadId(static_cast<uint32_t>(gettid())); }

}  // namespace qz::sbk
