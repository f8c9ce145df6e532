// Conversions between the ANSI code page, UTF-16 and UTF-8, and comparison of names.
//
// The ANSI code page is Windows-1252, whatever the locale of the process. File paths are bytes and never
// pass through these conversions.
#pragma once

#include <cstdint>
#include <string_view>

#include "sbk/co_task_string.h"

namespace qz::sbk {

// Every unit is encoded on its own, so each half of a surrogate pair becomes three bytes. Throws OutOfRange
// if the result would not fit 32 bits.
CoTaskString WideToUtf8(const CoTaskWideString& wide);

// Throws OutOfRange for a text longer than 0x7FFFFFFF bytes.
CoTaskWideString AnsiToWide(const CoTaskString& narrow);

// Encodes `wide` into [out, outEnd) and returns where it stopped. Throws InvalidArgument for a range that is
// null or reversed, and BufferOverflow if it is too short.
char* EncodeUtf8(std::u16string_view wide, char* out, char* outEnd);

// The code page that `name` selects: 0 (the ANSI code page) for the empty name or null, 20127 for
// "US-ASCII", 932 for "cp932". Any other name throws InvalidLocale.
uint32_t GetCodePageID(const char* name);

// -1, 0 or 1 as `a` sorts before, with or after `b`. ASCII letters compare without case and other bytes by
// value, so names in UTF-8 stay apart. Null counts as empty.
int CompareStringNoCase(const char* a, const char* b);

}  // namespace qz::sbk
