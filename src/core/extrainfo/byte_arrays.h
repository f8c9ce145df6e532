// Byte strings in array records, as the exchange functions of records load and save them.
#pragma once

#include <cstdio>

#include "core/extrainfo/property_exchange.h"
#include "qzocore/arrays.h"

namespace qz {

// Resizes to `n` bytes; more than 0xFFFFFFFE is QZ_ERROR_CONTAINER_LIMIT_UINT32.
void ResizeByteArray1D(Array1D_struct& array, uint64_t n);

// Replaces the record in `slot` by a new, empty one.
void ResetByteArray1D(Array1D_struct*& slot);

// Resizes to `n` bytes if the size differs, and returns the bytes kept.
uint64_t SetByteArray1DSize(Array1D_struct& array, uint64_t n);

// The same, and the bytes beyond those kept are 0.
uint64_t SetByteArray1DSizeZeroed(Array1D_struct& array, uint64_t n);

// Sets the record's bytes to a copy of `n` bytes. On failure the record is replaced by an empty one.
void AssignByteArray1D(Array1D_struct*& slot, const void* bytes, uint64_t n);
void CopyByteArray1D(Array1D_struct*& destination, const Array1D_struct& source);

// The stored form: a u32 length, then the bytes. A stored length beyond the data is QZ_ERROR_DATA_CORRUPTED.
void ExchangeByteArray1DLength(Array1D_struct& array, Oculon::PropertyExchange& exchange);
void ExchangeByteArray1D(Array1D_struct& array, Oculon::PropertyExchange& exchange);

// Reverses the 4 bytes at `word`.
void ReverseBytes32(void* word);

// `fopen`, or null for a null name.
FILE* OpenFileIfNamed(const char* name, const char* mode);

// Throws QZ_ERROR_DATA_CORRUPTED unless a load can still read `count` elements of `elementSize` bytes.
void RequireStoredBytes(const Oculon::PropertyExchange& exchange, uint64_t count, uint64_t elementSize = 1);

}  // namespace qz
