// The block decoder of T.800 Annex D, with every code-block style option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/memory.h"
#include "jpeg2000/decode_tile.h"

namespace qz::jp2 {

struct BlockToDecode {
  std::span<const uint8_t> data;
  std::span<const CodewordSegment> segments;
  uint32_t width, height;
  BandOrientation orientation;
  uint32_t style;   // `CodeBlockStyle` flags
  uint32_t planes;  // coded magnitude bit-planes
  uint32_t passes;
};

// The state of one code-block at a time, reused from block to block by one caller.
class BlockDecoder {
 public:
  // Decodes the quantisation indices of a code-block into `out` (row stride `stride` samples).
  void Decode(const BlockToDecode& block, int32_t* out, ptrdiff_t stride);

 private:
  Vector<uint32_t> flags_;  // one word per stripe column
};

}  // namespace qz::jp2
