// The process-wide settings, as the rest of the library sees them.
#pragma once

#include <cstdint>
#include <optional>

#include "qzocore/settings.h"

namespace qz {

// Fills in the core count and the instruction sets, once per process. Threads that come while it runs wait
// for it. Every entry point that needs the settings calls it first.
void InitSettingsOnce();

// Sets the instruction sets from the processor and allows them all.
void DetectInstructionSets();

// The level that allows every instruction set.
inline constexpr int32_t kAllInstructionSetsLevel = 0x7FFFFFFF;

// The instruction sets that are allowed, whether or not the processor has them.
uint32_t InstructionSetMask();

// The cap of the instruction-set level that the file at `path` holds, if it holds one integer.
std::optional<int32_t> ReadInstructionSetCap(const char* path);

// `InitInstructionSetFlag` without filling in the settings first, with the cap file at `capPath` or the
// machine-wide one.
uint32_t InitInstructionSetLevel(int32_t level, const char* capPath);
uint32_t InitInstructionSetLevel(int32_t level);

// The online processors of the machine, whatever the affinity of the process.
uint32_t NumberOfProcessors();

// The system's platform id, which the library reads when it loads; 0 until then.
void SetPlatformId(uint32_t id);

}  // namespace qz
