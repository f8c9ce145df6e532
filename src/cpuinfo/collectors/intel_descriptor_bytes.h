// The descriptor bytes of CPUID function 2: what cache or translation buffer each one stands for.
#pragma once

#include <cstdint>
#include <optional>

#include "cpuinfo/cache_descriptor.h"

namespace qz::cpu {

inline constexpr uint8_t kNoHigherCacheByte = 0x40;
inline constexpr uint8_t kUseFunction4Byte = 0xFF;

// The descriptor of `byte`, or nothing for a byte that names none. Byte 0x49 is a level-3 cache when
// `level3Variant` holds, else a level-2 one.
std::optional<CPUCacheDescriptor> DescriptorOfByte(uint8_t byte, bool level3Variant);

}  // namespace qz::cpu
