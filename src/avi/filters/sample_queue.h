// The bounded blocking queue between a caller's thread and a streaming thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qz::avi {

class SampleQueue {
 public:
  explicit SampleQueue(int32_t capacity) : ring_(static_cast<size_t>(capacity)) {}

  // Waits without limit for a free place.
  void Put(void* entry);
  // Waits without limit for an entry; null at once while the queue is aborted.
  void* Take();
  // Takes an entry if one is there.
  bool TryTake(void*& entry);
  // Wakes every Take, which gives null until Resume.
  void Abort();
  void Resume();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<void*> ring_;
  uint64_t putCounter_ = 0;
  uint64_t takeCounter_ = 0;
  bool aborted_ = false;
};

}  // namespace qz::avi
