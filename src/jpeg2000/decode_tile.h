// The decoder's tile: per component its resolutions, bands and precincts, and per code-block the coded
// bytes that packets deliver for it (T.800 B.5 to B.7).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/memory.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/mq_coder.h"
#include "jpeg2000/tag_tree.h"

namespace qz::jp2 {

struct CodewordSegment {
  uint32_t length;
  uint32_t passes;
};

struct DecodeCodeBlock {
  Rect rect;  // in band coordinates
  uint32_t passes = 0;
  uint32_t zeroPlanes = 0;
  uint32_t lblock = 3;
  // The coded bytes: straight in the input while one packet has delivered them, else joined in `joined`.
  std::span<const uint8_t> data;
  Vector<uint8_t> joined;

  void Append(const uint8_t* bytes, size_t length) {
    if (data.empty()) {
      data = {bytes, length};
      return;
    }
    if (joined.empty()) joined.assign(data.begin(), data.end());
    joined.insert(joined.end(), bytes, bytes + length);
    data = {joined.data(), joined.size()};
  }
  Vector<CodewordSegment> segments;
};

struct PrecinctBand {
  int64_t blockX0 = 0, blockY0 = 0;  // index of the first code-block column and row
  uint32_t blocksWide = 0, blocksHigh = 0;
  Vector<DecodeCodeBlock> blocks;  // raster order
  TagTree inclusion;
  TagTree zeroPlanes;
};

struct DecodePrecinct : Allocated {
  uint32_t bandCount = 0;
  PrecinctBand bands[3];
};

struct DecodeBand {
  BandOrientation orientation;
  Rect rect;             // band coordinates
  uint32_t offsetX = 0;  // of the band in the tile-component's plane
  uint32_t offsetY = 0;
  int32_t magnitudeBits;  // M_b = G + ε_b - 1
  StepSize step;
  uint32_t gain;  // log2: 0 LL, 1 HL and LH, 2 HH
};

struct DecodeResolution {
  Rect rect;
  uint32_t precinctExpX = 15, precinctExpY = 15;  // in the resolution's own coordinates
  int64_t precinctX0 = 0, precinctY0 = 0;         // index of the first precinct column and row
  uint32_t precinctsWide = 0, precinctsHigh = 0;
  uint32_t bandCount = 0;
  DecodeBand bands[3];  // LL at resolution 0, else HL, LH, HH
  // Made when the resolution's first packet is read.
  Vector<std::unique_ptr<DecodePrecinct>> precincts;
  Vector<uint16_t> nextLayer;

  uint64_t precinctCount() const { return uint64_t{precinctsWide} * precinctsHigh; }
};

struct DecodeTileComponent {
  Rect rect;  // on the component's grid
  uint32_t levels = 0;
  uint32_t blockStyle = 0;
  bool reversible = true;
  uint32_t blockExpX = 6, blockExpY = 6;
  Vector<DecodeResolution> resolutions;  // resolution 0 first
};

// One packet's place in the tile's progression.
struct PacketPosition {
  uint32_t layer;
  uint32_t resolution;
  uint32_t component;
  uint32_t precinct;  // raster index in the resolution
};

// A precinct of one component and resolution, in the order of a progression volume.
struct ProgressionUnit {
  uint32_t component;
  uint32_t resolution;
  uint32_t precinct;
};

struct DecodeTile : Allocated {
  uint32_t index = 0;
  Rect rect;
  HeaderStyles styles;
  uint32_t layers = 1;
  bool colourTransform = false;
  Vector<DecodeTileComponent> components;

  // Progression.
  Vector<ProgressionChange> volumes;
  bool ownChanges = false;  // a tile-part has given the tile its own progression-order changes
  size_t volume = 0;
  bool volumeStarted = false;
  Vector<ProgressionUnit> units;
  uint32_t layerEnd = 0;
  uint32_t order = kLRCP;
  size_t unitCursor = 0;
  size_t groupStart = 0, groupEnd = 0;  // units of the current resolution (RLCP)
  uint32_t layerCursor = 0;
  uint64_t precinctTotal = 0;  // of every component and resolution
  uint64_t listedUnits = 0;    // by the volumes started so far
  bool hasPending = false;     // a packet found by looking ahead, not read yet
  PacketPosition pending{};
};

}  // namespace qz::jp2
