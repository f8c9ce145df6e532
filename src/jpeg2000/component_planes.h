// The decoded components of the image area, each on its own grid, and how they become rows.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/decode_tile.h"
#include "jpeg2000/jp2_boxes.h"
#include "jpeg2000/output_format.h"

namespace qz::jp2 {

struct ComponentPlane {
  bool needed = false;
  int64_t x0 = 0, y0 = 0;  // of the plane on the component's grid
  uint32_t width = 0, height = 0;
  Vector<int32_t> samples;  // floats in the same storage while a tile is reconstructed

  int32_t* at(int64_t x, int64_t y) { return samples.data() + (y - y0) * int64_t{width} + (x - x0); }
  const int32_t* row(int64_t y) const { return samples.data() + (y - y0) * int64_t{width}; }
};

// What an output channel is made of.
struct ChannelSource {
  enum Kind { kZero, kComponent, kPalette } kind = kZero;
  uint32_t component = 0;
  uint32_t paletteColumn = 0;
  uint32_t precision = 8;
  bool isSigned = false;
};

struct OutputLayout {
  uint32_t format = JP2FormatGrey8;
  uint32_t width = 0, height = 0;
  uint32_t channelCount = 0;
  ChannelSource channels[3];
  bool paletteIndices = false;
};

// Chooses the output format and what each of its channels holds.
OutputLayout SelectOutput(const MainHeader& header, const JP2HeaderBoxes& boxes);

// Decodes a tile's needed components into their planes: code-blocks, dequantisation, inverse wavelet,
// inverse colour transform, conversion to integers and level shift.
void ReconstructTile(const MainHeader& header, DecodeTile& tile, Vector<ComponentPlane>& planes);

// Writes the image area as rows of the layout's format at `*cursor`, which it advances.
void WriteOutputRows(const MainHeader& header, const JP2HeaderBoxes& boxes, const OutputLayout& layout,
                     const Vector<ComponentPlane>& planes, uint8_t*& cursor);

}  // namespace qz::jp2
