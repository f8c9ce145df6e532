// Moving the calling thread onto one processor for a while, and back.
#pragma once

#include <cstdint>

#include "cpuinfo/system/machine.h"

namespace qz::cpu {

class CpuInfoContext;

enum PinningError : uint32_t {
  kPinningOk = 0,
  kNoSuchProcessor = 1,
  kProcessorNotAllowed = 2,  // outside the process's mask, or refused as an invalid set
  kPinningFailed = 4,
};

inline constexpr int32_t kPriorityUnchanged = 0x7FFFFFFF;
inline constexpr int32_t kTimeCriticalPriority = 15;

// The state of one pinned section.
struct ThreadPinning {
  uint64_t targetMask = 0;
  uint8_t processorNumber = 0;
  // The thread's affinity was changed, and `previousAffinity` is what it was.
  bool pinned = false;
  ProcessorSet previousAffinity;
  int32_t previousPriority = kPriorityUnchanged;
  uint32_t error = kPinningOk;

  bool Succeeded() const { return error == kPinningOk; }
};

// The one-bit mask of the `index`-th active processor, with its bit number; 0 and error 1 when there is no
// such processor among processors 0 to 63.
uint64_t ProcessorMaskForIndex(CpuInfoContext& context, uint32_t index, uint8_t& bitNumber, uint32_t& error);

// Sets the calling thread's priority and returns the one it had. When that cannot be read, returns
// kPriorityUnchanged and changes nothing.
int32_t SetThreadPriorityChecked(CpuInfoContext& context, int32_t priority);

// Pins the calling thread to the `processor`-th processor; kDefaultProcessor pins nothing.
void PutThreadOnCPU(CpuInfoContext& context, ThreadPinning& pinning, uint32_t processor, bool raisePriority);
// Gives the thread back its affinity and priority.
void RestoreThreadAffinity(CpuInfoContext& context, ThreadPinning& pinning);

// A pinned section that ends with its scope.
class PinnedSection {
 public:
  PinnedSection(CpuInfoContext& context, uint32_t processor, bool raisePriority = false) : context_(context) {
    PutThreadOnCPU(context, pinning_, processor, raisePriority);
  }
  PinnedSection(const PinnedSection&) = delete;
  PinnedSection& operator=(const PinnedSection&) = delete;
  ~PinnedSection() { RestoreThreadAffinity(context_, pinning_); }

  const ThreadPinning& pinning() const { return pinning_; }

 private:
  CpuInfoContext& context_;
  ThreadPinning pinning_;
};

}  // namespace qz::cpu
