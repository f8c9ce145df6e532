// The task scheduler's thread pool, which lives from the first parallel work until the library unloads.
#pragma once

#include <tbb/task_arena.h>

#include <cstdint>

namespace qz {

// The kept arena for `cores` threads (at most the scheduler's own concurrency), made or rebuilt when the
// count differs from the last call's. Call it only under a shared hold of the core count, after
// `EnsureTBBInitialized`: the arena then stays as it is until the hold ends.
tbb::task_arena& SchedulerArena(uint32_t cores);

// Deletes the arena and waits for the pool's threads to end. Does nothing if `EnsureTBBInitialized` never
// ran, nor while a loop holds the core count shared: that pool is left to the end of the process.
void DestroyTBBThreadPool() noexcept;

// Has `DestroyTBBThreadPool` run at exit, before the scheduler library's static objects end.
void DestroyTBBThreadPoolAtExit();

}  // namespace qz
