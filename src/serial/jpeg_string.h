// Decoding a JPEG stream held in memory into an image, for the exports of either environment.
#pragma once

#include <cstdint>

#include "qzocore/image.h"

namespace qz {

// Reshapes `image`, which the caller holds exclusively, to the stream's size and pixel type (U8 for grey,
// RGB32 for colour), keeping its border, and decodes into it. Throws QZ_ERROR_UNABLE_TO_READ_DATA for empty
// input, another colour space or a damaged stream; after a failed reshape the image is as it was.
void DecodeJpegStringIntoImage(Image& image, const uint8_t* data, uint32_t size);

}  // namespace qz
