// The encoder's tile: the bands of every component, their precincts and code-blocks, and each code-block's
// coded bytes with the data of its coding passes.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "jpeg2000/mq_coder.h"
#include "jpeg2000/tag_tree.h"
#include "jpeg2000/wavelet.h"

namespace qz::jp2 {

struct CodingPass {
  uint32_t start;     // offset of its first byte in the block's bytes
  uint32_t end;       // truncation length
  double distortion;  // cumulative, weighted once rate control runs
  double slope;       // positive on the block's convex hull
  int32_t layer;      // 0 when the layer carries it, -1 when no layer does
};

struct EncodeCodeBlock {
  uint32_t x0, y0, width, height;  // in the band
  uint32_t bitPlanes = 0;          // K: magnitude bit-planes of the largest index
  Block<uint8_t> bytes;
  Vector<CodingPass> passes;
  // What the packet writer has told so far.
  uint32_t cursor = 0;  // first pass not yet in a packet
  uint32_t lblock = 3;
  bool firstInclusion = true;
};

struct EncodePrecinct {
  uint32_t blocksWide = 0, blocksHigh = 0;
  Vector<EncodeCodeBlock> blocks;  // raster order
  TagTree inclusion;
  TagTree zeroPlanes;
};

struct EncodeBand {
  BandOrientation orientation;
  PlaneSpan<int32_t> coefficients;  // quantisation indices, in place in the component plane
  uint32_t gain;                    // log2 of the band's nominal gain: 0 LL, 1 HL and LH, 2 HH
  uint32_t mantissa;                // of the band's step
  int32_t exponent;                 // ε_b, signed: large steps give negative derived exponents
  double step;                      // Δ_b in units of coefficients, 1 on the reversible path
  double weight;                    // squared norm of the band's synthesis basis
  uint32_t precinctExponentX, precinctExponentY;
  Vector<EncodePrecinct> precincts;  // of the resolution's grid, raster order; some may be empty
};

struct EncodeResolution {
  uint32_t precinctsWide = 0, precinctsHigh = 0;
  Vector<EncodeBand> bands;  // LL at resolution 0, else HL, LH, HH
};

struct EncodeTileComponent {
  uint32_t levels = 0;
  Vector<EncodeResolution> resolutions;  // resolution 0 first
};

struct EncodeTile {
  uint32_t width = 0, height = 0;
  uint32_t bitDepth = 8;  // R
  uint32_t guardBits = 2;
  Vector<EncodeTileComponent> components;
};

// The precinct exponents of every resolution, in the resolution's own grid.
inline constexpr uint32_t kEncoderPrecinctExponent = 15;
inline constexpr uint32_t kEncoderCodeBlockExponent = 6;

}  // namespace qz::jp2
