// Rows of the commonest conversions, several pixels at a time. Each gives the bytes of `ConvertPixel` for
// every input; `ConvertRows` uses one wherever a pair has it.
#pragma once

#include <cstddef>

#include "core/image/pixel_types.h"

namespace qz {

void ConvertRow(const PixelU8* in, PixelU16* out, size_t count);
void ConvertRow(const PixelU16* in, PixelFloat32* out, size_t count);
void ConvertRow(const PixelFloat32* in, PixelU8* out, size_t count);
void ConvertRow(const PixelU8* in, PixelRGB32* out, size_t count);
void ConvertRow(const PixelRGB32* in, PixelU8* out, size_t count);
void ConvertRow(const PixelRGB32* in, PixelHSL32* out, size_t count);

}  // namespace qz
