// The image-memory module, which is loaded on first use.
#pragma once

#include <cstdint>

namespace qz {

// Throws if the module is missing or refuses. With `below4GiB` the block has a 32-bit address.
void* AllocatePhysicalMemory(uint32_t size, bool below4GiB);

void FreePhysicalMemory(void* block) noexcept;

}  // namespace qz
