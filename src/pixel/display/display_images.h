// The display forms of the pixel types that a screen cannot show as they are, written into rows that the
// caller provides: bytes for 16-bit, float and complex pixels, blue, green, red and 0 for the colour types.
// `to` has the size of `from`.
#pragma once

#include <cstdint>

#include "core/image/pixel_view.h"
#include "qzocore/display.h"

namespace qz {

// As `Create8BitImageFrom16Bit`.
void Display16Bit(PixelView<const uint16_t> from, PixelView<uint8_t> to, bool isSigned,
                  const DisplayMapping* record, uint32_t bitDepth);
// As `Create8BitImageFrom32BitFloating`.
void DisplayFloats(PixelView<const float> from, PixelView<uint8_t> to);
// As `Create8BitImageFrom32BitComplex`, quadrants exchanged.
void DisplayComplex(PixelView<const PixelComplex64> from, PixelView<uint8_t> to);
// As `CreateRGBFromHSLImage`.
void DisplayHsl(PixelView<const PixelHSL32> from, PixelView<PixelRGB32> to);
// As `CreateRGBFromRGBU64Image`.
void DisplayRgbU64(PixelView<const PixelRGBU64> from, PixelView<PixelRGB32> to, uint32_t bitDepth);

}  // namespace qz
