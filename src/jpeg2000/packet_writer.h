// Packet headers and bodies of the encoder (T.800 B.9, B.10), written or only counted.
#pragma once

#include <cstdint>

#include "jpeg2000/byte_chain.h"
#include "jpeg2000/encode_tile.h"

namespace qz::jp2 {

// Appends the packet of (component, resolution, precinct) for `layer` to `out`, header then body, and moves
// the cursors of the code-blocks it carries.
void WritePacket(EncodeTile& tile, uint32_t component, uint32_t resolution, uint32_t precinct, uint32_t layer,
                 ByteChain& out);

// The bytes that `WritePacket` would append, with the same changes of state.
uint64_t CountPacketBytes(EncodeTile& tile, uint32_t component, uint32_t resolution, uint32_t precinct,
                          uint32_t layer);

// Puts every code-block and tag tree back to the state before any packet was written.
void ResetPacketState(EncodeTile& tile);

// Visits every packet of the one layer in layer-resolution-component-position order.
template <class Visit>
void ForEachPacket(const EncodeTile& tile, Visit visit) {
  const uint32_t levels = tile.components.empty() ? 0 : tile.components[0].levels;
  for (uint32_t r = 0; r <= levels; ++r) {
    for (uint32_t c = 0; c < tile.components.size(); ++c) {
      const EncodeResolution& resolution = tile.components[c].resolutions[r];
      const uint32_t precincts = resolution.precinctsWide * resolution.precinctsHigh;
      for (uint32_t p = 0; p < precincts; ++p) visit(c, r, p);
    }
  }
}

}  // namespace qz::jp2
