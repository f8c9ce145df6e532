// Arrays of strings: a 1-D array of 8-byte elements, each the slot of one byte string in the array's own
// form. In the internal form an element holds a record of bytes; in the host form, a host string handle,
// whose elements lie 8 bytes into the block. A null element is an empty string.
//
// Every string that a resize drops is released, every string it adds is a valid empty one, and a failure
// leaves the array empty with all its strings released. Failures are thrown.
#pragma once

#include <string_view>

#include "core/array.h"

namespace qz {

// Sets the number of elements and returns how many leading strings are still valid: the smaller of the old
// and new counts. Dropped strings are released; added elements are null.
uint64_t SetHostStringArrayCount(Array1D_struct& array, uint64_t count);

// Gives the array `count` strings: the old ones that fit, then empty ones.
void ResizeHostStringArray(Array1D_struct& array, uint64_t count);

// Sets string `index` to `text`.
void SetHostStringArrayElement(Array1D_struct& array, uint64_t index, std::string_view text);

// The bytes of string `index`, which stay valid until the string changes.
std::string_view HostStringArrayElement(const Array1D_struct& array, uint64_t index);

// Releases every string and then the array record itself, and leaves the slot null.
void DisposeHostStringArray(Array1D_struct*& array) noexcept;

}  // namespace qz
