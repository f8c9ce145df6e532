#include "core/manager/scheduler_pool.h"

#include <dlfcn.h>
#include <tbb/global_control.h>

#include <mutex>
#include <new>

#include "core/guard.h"
#include "core/memory.h"
#include "qzocore/settings.h"

namespace qz {
namespace {

struct SchedulerPool : Allocated {
  tbb::task_scheduler_handle handle{tbb::attach{}};
};

constinit std::mutex poolMutex;
constinit SchedulerPool* pool = nullptr;

// oneTBB cannot be unmapped while its threads may still run: a parallel loop followed by dlclose would crash.
// The pool's own library is therefore kept for the rest of the process.
void KeepSchedulerLibraryMapped() {
  Dl_info scheduler{};
  if (dladdr(reinterpret_cast<void*>(&tbb::detail::r1::finalize), &scheduler) && scheduler.dli_fname) {
    dlopen(scheduler.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace

void DestroyTBBThreadPool() noexcept {
  std::unique_lock lock(poolMutex);
  SchedulerPool* ending = std::exchange(pool, nullptr);
  lock.unlock();
  if (!ending) return;
  // Answers false while a thread that used the scheduler is still alive; the pool then ends with the process.
  (void)tbb::finalize(ending->handle, std::nothrow);
  delete ending;
}

}  // namespace qz

using namespace qz;

void EnsureTBBInitialized() {
  Guarded([] {
    const std::scoped_lock lock(poolMutex);
    if (pool) return;
    KeepSchedulerLibraryMapped();
    pool = new SchedulerPool;
  });
}
