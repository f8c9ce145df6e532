// The geometry of T.800 B.5 to B.7 for any tile position, origin and sub-sampling.
#include <algorithm>

#include "jpeg2000/exceptions.h"
#include "jpeg2000/tile_decoder.h"

namespace qz::jp2 {
namespace {

// Rounds up for a non-negative dividend and a positive divisor: 5 over 2 gives 3.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Half of a resolution: the low-pass samples lie at even positions, the high-pass ones at odd positions.
Rect LowHalf(const Rect& r, bool x, bool y) {
  // Rounding both bounds up keeps exactly the even positions: [3, 8) becomes [2, 4), which stands
  // for samples 4 and 6. An axis whose flag is false is left as it is.
  return {x ? (r.x0 + 1) >> 1 : r.x0, y ? (r.y0 + 1) >> 1 : r.y0, x ? (r.x1 + 1) >> 1 : r.x1,
          y ? (r.y1 + 1) >> 1 : r.y1};
}

// On a high-pass axis the bounds round down, which counts the odd positions. For [3, 8) this gives
// [1, 4), samples 3, 5 and 7, so together with the two low-pass samples all five are covered once.
Rect Band(const Rect& r, bool highX, bool highY) {
  return {highX ? r.x0 >> 1 : (r.x0 + 1) >> 1, highY ? r.y0 >> 1 : (r.y0 + 1) >> 1,
          highX ? r.x1 >> 1 : (r.x1 + 1) >> 1, highY ? r.y1 >> 1 : (r.y1 + 1) >> 1};
}

// Cells of 2^e over [a, b): the index of the first and their count.
void Partition(int64_t a, int64_t b, uint32_t e, int64_t& first, uint32_t& count) {
  // Cells are anchored at zero, not at a, so the first may be only partly covered. For [5, 20)
  // with e = 3, the first is 0 and the count is 3. An empty range gives a count of 0.
  first = a >> e;
  count = b > a ? static_cast<uint32_t>(((b + (int64_t{1} << e) - 1) >> e) - first) : 0;
}

void BuildComponent(const MainHeader& header, const DecodeTile& tile, uint32_t c, DecodeTileComponent& tc,
                    LayoutBudget& budget) {
  const ComponentSize& size = header.components[c];
  const ComponentCodingStyle& style = ComponentStyle(tile.styles, header.styles, c);
  const Quantization& quantization = ComponentQuantization(tile.styles, header.styles, c);
  // Checked before any band is built, as each band below asks for a step of its own.
  if (!quantization.Covers(style.levels)) throw DJP2CSException(7);
  tc.rect = {CeilDiv(tile.rect.x0, size.dx), CeilDiv(tile.rect.y0, size.dy), CeilDiv(tile.rect.x1, size.dx),
             CeilDiv(tile.rect.y1, size.dy)};
  tc.levels = style.levels;
  tc.blockStyle = style.blockStyle;
  tc.reversible = style.reversible == 1;
  tc.blockExpX = style.blockWidthExponent;
  tc.blockExpY = style.blockHeightExponent;
  // The full resolution was counted with the tile.
  Rect r = tc.rect;
  // This pass only counts, so that a layout too large for the budget fails before the resolutions
  // are allocated. Five levels that all hold samples take five here, besides the one BuildTile
  // took; empty resolutions cost nothing.
  for (uint32_t level = style.levels; level-- > 0;) {
    r = LowHalf(r, true, true);
    if (r.width() > 0 && r.height() > 0) {
      if (budget.resolutions == 0) throw DJP2CSException(kBadGeometry);
      --budget.resolutions;
    }
  }
  tc.resolutions.resize(style.levels + 1);
  r = tc.rect;
  // Runs from the finest resolution down, since each rectangle is the low half of the one above
  // it.
  for (uint32_t level = style.levels + 1; level-- > 0;) {
    DecodeResolution& res = tc.resolutions[level];
    res.rect = r;
    if (level > 0) r = LowHalf(r, true, true);
  }
  for (uint32_t level = 0; level <= style.levels; ++level) {
    DecodeResolution& res = tc.resolutions[level];
    res.precinctExpX = style.precinctX[level];
    res.precinctExpY = style.precinctY[level];
    Partition(res.rect.x0, res.rect.x1, res.precinctExpX, res.precinctX0, res.precinctsWide);
    Partition(res.rect.y0, res.rect.y1, res.precinctExpY, res.precinctY0, res.precinctsHigh);
    static constexpr BandOrientation kOrientations[3] = {kBandHL, kBandLH, kBandHH};
    res.bandCount = level == 0 ? 1 : 3;
    for (uint32_t b = 0; b < res.bandCount; ++b) {
      DecodeBand& band = res.bands[b];
      if (level == 0) {
        band.orientation = kBandLL;
        band.rect = res.rect;
        band.gain = 0;
      } else {
        band.orientation = kOrientations[b];
        // HL is high-pass across and LH is high-pass down; HH is both.
        const bool highX = band.orientation != kBandLH;
        const bool highY = band.orientation != kBandHL;
        band.rect = Band(res.rect, highX, highY);
        const Rect& low = tc.resolutions[level - 1].rect;
        // The high-pass part starts right after the low-pass one, whose size is that of the next
        // lower resolution. This is why all rectangles are set before the bands are built.
        band.offsetX = highX ? static_cast<uint32_t>(low.width()) : 0;
        band.offsetY = highY ? static_cast<uint32_t>(low.height()) : 0;
        band.gain = band.orientation == kBandHH ? 2 : 1;
      }
      band.step = quantization.Step(style.levels, level, level == 0 ? 0 : b + 1);
      // The most bit-planes a block of this band can have; 2 guard bits and exponent 8 give 9.
      // DecodeBlocks subtracts a block's zero planes from it.
      band.magnitudeBits = int32_t(quantization.guardBits) + band.step.exponent - 1;
    }
  }
}

}  // namespace

void BuildTile(const MainHeader& header, DecodeTile& tile, LayoutBudget& budget) {
  const CodingStyle& coding = TileCodingStyle(tile.styles, header.styles);
  if (coding.sop) throw DJP2CSUnsuppException(0);
  if (coding.eph) throw DJP2CSUnsuppException(1);
  tile.rect = TileRect(header, tile.index);
  tile.layers = coding.layers;
  tile.colourTransform = coding.colourTransform;
  tile.order = coding.progression;
  const uint32_t components = header.componentCount();
  // Every component is charged before the component array is allocated. The budget is shared by
  // reference and never refunded here, so it shrinks from tile to tile.
  for (uint32_t c = 0; c < components; ++c) {
    const ComponentSize& size = header.components[c];
    const bool empty = CeilDiv(tile.rect.x1, size.dx) <= CeilDiv(tile.rect.x0, size.dx) ||
                       CeilDiv(tile.rect.y1, size.dy) <= CeilDiv(tile.rect.y0, size.dy);
    uint64_t& left = empty ? budget.emptyComponents : budget.resolutions;
    if (left == 0) throw DJP2CSException(kBadGeometry);
    --left;
  }
  tile.components.resize(components);
  uint32_t resolutions = 0;
  for (uint32_t c = 0; c < components; ++c) {
    BuildComponent(header, tile, c, tile.components[c], budget);
    // The largest count among the components, so that the default volume below reaches the finest
    // resolution of each.
    resolutions = std::max(resolutions, tile.components[c].levels + 1);
    for (const DecodeResolution& res : tile.components[c].resolutions)
      tile.precinctTotal += res.precinctCount();
  }
  // Changes from the tile's own headers win over the main header's. With neither, one volume spans
  // all resolutions, components and layers in the coding style's progression.
  if (!tile.ownChanges) {
    tile.volumes = header.changes;
    if (tile.volumes.empty()) {
      tile.volumes.push_back({coding.progression, 0, resolutions, 0, components, coding.layers});
    }
  }
}

}  // namespace qz::jp2
