// The first generation's session tables: read ids 1..31, write ids 33..63 (the record index with bit 5 set).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::avi {

inline constexpr int32_t kSessionRecords = 32;
inline constexpr int32_t kWriteSessionBit = 32;
inline constexpr int32_t kLargestSessionId = 63;
// File names longer than this are refused, as the session records hold them.
inline constexpr size_t kLongestFileName = 511;

// Closes a read session (1..31); throws its status.
void CloseReadSession(int32_t session);
// Closes a write session (33..63) and completes its file; the session is gone even when that fails.
void CloseWriteSession(int32_t session);
// Whether a write session has that id. A session whose file could not be started at its first frame has
// ended by itself.
bool IsWriteSessionOpen(int32_t session);
// Whether the named compressor can be offered. Null is not.
bool FilterUsableCompressors(const char* name);

}  // namespace qz::avi
