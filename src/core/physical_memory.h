// The image-memory module libqzquormem.so, which is loaded on first use.
#pragma once

#include <cstdint>

namespace qz {

// Throws QZ_ERROR_DLL_NOT_FOUND if the module is missing and QZ_ERROR_MEMORY if it refuses. With `below4GiB`
// the block has a 32-bit address.
void* AllocatePhysicalMemory(uint32_t size, bool below4GiB);

// A block of a module that cannot be found is left alone.
void FreePhysicalMemory(void* block) noexcept;

// Lets go of the module when the library unloads.
void CloseImageMemoryModule() noexcept;

}  // namespace qz
