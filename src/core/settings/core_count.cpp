/*
 * Keeps the process-wide core count and sets up the settings once. Changes wait for running
 * parallel work, while reads of the count take no lock. Both entry points initialise first, so the
 * default cannot overwrite a chosen count.
 */
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "core/manager/core_count_lock.h"
#include "core/settings/settings.h"
#include "sbk/scope_exit.h"

namespace qz {
namespace {

// Read without a lock; written only under the exclusive hold of the core-count lock.
constinit std::atomic<uint32_t> coreCount{0};

constinit std::mutex settingsInitMutex;
constinit std::atomic<bool> settingsReady{false};

// `SetNumCores` after the settings are filled in.
uint32_t SetCoreCount(uint32_t count) {
  const uint32_t processors = NumberOfProcessors();
  // With 8 processors, 4 gives 4, 0 gives 8, and 9 returns 0 and changes nothing.
  if (count > processors) return 0;

  NumCoresWriteHolder holder;
  // A thread that holds the count shared would wait here for itself.
  LockNumCoresForWrite(holder);
  const ScopeExit release([&] {
    if (holder.taken) UnlockNumCoresForWrite(holder.lock);
  });
  const uint32_t chosen = count == 0 ? processors : count;
  coreCount.store(chosen, std::memory_order_relaxed);
  return chosen;
}

}  // namespace

uint32_t NumberOfProcessors() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<uint32_t>(online) : 1;
}

void InitSettingsOnce() {
  if (settingsReady.load(std::memory_order_acquire)) return;
  const std::scoped_lock lock(settingsInitMutex);
  if (settingsReady.load(std::memory_order_relaxed)) return;
  // Not `SetNumCores`, which would call back here and lock the mutex again.
  SetCoreCount(0);
  DetectInstructionSets();
  InitInstructionSetLevel(kAllInstructionSetsLevel);
  // Set last, so that a thread that skips the lock finds the steps above done.
  settingsReady.store(true, std::memory_order_release);
}

}  // namespace qz

using namespace qz;

uint32_t GetNumCores() {
  InitSettingsOnce();
  return coreCount.load(std::memory_order_relaxed);
}

uint32_t SetNumCores(uint32_t count) {
  InitSettingsOnce();
  return SetCoreCount(count);
}
