#pragma once

#include <mutex>
#include <utility>

#include "core/memory.h"

namespace qz {

// A process-wide container with its lock. Declare it `constinit`: it has no destructor, makes its container
// on first use, and is emptied by `Release` when the library unloads.
template <class Table>
class ProcessTable {
 public:
  // Calls `use(table)` under the lock and returns its result.
  template <class Use>
  auto With(Use&& use) {
    const std::scoped_lock lock(mutex_);
    if (!holder_) holder_ = new Holder;
    return use(holder_->table);
  }

  // The same for look-ups and removals, which must not fail for lack of memory: if the table was never made,
  // the result is that of an empty one, `{}`.
  template <class Use>
  auto IfPresent(Use&& use) {
    using Result = std::invoke_result_t<Use, Table&>;
    const std::scoped_lock lock(mutex_);
    return holder_ ? use(holder_->table) : Result();
  }

  void Release() {
    std::unique_lock lock(mutex_);
    const Holder* holder = std::exchange(holder_, nullptr);
    lock.unlock();
    delete holder;
  }

 private:
  struct Holder : Allocated {
    Table table;
  };

  std::mutex mutex_;
  Holder* holder_ = nullptr;
};

}  // namespace qz
