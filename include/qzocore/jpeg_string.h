/// JPEG streams in memory, such as the frames of motion-JPEG cameras, decoded without a file.
///
/// A grey stream gives one byte per pixel (U8); a colour stream four, blue, green, red and 255 (RGB32). Other
/// colour spaces (CMYK, YCCK), empty input and every error of the decoder are QZ_ERROR_UNABLE_TO_READ_DATA.
/// A stream without Huffman tables, as motion-JPEG frames are, is decoded with the standard ones.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

/// Decodes into the caller's buffer, row r at `pixels + r * lineBytes`. A row wider than `lineBytes` is
/// QZ_ERROR_BUFFER_TOO_SMALL, before anything is written. The buffer must hold as many rows as the stream
/// has: that cannot be checked here.
QZ_API int32_t Priv_C_ReadJPEGString(const uint8_t* data, uint32_t size, uint8_t* pixels, uint32_t lineBytes);

/// Decodes into `image`, which is reshaped to the stream's size and pixel type and keeps its border; it is
/// held exclusively meanwhile. Puts the calling thread into the C environment. Returns 1 on success, else 0.
/// After an error the image keeps what was decoded.
QZ_API int32_t Priv_ReadJPEGString_C(Image* image, const uint8_t* data, uint32_t size);

QZ_END_C
