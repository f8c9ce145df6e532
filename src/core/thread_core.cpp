/*
 * Keeps one core number per thread, so a change on one thread does not show on another; a new
 * thread starts with the host core.
 */
#include "core/thread_core.h"

#include "core/guard.h"

namespace {

constinit thread_local uint32_t threadCore = qz::kHostThreadCore;

}  // namespace

uint32_t qz::ThreadCore() { return threadCore; }

int32_t SetThreadCore(uint32_t core) {
  threadCore = core;
  return QZ_OK;
}

int32_t GetThreadCore(uint32_t* core) {
  return qz::Guarded([&] { qz::Required(core) = threadCore; });
}
