// Synchronisation objects that threads share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qz::sbk {

// A lock that its holder may take again. `lock` and `unlock` let scope holders such as std::scoped_lock
// hold it.
class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};

// A flag that threads wait for. An automatic event lets one waiter through and resets itself; a manual one
// stays set until `Reset`.
class Event {
 public:
  static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFF;

  Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

  // True if the event was set within `milliseconds`, false if the time ran out.
  bool Wait(uint32_t milliseconds);
  void Set();
  void Reset();

 private:
  const bool manualReset_;
  bool set_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Sequentially consistent throughout.
class AtomicInt32 {
 public:
  // A sequentially consistent store, which orders it with everything before.
  explicit AtomicInt32(int32_t value = 0) { value_.store(value, std::memory_order_seq_cst); }

  int32_t Increment() { return ++value_; }
  int32_t Decrement() { return --value_; }
  // Returns the value before.
  int32_t Exchange(int32_t value) { return value_.exchange(value); }
  int32_t Value() const { return value_.load(); }

 private:
  std::atomic<int32_t> value_;
};

// The system's number of a thread; 0 names none.
class ThreadId {
 public:
  ThreadId() = default;
  static ThreadId Current();

  uint32_t value() const { return value_; }
  bool operator==(const ThreadId&) const = default;

 private:
  explicit ThreadId(uint32_t value) : value_(value) {}
  uint32_t value_ = 0;
};

}  // namespace qz::sbk
