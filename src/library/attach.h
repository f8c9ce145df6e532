// What the library does when it is loaded into a process and when it leaves it.
#pragma once

#include <cstdint>
#include <span>

#include "library/load_steps.h"

namespace qz {

enum LoadReason : uint32_t {
  kProcessDetach = 0,
  kProcessAttach = 1,
  kThreadAttach = 2,
  kThreadDetach = 3,
};

// Attach: 1 if the library is ready, else 0; a failed attach has been undone, and every guarded export then
// answers QZ_ERROR_NOT_INITIALIZED. Detach: undoes the attach and answers 1. Threads need no work.
int32_t DllMain(void* module, uint32_t reason, void* reserved);

int32_t ProcessAttach();
void ProcessDetach() noexcept;

// The steps that `ProcessAttach` runs, in order.
std::span<const LoadStep> LibraryLoadSteps();

}  // namespace qz
