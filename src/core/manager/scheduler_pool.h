// The task scheduler's thread pool, which lives from the first parallel work until the library unloads.
#pragma once

namespace qz {

// Waits for the pool's threads to end. Does nothing if `EnsureTBBInitialized` never ran.
void DestroyTBBThreadPool() noexcept;

}  // namespace qz
