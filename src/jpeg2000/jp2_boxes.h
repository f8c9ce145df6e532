// The boxes of a JP2 file up to its codestream: signature, file type and the JP2 header with the image
// header, palette, component mapping and resolutions.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "jpeg2000/byte_input.h"

namespace qz::jp2 {

constexpr uint32_t BoxType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

// The type when it is one the decoder knows, else 0.
uint32_t JP2BoxType(uint32_t type);

struct JP2Resolution {
  bool present = false;
  uint16_t verticalNumerator = 0, verticalDenominator = 0;
  uint16_t horizontalNumerator = 0, horizontalDenominator = 0;
  int8_t verticalExponent = 0, horizontalExponent = 0;
};

struct PaletteColumn {
  uint32_t depth;  // bits
  bool isSigned;
};

struct ChannelMapping {
  uint16_t component;
  uint8_t mappingType;  // 1 through a palette column
  uint8_t paletteColumn;
};

struct JP2HeaderBoxes {
  // Image header.
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t components = 0;
  uint8_t bitsPerComponent = 0;

  uint32_t colourMethod = 0;  // 0 when absent or ignored
  uint32_t enumeratedColourSpace = 17;

  // Palette: `entries` rows of `columns.size()` values, row-major.
  bool hasPalette = false;
  uint32_t paletteEntries = 0;
  Vector<PaletteColumn> paletteColumns;
  Vector<int64_t> paletteValues;

  bool hasMapping = false;
  Vector<ChannelMapping> channels;
  // Per channel: whether it goes through the palette. Filled once the header box has been read.
  Vector<uint8_t> channelUsesPalette;

  JP2Resolution capture;
  JP2Resolution display;

  // The channels that the component-mapping box defines, counted only beside a palette.
  uint32_t mappedChannels() const {
    return hasPalette && hasMapping ? static_cast<uint32_t>(channels.size()) : 0;
  }
  // Palette column `column` of entry `entry`, scaled to 8 bits.
  uint8_t PaletteValue8(uint32_t entry, uint32_t column) const;
};

// Reads the signature, file-type and JP2 header boxes and every box in front of them.
void ReadJP2Boxes(BoundedInput& input, JP2HeaderBoxes& boxes);

// Skips boxes up to the first contiguous codestream box and opens a bound on its content; false when the
// file ends first.
bool FindCodestream(BoundedInput& input);

}  // namespace qz::jp2
