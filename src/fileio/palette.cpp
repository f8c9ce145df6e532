/*
 * Helpers around the colour table: resizing it, testing whether it is a plain grey ramp, turning
 * entries into pixels, and moving entries between spans and a caller's array.
 */
#include "fileio/palette.h"

#include <algorithm>

#include "core/array.h"
#include "pixel/colour/colour_modes.h"

namespace qz {

void ResizePalette(Palette& palette, uint64_t count) {
  if (count > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  palette.resize(count, PaletteEntry{0, 0, 0});
}

bool IsIdentityRamp(std::span<const PaletteEntry> palette) {
  // Beyond 256 the cast below would wrap, and entry 256 would be compared with 0.
  if (palette.size() > 256) return false;
  for (size_t i = 0; i < palette.size(); ++i) {
    const auto v = static_cast<uint8_t>(i);
    if (palette[i] != PaletteEntry{v, v, v}) return false;
  }
  return true;
}

// The pixel's fields start with blue.
PixelRGB32 Rgb32OfPaletteEntry(PaletteEntry entry) { return {entry.blue, entry.green, entry.red, 0}; }

PixelHSL32 Hsl32OfPaletteEntry(PaletteEntry entry) { return HslPixelOf(Rgb32OfPaletteEntry(entry)); }

std::span<const PaletteEntry> PaletteOfArray(Array1D_struct* array) {
  if (!array) return {};
  return ArrayElements<const PaletteEntry>(*array);
}

void DeliverPalette(std::span<const PaletteEntry> palette, Array1D_struct& array) {
  AssignArray<PaletteEntry>(array, palette);
}

}  // namespace qz
