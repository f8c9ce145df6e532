// The strings of a module, found by id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzocore/errors.h"

namespace qz {

// Copies string `id` of `module` into `buffer`, cut to `capacity` - 1 characters and terminated, and tells
// whether the module has that string. A missing string leaves `buffer` empty. A capacity of 0 writes
// nothing; a null module has no strings.
bool LoadModuleString(const QzStringTable* module, uint32_t id, char* buffer, size_t capacity) noexcept;

}  // namespace qz
