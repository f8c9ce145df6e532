// The five progression orders over progression volumes (T.800 B.12). Each volume lists its precincts in
// the order of its progression; position-driven orders sort them by the true origin of each precinct on
// the reference grid, so any sub-sampling and any tile position give the order of T.800.
#include <algorithm>

#include "jpeg2000/exceptions.h"
#include "jpeg2000/tile_decoder.h"

namespace qz::jp2 {
namespace {

// How many times the volumes of a tile may list its precincts in all.
constexpr uint64_t kRelistings = 64;

// A precinct with its sort key; the four numbers are compared from left to right, the
// slowest-moving one first.
struct SortedUnit {
  int64_t key[4];
  ProgressionUnit unit;
};

// Where the walk over the reference grid first meets the precinct.
void PrecinctOrigin(const DecodeTile& tile, const ComponentSize& size, const DecodeTileComponent& tc,
                    uint32_t r, uint32_t precinct, int64_t& x, int64_t& y) {
  // Precinct indices count from the origin of the resolution's grid, not from the tile. Shifting
  // by the precinct exponent gives samples of the resolution, shifting by `down` gives samples of
  // the component, and the sub-sampling factor leads to the reference grid: index 3, exponent 7,
  // two levels down and dx 2 give 3 * 128 * 4 * 2 = 3072. The first precinct may begin before the
  // tile, hence the maximum with the tile's origin.
  const DecodeResolution& res = tc.resolutions[r];
  const uint32_t down = tc.levels - r;
  const int64_t px = res.precinctX0 + precinct % res.precinctsWide;
  const int64_t py = res.precinctY0 + precinct / res.precinctsWide;
  x = std::max<int64_t>(tile.rect.x0, int64_t{size.dx} * ((px << res.precinctExpX) << down));
  y = std::max<int64_t>(tile.rect.y0, int64_t{size.dy} * ((py << res.precinctExpY) << down));
}

// The layer from which the precinct still has packets to come; NextInVolume skips those below it.
// If it is 2 when a later volume lists the precinct again with layerEnd 5, that volume yields
// layers 2, 3 and 4.
uint32_t NextLayerOf(const DecodeTile& tile, const ProgressionUnit& u) {
  const DecodeResolution& res = tile.components[u.component].resolutions[u.resolution];
  return res.nextLayer.empty() ? 0 : res.nextLayer[u.precinct];
}

// Fills `units` with the precincts of the current volume in sorted order and rewinds the cursors.
// Layers are not part of the list; NextInVolume weaves them in.
void StartVolume(DecodeTile& tile, const Vector<ComponentSize>& sizes, uint64_t unitLimit) {
  const ProgressionChange& v = tile.volumes[tile.volume];
  const uint32_t componentEnd =
      std::min<uint32_t>(v.componentEnd, static_cast<uint32_t>(tile.components.size()));
  tile.order = v.order;
  // A volume may name more layers or components than the tile has, so both ends are clamped.
  tile.layerEnd = std::min(v.layerEnd, tile.layers);
  tile.units.clear();
  tile.unitCursor = tile.groupStart = tile.groupEnd = 0;
  tile.layerCursor = 0;
  tile.volumeStarted = true;
  // The list is already empty here, so NextInVolume reports the volume as done at once.
  if (tile.layerEnd == 0) return;
  uint64_t total = 0;
  for (uint32_t c = v.componentStart; c < componentEnd; ++c) {
    const DecodeTileComponent& tc = tile.components[c];
    // Components may differ in their number of levels; one with fewer just drops out of the higher
    // resolutions.
    for (uint32_t r = v.resolutionStart; r < std::min(v.resolutionEnd, tc.levels + 1); ++r) {
      total += tc.resolutions[r].precinctCount();
    }
  }
  // Every precinct listed has a packet of at least one byte somewhere in the codestream. Volumes may list a
  // precinct again, but not without end.
  tile.listedUnits += total;
  // Checked before anything is reserved, so the counts alone decide. The sum runs over all volumes
  // started for the tile: with 10 precincts, the listing that takes it past 640 throws.
  if (total > unitLimit || tile.listedUnits > kRelistings * tile.precinctTotal)
    throw DJP2CSException(kBadGeometry);
  Vector<SortedUnit> sorted;
  sorted.reserve(static_cast<size_t>(total));
  for (uint32_t c = v.componentStart; c < componentEnd; ++c) {
    const DecodeTileComponent& tc = tile.components[c];
    for (uint32_t r = v.resolutionStart; r < std::min(v.resolutionEnd, tc.levels + 1); ++r) {
      const uint64_t count = tc.resolutions[r].precinctCount();
      for (uint32_t p = 0; p < count; ++p) {
        SortedUnit s{{0, 0, 0, 0}, {c, r, p}};
        int64_t x = 0, y = 0;
        // Relies on the position-driven orders having enumerators from kRPCL upwards; the other
        // two need no origin.
        if (v.order >= kRPCL) PrecinctOrigin(tile, sizes[c], tc, r, p, x, y);
        switch (v.order) {
          case kLRCP:
          case kRLCP:
            s = {{r, c, p, 0}, s.unit};
            break;
          case kRPCL:
            s = {{r, y, x, c}, s.unit};
            break;
          case kPCRL:
            s = {{y, x, c, r}, s.unit};
            break;
          default:
            s = {{c, y, x, r}, s.unit};
            break;
        }
        sorted.push_back(s);
      }
    }
  }
  std::sort(sorted.begin(), sorted.end(), [](const SortedUnit& a, const SortedUnit& b) {
    return std::lexicographical_compare(a.key, a.key + 4, b.key, b.key + 4);
  });
  tile.units.reserve(sorted.size());
  for (const SortedUnit& s : sorted) tile.units.push_back(s.unit);
}

// The next packet of the current volume, or false when it is done.
bool NextInVolume(DecodeTile& tile, PacketPosition& position) {
  // Works as a resumable loop: the cursors live in the tile, and every return leaves them just
  // past the packet delivered, so the next call goes on from there.
  const size_t n = tile.units.size();
  auto emit = [&](uint32_t layer, const ProgressionUnit& u) {
    position = {layer, u.resolution, u.component, u.precinct};
    return true;
  };
  switch (tile.order) {
    case kLRCP:
      while (tile.layerCursor < tile.layerEnd) {
        while (tile.unitCursor < n) {
          const ProgressionUnit& u = tile.units[tile.unitCursor++];
          if (tile.layerCursor >= NextLayerOf(tile, u)) return emit(tile.layerCursor, u);
        }
        // Every layer runs through the whole list again.
        tile.unitCursor = 0;
        ++tile.layerCursor;
      }
      return false;
    case kRLCP:
      while (tile.groupStart < n) {
        // True at the start of a volume and after a group is finished, but not when a call resumes
        // inside a group. Units with resolutions 0, 0, 1 form the groups [0, 2) and [2, 3), and
        // each group runs through all its layers before the next begins.
        if (tile.groupEnd <= tile.groupStart) {
          tile.groupEnd = tile.groupStart;
          while (tile.groupEnd < n &&
                 tile.units[tile.groupEnd].resolution == tile.units[tile.groupStart].resolution) {
            ++tile.groupEnd;
          }
          tile.unitCursor = tile.groupStart;
          tile.layerCursor = 0;
        }
        while (tile.layerCursor < tile.layerEnd) {
          while (tile.unitCursor < tile.groupEnd) {
            const ProgressionUnit& u = tile.units[tile.unitCursor++];
            if (tile.layerCursor >= NextLayerOf(tile, u)) return emit(tile.layerCursor, u);
          }
          tile.unitCursor = tile.groupStart;
          ++tile.layerCursor;
        }
        tile.groupStart = tile.groupEnd;
      }
      return false;
    default:
      while (tile.unitCursor < n) {
        const ProgressionUnit& u = tile.units[tile.unitCursor];
        while (tile.layerCursor < tile.layerEnd) {
          // The layer advances before the test, while the unit stays until its layers run out:
          // here one precinct delivers all its packets in a row.
          const uint32_t layer = tile.layerCursor++;
          if (layer >= NextLayerOf(tile, u)) return emit(layer, u);
        }
        tile.layerCursor = 0;
        ++tile.unitCursor;
      }
      return false;
  }
}

}  // namespace

bool NextPacket(DecodeTile& tile, const Vector<ComponentSize>& sizes, uint64_t unitLimit,
                PacketPosition& position) {
  // A packet that HasMorePackets fetched ahead goes out first, or it would be lost.
  if (tile.hasPending) {
    tile.hasPending = false;
    position = tile.pending;
    return true;
  }
  while (tile.volume < tile.volumes.size()) {
    // Volumes are expanded only when reached, so the list of one is held at a time.
    if (!tile.volumeStarted) StartVolume(tile, sizes, unitLimit);
    if (NextInVolume(tile, position)) return true;
    ++tile.volume;
    tile.volumeStarted = false;
  }
  return false;
}

// Looks ahead by taking the next packet and putting it back as pending. Repeated calls return the
// same packet to its place and skip nothing.
bool HasMorePackets(DecodeTile& tile, const Vector<ComponentSize>& sizes, uint64_t unitLimit) {
  PacketPosition position;
  if (!NextPacket(tile, sizes, unitLimit, position)) return false;
  tile.pending = position;
  tile.hasPending = true;
  return true;
}

void AddProgressionChanges(DecodeTile& tile, const Vector<ProgressionChange>& changes) {
  // The first changes of the tile's own replace the volumes it had and start from the beginning,
  // and a packet fetched ahead from the old ones is dropped. Later changes are appended, so the
  // walk goes on into them even if it had reached the end.
  if (!tile.ownChanges) {
    tile.ownChanges = true;
    tile.volumes = changes;
    tile.volume = 0;
    tile.volumeStarted = false;
    tile.hasPending = false;
    return;
  }
  tile.volumes.insert(tile.volumes.end(), changes.begin(), changes.end());
}

}  // namespace qz::jp2
