// Rows of RGB32 pixels to and from their three byte planes, several pixels at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image/pixel_types.h"

namespace qz {

// The red, green and blue bytes of `count` pixels. `streamed` writes the planes past the caches where their
// rows allow it, for planes too large to stay there; the bytes are the same either way.
void SplitRgb32Row(const PixelRGB32* in, uint8_t* red, uint8_t* green, uint8_t* blue, size_t count,
                   bool streamed = false);

// `count` pixels of the three planes, with alpha 0.
void MergeRgb32Row(const uint8_t* red, const uint8_t* green, const uint8_t* blue, PixelRGB32* out,
                   size_t count);

}  // namespace qz
