// Device-independent bitmaps that callers describe with a bitmap-information header.
#pragma once

#include "graphics/bitmap_view.h"
#include "qzocore/base.h"
#include "qzocore/device_context.h"

namespace qz {

// A view of the uncompressed bitmap at `bits` that `info` describes, with its colour table for 1, 4 and
// 8 bits a pixel (all entries the bit count allows, or the number used when that is given). Another bit
// count or any compression gives QZ_ERROR_UNSUPPORTED_FUNCTION; a width or height of 0, or null bits,
// QZ_ERROR_INVALID_PARAMETER.
BitmapView ViewOfDib(const QzBitmapInfo& info, const void* bits);

// The source rectangle of such a bitmap as the platform's transfers count it: rows from the bottom when
// the bitmap is stored bottom-up, as a rectangle of the view's rows, which run from the top.
QzRect DibSourceRect(const QzBitmapInfoHeader& header, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace qz
