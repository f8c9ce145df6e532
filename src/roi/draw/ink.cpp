/*
 * Unpacks a colour word, red in its low byte, into an HSL pixel and carries the top byte over
 * unchanged.
 */
#include "roi/draw/ink.h"

#include "qzocore/colour.h"

namespace qz {

PixelHSL32 HSLPixelOf(uint32_t word) {
  uint8_t hue = 0, saturation = 0, luminance = 0;
  RGBToColor(1, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
             0.0, &hue, &saturation, &luminance);
  return {luminance, saturation, hue, static_cast<uint8_t>(word >> 24)};
}

}  // namespace qz
