// From tile-part headers and packets to the code-blocks of a tile, and from code-blocks to samples.
#pragma once

#include <cstdint>

#include "jpeg2000/byte_input.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/decode_tile.h"

namespace qz::jp2 {

// What the tiles of one codestream may lay out, counted down as they are built. Each resolution that holds
// samples has a packet of at least one byte, so no codestream holds more of them than it has bytes; a
// component of a tile that holds no samples costs no bytes and gets a generous allowance of its own.
struct LayoutBudget {
  uint64_t resolutions;
  uint64_t emptyComponents = uint64_t{1} << 20;
};

// Lays out tile `index` from its own and the main header's styles. A layout beyond the budget is refused
// before it is built.
void BuildTile(const MainHeader& header, DecodeTile& tile, LayoutBudget& budget);

// The next packet of the tile's progression, passing over packets already read; false when every volume is
// done. `unitLimit` caps the precincts that one volume may list: no codestream can hold more.
bool NextPacket(DecodeTile& tile, const Vector<ComponentSize>& sizes, uint64_t unitLimit,
                PacketPosition& position);

// Reads one packet's header and body. Throws `ByteInputException` 0 when it runs past the input.
void ReadPacket(DecodeTile& tile, const PacketPosition& position, uint64_t precinctLimit,
                BoundedInput& input);

// Whether the tile's progression has packets left; the next one is kept for `NextPacket`.
bool HasMorePackets(DecodeTile& tile, const Vector<ComponentSize>& sizes, uint64_t unitLimit);

// Gives the tile the progression-order changes of a tile-part: its first list replaces the main header's,
// later ones append.
void AddProgressionChanges(DecodeTile& tile, const Vector<ProgressionChange>& changes);

}  // namespace qz::jp2
