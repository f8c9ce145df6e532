// The two sides of an export that serves both environments: the calling thread's core decides.
#pragma once

#include "core/guard.h"
#include "core/thread_core.h"

namespace qz {

// The host side of a dual export; a thread in the C environment gets QZ_ERROR_SYSTEM.
template <class Work>
int32_t HostSide(Work&& work) noexcept {
  return InHostEnvironment() ? Guarded(work) : QZ_ERROR_SYSTEM;
}

// The C side of a dual export; a thread in the host environment gets QZ_ERROR_SYSTEM.
template <class Work>
int32_t CSide(Work&& work) noexcept {
  return InHostEnvironment() ? QZ_ERROR_SYSTEM : Guarded(work);
}

}  // namespace qz
