#include "core/manager/scheduler_pool.h"

#include <dlfcn.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#include "core/guard.h"
#include "core/manager/core_count_lock.h"
#include "core/memory.h"
#include "qzocore/settings.h"
#include "sbk/scope_exit.h"

namespace qz {
namespace {

struct SchedulerPool : Allocated {
  tbb::task_scheduler_handle handle{tbb::attach{}};
  // Kept between calls: a new arena for every loop costs far more than the loop's own set-up.
  tbb::task_arena* arena = nullptr;
  int arenaThreads = 0;

  ~SchedulerPool() { delete arena; }
};

constinit std::mutex poolMutex;
constinit SchedulerPool* pool = nullptr;
// Set at exit, once the pool has ended or been left to the end of the process: from then on the scheduler
// library may not be used.
constinit bool processEnding = false;

// oneTBB cannot be unmapped while its threads may still run: a parallel loop followed by dlclose would crash.
// The pool's own library is therefore kept for the rest of the process.
void KeepSchedulerLibraryMapped() {
  Dl_info scheduler{};
  if (dladdr(reinterpret_cast<void*>(&tbb::detail::r1::finalize), &scheduler) && scheduler.dli_fname) {
    dlopen(scheduler.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace

tbb::task_arena& SchedulerArena(uint32_t cores) {
  const std::scoped_lock lock(poolMutex);
  if (!pool || processEnding) throw QZ_ERROR_OUT_OF_MEMORY;  // `EnsureTBBInitialized` could not make it
  // More threads than the scheduler may run makes it warn on standard error under a narrowed affinity.
  const int threads = std::max(
      1, std::min(static_cast<int>(std::min<uint32_t>(cores, 1U << 16)), tbb::info::default_concurrency()));
  if (!pool->arena || pool->arenaThreads != threads) {
    delete std::exchange(pool->arena, nullptr);
    pool->arena = new tbb::task_arena(threads);
    pool->arenaThreads = threads;
  }
  return *pool->arena;
}

void DestroyTBBThreadPool() noexcept {
  std::unique_lock lock(poolMutex);
  if (!pool || processEnding) return;
  // A loop still running uses the arena; the pool is then left to the end of the process.
  NumCoresWriteHolder holder;
  if (!TryLockNumCoresForWrite(holder)) return;
  const ScopeExit release([&] { UnlockNumCoresForWrite(holder.lock); });
  SchedulerPool* ending = std::exchange(pool, nullptr);
  lock.unlock();
  // The scheduler keeps its workers while an arena exists, and then answers false.
  delete std::exchange(ending->arena, nullptr);
  // Answers false while a thread that used the scheduler is still alive; the pool then ends with the process.
  (void)tbb::finalize(ending->handle, std::nothrow);
  delete ending;
}

// At exit the scheduler library's own static objects end before the library's unload runs, and ending the
// pool after them aborts the process. A handler registered once the scheduler library is set up runs before
// they end; on dlclose it runs with the unload.
void DestroyTBBThreadPoolAtExit() {
  const auto atExit = [] {
    DestroyTBBThreadPool();
    const std::scoped_lock lock(poolMutex);
    processEnding = true;
  };
  if (std::atexit(atExit) != 0) throw QZ_ERROR_INITIALIZATION;
}

}  // namespace qz

using namespace qz;

void EnsureTBBInitialized() {
  Guarded([] {
    const std::scoped_lock lock(poolMutex);
    if (pool || processEnding) return;
    KeepSchedulerLibraryMapped();
    pool = new SchedulerPool;
  });
}
