// Pixel-type changes of the images that movie sessions read frames into and write frames from.
#pragma once

#include <cstdint>
#include <memory>

#include "qzocore/arrays.h"
#include "qzocore/image.h"

namespace qz::avi {

using ImageHolder = std::unique_ptr<Image, int32_t (*)(Image*)>;

// A new image of `type`, 0 x 0; throws.
ImageHolder NewScratchImage(ImageType type);

// Converts `source` into `type` in `destination`, which takes the source's size and border; both are
// locked for it. 16-bit grey reaches U8 by `table` where one is given and `shift` is 0, else by a right
// shift of `shift` bits (0 with a bit depth: by the depth). Other pairs go through the table where it
// applies (U8 to 16-bit, float or colour; 16-bit to float or colour), else through `Convert`. A
// `destination` that is the source converts in place. Throws; types above U16 are
// QZ_ERROR_INVALID_IMAGE_TYPE.
void ConvertFrameImageType(Image& destination, const Image& source, uint32_t type,
                           const Array1D_struct* table, int32_t shift);

// As above, in place: the image's pixels are replaced by converted ones.
void ConvertFrameImageType(Image& image, uint32_t type, const Array1D_struct* table, int32_t shift);

// Reduces an I16 or U16 image to U8 by a right shift of 0 to 8 bits (other shifts are limited to that),
// negative values giving 0. Other types are QZ_ERROR_INVALID_IMAGE_TYPE.
void Shift16To8Image(const Image& source, Image& destination, int32_t shift);

}  // namespace qz::avi
