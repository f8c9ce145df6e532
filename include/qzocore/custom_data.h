/// Custom data: named byte strings that travel with an image, through copies, image records and files.
///
/// A key is 1 to 79 bytes of the values 32-126 and 161-255, without a leading, trailing or repeated blank;
/// any other is QZ_ERROR_INVALID_CUSTOM_DATA_KEY. Keys are kept in the order of their bytes.
#pragma once

#include "qzocore/image.h"

QZ_BEGIN_C

/// Stores a copy of `size` bytes under `key`, replacing its value. A size of 0 is QZ_ERROR_SIZE_OUT_OF_RANGE.
QZ_API int32_t WriteCustomData(Image* image, const char* key, const void* data, uint32_t size);

/// Stores a copy of the value, in a block for `DisposeMemory`, and its length. A missing key is
/// QZ_ERROR_KEY_NOT_FOUND; on any failure `*data` is null and `*size` 0.
QZ_API int32_t ReadCustomData(Image* image, const char* key, void** data, uint32_t* size);

/// Removes the key; a missing key is QZ_ERROR_KEY_NOT_FOUND. Without keys the custom data goes at the next
/// write of the pixels.
QZ_API int32_t RemoveCustomData(Image* image, const char* key);

/// Stores the keys, in order, as an array of strings for `DisposeKeys`, and their number. An image without
/// custom data gives an empty array, which `DisposeKeys` frees too.
QZ_API int32_t EnumerateCustomKeys(Image* image, char*** keys, uint32_t* count);

/// Frees `count` strings and the array of `EnumerateCustomKeys`. Always QZ_OK.
QZ_API int32_t DisposeKeys(char** keys, uint32_t count);

QZ_END_C
