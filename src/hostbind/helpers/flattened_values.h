// Flattened images kept for sibling modules between their question for the size and their fetch.
#pragma once

namespace qz {

// Forgets the bytes that no caller fetched, when the library unloads.
void ReleaseFlattenedValues() noexcept;

}  // namespace qz
