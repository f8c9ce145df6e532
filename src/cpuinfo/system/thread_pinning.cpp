/*
 * Moves the calling thread to one processor and later undoes it, with ThreadPinning carrying the
 * old affinity and priority between the two steps. PutThreadOnCPU and RestoreThreadAffinity must
 * run on the same thread, since each acts on its caller.
 */
#include "cpuinfo/system/thread_pinning.h"

#include <cerrno>

#include "cpuinfo/context.h"
#include "cpuinfo/cpu_info.h"
#include "cpuinfo/system/machine_info.h"

namespace qz::cpu {

uint64_t ProcessorMaskForIndex(CpuInfoContext& context, uint32_t index, uint8_t& bitNumber, uint32_t& error) {
  uint64_t active = 0;
  const uint32_t count = GetSystemProcessorCount(context, &active);
  if (index < count) {
    uint32_t seen = 0;
    for (uint8_t bit = 0; bit < 64; ++bit) {
      if ((active >> bit & 1) == 0) continue;
      // `index` counts active processors, not bit positions: with processors 0, 2 and 3 active,
      // index 1 gives bit 2 and mask 4.
      if (seen++ == index) {
        bitNumber = bit;
        return uint64_t{1} << bit;
      }
    }
  }
  // Also reached when `index` is below `count` but its processor is numbered 64 or higher, as the
  // mask cannot show it.
  error = kNoSuchProcessor;
  return 0;
}

int32_t SetThreadPriorityChecked(CpuInfoContext& context, int32_t priority) {
  const auto previous = context.machine().GetThreadPriority();
  if (!previous) return kPriorityUnchanged;
  if (!context.machine().SetThreadPriority(priority)) {
    context.Log(LogLevel::kNotice, "Failed to change thread priority.");
  }
  // The old priority is returned even if the change failed; restoring it later is then harmless.
  return *previous;
}

void PutThreadOnCPU(CpuInfoContext& context, ThreadPinning& pinning, uint32_t processor, bool raisePriority) {
  pinning = ThreadPinning{};
  if (processor != kDefaultProcessor) {
    pinning.targetMask = ProcessorMaskForIndex(context, processor, pinning.processorNumber, pinning.error);
    if (pinning.error == kPinningOk) {
      uint64_t allowed = 0;
      GetAffinityProcessorCount(context, &allowed);
      const Machine& machine = context.machine();
      if ((allowed & pinning.targetMask) == 0) {
        pinning.error = kProcessorNotAllowed;
      } else if (machine.GetThreadAffinity(pinning.previousAffinity) != 0) {
        pinning.error = kPinningFailed;
      } else if (const int failure = machine.SetThreadAffinity({pinning.processorNumber}); failure != 0) {
        pinning.error = failure == EINVAL ? kProcessorNotAllowed : kPinningFailed;
      } else {
        pinning.pinned = true;
        machine.Yield();
      }
    }
  }
  // kDefaultProcessor leaves the error at kPinningOk, so the priority can be raised without
  // pinning.
  if (raisePriority && pinning.Succeeded()) {
    pinning.previousPriority = SetThreadPriorityChecked(context, kTimeCriticalPriority);
  }
}

void RestoreThreadAffinity(CpuInfoContext& context, ThreadPinning& pinning) {
  if (pinning.previousPriority != kPriorityUnchanged) {
    SetThreadPriorityChecked(context, pinning.previousPriority);
    // Resetting this and `pinned` makes a second restore do nothing.
    pinning.previousPriority = kPriorityUnchanged;
  }
  if (pinning.pinned) {
    context.machine().SetThreadAffinity(pinning.previousAffinity);
    context.machine().Yield();
    pinning.pinned = false;
  }
}

}  // namespace qz::cpu
