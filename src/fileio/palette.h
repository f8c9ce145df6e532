// The colour table of an indexed file, as the header readers hand it to the rest of a read.
#pragma once

#include <cstdint>
#include <span>

#include "core/image/pixel_types.h"
#include "core/memory.h"
#include "qzocore/arrays.h"

namespace qz {

// Red, green, blue, whatever order the file stores them in.
struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  bool operator==(const PaletteEntry&) const = default;
};
static_assert(sizeof(PaletteEntry) == 3);

using Palette = Vector<PaletteEntry>;

// Grows with black entries, or keeps the first `count`. More than 0xFFFFFFFF entries is
// QZ_ERROR_CONTAINER_LIMIT_UINT32.
void ResizePalette(Palette& palette, uint64_t count);

// Entry i is (i, i, i) for each of them. No entries count as such a ramp.
bool IsIdentityRamp(std::span<const PaletteEntry> palette);

PixelRGB32 Rgb32OfPaletteEntry(PaletteEntry entry);
PixelHSL32 Hsl32OfPaletteEntry(PaletteEntry entry);

// The entries of a caller's palette array; an array without entries, or none, gives none.
std::span<const PaletteEntry> PaletteOfArray(Array1D_struct* array);

// Fills a caller's array with the entries.
void DeliverPalette(std::span<const PaletteEntry> palette, Array1D_struct& array);

}  // namespace qz
