// From component planes to coded code-blocks: wavelet, quantisation, tile structure and block coding.
#pragma once

#include <cstdint>

#include "jpeg2000/encode_params.h"
#include "jpeg2000/encode_tile.h"

namespace qz::jp2 {

// The component planes of the image, all in one block: plane c starts at row c x height.
struct EncodePlanes {
  uint32_t components = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  Vector<int32_t> samples;  // floats in the same storage on the irreversible path

  int32_t* plane(uint32_t c) { return samples.data() + size_t{c} * width * height; }
  float* floatPlane(uint32_t c) { return reinterpret_cast<float*>(plane(c)); }
};

// The number of decomposition levels that an image of this size allows, at most `requested`.
uint32_t LimitLevels(uint32_t width, uint32_t height, uint32_t requested);

// Level shift and colour transform of every plane; on the irreversible path the planes become floats.
void LevelShiftAndTransform(EncodePlanes& planes, const JP2EncodeParams& params);

// Transforms, quantises and codes every component. Rate control runs when `params.compressionRatio` is set,
// and leaves each pass's layer field saying whether the one layer carries it.
void EncodeTileData(EncodePlanes& planes, const JP2EncodeParams& params, uint32_t levels, EncodeTile& tile);

}  // namespace qz::jp2
