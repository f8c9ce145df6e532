#include "core/locks/object_lock_record.h"

#include <algorithm>

namespace qz {

bool ObjectLockRecord::Acquire(Hold hold, Wait wait) {
  std::unique_lock lock(mutex_);
  if (!Join(lock, wait)) return false;
  return hold == Hold::kShared || writer_ == std::this_thread::get_id() || Upgrade(lock, wait);
}

void ObjectLockRecord::Release() {
  const std::scoped_lock lock(mutex_);
  DropHold();
}

bool ObjectLockRecord::IsHeldByThisThread() {
  const std::scoped_lock lock(mutex_);
  return ThisHolder() != nullptr;
}

// A thread that waits to upgrade still holds the object shared: it gives up the upgrade, and the destruction
// waits until it has let go. Another thread may hold the object exclusively meanwhile; it finishes first, so
// that the upgrader does not go back to reading while that thread writes.
void ObjectLockRecord::Retire() {
  std::unique_lock lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  changed_.wait(lock, [&] { return writer_ == std::thread::id() || writer_ == self; });
  alive_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] {
    return std::ranges::all_of(holders_, [&](const Holder& holder) { return holder.thread == self; });
  });
  holders_.clear();
  readers_ = 0;
  writers_ = 0;
  writer_ = {};
}

ObjectLockRecord::Holder* ObjectLockRecord::ThisHolder() {
  const auto holder = std::ranges::find(holders_, std::this_thread::get_id(), &Holder::thread);
  return holder == holders_.end() ? nullptr : &*holder;
}

// Adds one hold. Only a thread's first hold ever waits.
bool ObjectLockRecord::Join(std::unique_lock<std::mutex>& lock, Wait wait) {
  if (!alive_) return false;
  if (Holder* holder = ThisHolder()) {
    ++holder->holds;
    return true;
  }
  if (wait == Wait::kYes) changed_.wait(lock, [&] { return !alive_ || writers_ == 0; });
  if (!alive_ || writers_ > 0) return false;
  holders_.push_back({std::this_thread::get_id(), 1});
  ++readers_;
  return true;
}

// Makes the hold that `Join` just added exclusive, or drops it.
bool ObjectLockRecord::Upgrade(std::unique_lock<std::mutex>& lock, Wait wait) {
  if (wait == Wait::kNo && (writers_ > 0 || readers_ > 1)) {
    DropHold();
    return false;
  }
  AwaitSoleAccess(lock);
  if (!alive_) {
    // The hold from before the upgrade stays, shared; only the one that `Join` added goes.
    ++readers_;
    --writers_;
    DropHold();
    return false;
  }
  writer_ = std::this_thread::get_id();
  writerBase_ = ThisHolder()->holds;
  return true;
}

void ObjectLockRecord::AwaitSoleAccess(std::unique_lock<std::mutex>& lock) {
  --readers_;
  ++writers_;
  changed_.wait(lock, [&] { return !alive_ || (readers_ == 0 && writer_ == std::thread::id()); });
}

void ObjectLockRecord::DropHold() {
  Holder* holder = ThisHolder();
  if (!holder) return;
  --holder->holds;
  if (writer_ == holder->thread && holder->holds < writerBase_) {
    writer_ = {};
    --writers_;
    ++readers_;
  }
  if (holder->holds == 0) {
    --readers_;
    *holder = holders_.back();
    holders_.pop_back();
  }
  changed_.notify_all();
}

}  // namespace qz
