/// Device-independent bitmaps in memory: a 40-byte (or 12- or 108-byte) bitmap info header, its colour
/// table or colour masks, and rows of pixels, bottom-up unless the height is negative. There is no file
/// header and no handle: a bitmap is plain bytes.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/image.h"

QZ_BEGIN_C

/// Reads the bitmap whose info header is at `header` and whose rows begin at `pixels` into `image`, which is
/// resized to it. The caller vouches for the block: it is read as its header describes it, without a length.
/// `palette`, if given, receives the colour table as 3-byte entries red, green, blue. When
/// `dropExtraInfo` is not 0 the image's extra information is removed, as by a file read.
QZ_API int32_t DIBToImage(const void* header, const void* pixels, Image* image, Array1D_struct* palette,
                          int32_t dropExtraInfo);

/// Writes a U8 image as an 8-bit bitmap with a 256-entry colour table (the caller's `palette`, then a grey
/// ramp), or an RGB32 image as a 24-bit bitmap; others are QZ_ERROR_INVALID_IMAGE_TYPE. Rows are bottom-up
/// and padded with zeros to 4 bytes.
///
/// With `*block` null a block is made: with `malloc` when `globalBlock` is not 0 (the caller frees it with
/// `free`), else from `AllocateMemory` (freed with `DisposeMemory`); it is stored in `*block`, and the
/// address of its pixels in `*pixels` when `pixels` is given. With `*block` given, the header and colour
/// table go there and the rows to `*pixels`, which must then be given and large enough. On failure a block
/// made here is freed, `*block` is left as it was and `*pixels` becomes null.
QZ_API int32_t ImageToDIB(const Image* image, Array1D_struct* palette, void** block, void** pixels,
                          int32_t globalBlock);

QZ_END_C
