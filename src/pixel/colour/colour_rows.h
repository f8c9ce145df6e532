// Rows of pixels between RGB and the colour modes, several pixels at a time. Every byte is the byte of the
// one-colour conversions of colour_modes.h, for every input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image/pixel_types.h"

namespace qz {

// As `HslPixelOf` for each of `count` pixels; the alpha byte becomes the spare byte.
void RgbRowToHsl(const PixelRGB32* in, PixelHSL32* out, size_t count);

// As `RgbToHsv` or `RgbToHsi` for each of `count` pixels, into three rows of bytes.
void RgbRowToHsv(const PixelRGB32* in, uint8_t* hue, uint8_t* saturation, uint8_t* value, size_t count);
void RgbRowToHsi(const PixelRGB32* in, uint8_t* hue, uint8_t* saturation, uint8_t* intensity, size_t count);

}  // namespace qz
