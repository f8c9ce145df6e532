// The library's own strings and error table.
#pragma once

#include <cstdint>

#include "qzocore/errors.h"

namespace qz {

inline constexpr uint32_t kUnknownErrorId = 2;
inline constexpr uint32_t kNoErrorId = 50000;
inline constexpr uint32_t kFirstMessageId = 50001;

// The id of the library's message for `code`. Ids follow codes, from QZ_ERROR_SYSTEM at 50001, and wrap
// around: code 0 has no message, and the code just below QZ_ERROR_SYSTEM has "No error.".
constexpr uint32_t MessageId(uint32_t code) {
  return code - static_cast<uint32_t>(QZ_ERROR_SYSTEM) + kFirstMessageId;
}

// Sorted by id. Every string of the library is here.
extern const QzStringTable kLibraryStrings;

// The 39 ranges of the library's own codes, answered by `kLibraryStrings`.
extern const ErrorRangeTable kLibraryErrorTable;

}  // namespace qz
