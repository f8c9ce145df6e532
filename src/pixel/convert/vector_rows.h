// Rows of the commonest conversions, several pixels at a time. Each gives the bytes of `ConvertPixel` for
// every input; `ConvertRows` uses one wherever a pair has it. `streamed` writes the row past the caches where
// it can, for a destination too large to stay there; the bytes are the same either way.
#pragma once

#include <cstddef>

#include "core/image/pixel_types.h"

namespace qz {

void ConvertRow(const PixelU8* in, PixelU16* out, size_t count, bool streamed = false);
void ConvertRow(const PixelU16* in, PixelFloat32* out, size_t count, bool streamed = false);
void ConvertRow(const PixelFloat32* in, PixelU8* out, size_t count, bool streamed = false);
void ConvertRow(const PixelU8* in, PixelRGB32* out, size_t count, bool streamed = false);
void ConvertRow(const PixelRGB32* in, PixelU8* out, size_t count, bool streamed = false);
void ConvertRow(const PixelRGB32* in, PixelHSL32* out, size_t count, bool streamed = false);

}  // namespace qz
