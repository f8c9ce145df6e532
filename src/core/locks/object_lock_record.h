#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/memory.h"

namespace qz {

enum class Hold { kShared, kExclusive };
enum class Wait { kNo, kYes };

// The lock of one registered object: shared or exclusive, recursive, and upgradable. A waiting writer keeps
// new holders out. A thread that upgrades stops counting as a reader while it waits, so two upgrades cannot
// wait for each other.
class ObjectLockRecord {
 public:
  // False if the lock is busy and the caller does not wait, or if the object is destroyed.
  [[nodiscard]] bool Acquire(Hold hold, Wait wait);

  // Ends the calling thread's newest hold, if it has one.
  void Release();

  bool IsHeldByThisThread();

  // Waits until no other thread holds the object exclusively, then makes every acquisition fail, waiting
  // ones and waiting upgrades at once, waits until no other thread holds the object in any mode, and ends the
  // caller's own holds.
  void Retire();

 private:
  struct Holder {
    std::thread::id thread;
    int holds;
  };

  Holder* ThisHolder();
  bool Join(std::unique_lock<std::mutex>& lock, Wait wait);
  bool Upgrade(std::unique_lock<std::mutex>& lock, Wait wait);
  void AwaitSoleAccess(std::unique_lock<std::mutex>& lock);
  void DropHold();

  std::mutex mutex_;
  std::condition_variable changed_;
  Vector<Holder> holders_;
  int readers_ = 0;  // holders that neither write nor wait to
  int writers_ = 0;  // threads that write or wait to
  std::thread::id writer_;
  int writerBase_ = 0;  // the writer's holds at its grant; with fewer it is a reader again
  bool alive_ = true;
};

}  // namespace qz
