/*
 * Turns the processor lists of Machine into counts and 64-bit masks, with fallbacks that keep a
 * failed query from giving a count of 0.
 */
#include "cpuinfo/system/machine_info.h"

#include <bit>

#include "cpuinfo/context.h"

namespace qz::cpu {

uint64_t MaskOf(const ProcessorSet& processors) {
  uint64_t mask = 0;
  for (uint32_t p : processors) {
    // Shifting by 64 or more is undefined, so higher processors are left out: {0, 2, 70} gives 5.
    if (p < 64) mask |= uint64_t{1} << p;
  }
  return mask;
}

uint32_t GetAffinityProcessorCount(CpuInfoContext& context, uint64_t* mask) {
  int error = 0;
  const auto processors = context.machine().ProcessAffinity(error);
  uint64_t bits = 1;
  if (processors) {
    bits = MaskOf(*processors);
  } else {
    context.Log(
        LogLevel::kError,
        FormatText(1024,
                   "Failed to retrieve processor affinity mask for this process. OS err code %d [0x%08x]",
                   error, static_cast<unsigned>(error))
            .c_str());
  }
  if (mask) *mask = bits;
  // Counts mask bits, so processors from 64 up are not included, unlike in
  // GetSystemProcessorCount.
  return static_cast<uint32_t>(std::popcount(bits));
}

uint32_t GetSystemProcessorCount(CpuInfoContext& context, uint64_t* mask) {
  const ProcessorSet online = context.machine().OnlineProcessors();
  const uint32_t count = online.empty() ? 1 : static_cast<uint32_t>(online.size());
  if (mask) {
    *mask = MaskOf(online);
    // Online {64, 65} gives an empty mask and count 2, hence mask 3. A count of 64 or more must
    // avoid the undefined shift.
    if (*mask == 0) *mask = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  }
  return count;
}

}  // namespace qz::cpu
