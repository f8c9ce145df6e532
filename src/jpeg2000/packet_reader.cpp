// Packet headers and bodies (T.800 B.9, B.10).
#include <algorithm>
#include <bit>

#include "jpeg2000/exceptions.h"
#include "jpeg2000/tile_decoder.h"

namespace qz::jp2 {
namespace {

// `ReadBits` collects its result in 32 bits, so a wider length would lose its top bits.
constexpr uint32_t kLargestLengthBits = 32;
constexpr uint32_t kLargestCodedPlanes = 31;

// Bits of a packet header, most significant first; a byte after 0xFF gives only its 7 low bits.
class HeaderBits {
 public:
  explicit HeaderBits(BoundedInput& input) : input_(input) {}

  uint32_t ReadBit() {
    if (bitsLeft_ == 0) {
      const bool afterFF = byte_ == 0xFF;
      byte_ = input_.ReadU8();
      bitsLeft_ = afterFF ? 7 : 8;
    }
    return (byte_ >> --bitsLeft_) & 1;
  }
  uint32_t ReadBits(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 1 | ReadBit();
    return v;
  }
  // Skips to the byte boundary, and over the stuffed byte that follows a final 0xFF.
  void Align() {
    if (byte_ == 0xFF) input_.ReadU8();
    bitsLeft_ = 0;
    byte_ = 0;
  }

 private:
  BoundedInput& input_;
  uint32_t byte_ = 0;
  uint32_t bitsLeft_ = 0;
};

// T.800 Table B.4.
uint32_t ReadPassCount(HeaderBits& bits) {
  // The all-ones value of each field is the escape to the next longer one, which gives the ranges
  // 3-5, 6-36 and 37-164. The bits 1101, for example, reach `two` = 1 and mean 4 passes.
  if (!bits.ReadBit()) return 1;
  if (!bits.ReadBit()) return 2;
  const uint32_t two = bits.ReadBits(2);
  if (two != 3) return 3 + two;
  const uint32_t five = bits.ReadBits(5);
  if (five != 31) return 6 + five;
  return 37 + bits.ReadBits(7);
}

// How many passes the codeword segment that starts at pass `first` can hold.
uint32_t SegmentCapacity(uint32_t style, uint32_t first) {
  // Tested first, so it decides when both style bits are set.
  if (style & kStyleTerminateAll) return 1;
  if (style & kStyleBypass) {
    if (first < 10) return 10 - first;
    // From pass 10 on, segments alternate between two raw passes and one arithmetic-coded cleanup
    // pass: a start at 10 holds 2, at 12 holds 1, at 13 holds 2 again.
    return first % 3 == 1 ? 2 : 1;
  }
  return 0xFFFFFFFF;
}

void MakePrecinct(const DecodeTileComponent& tc, const DecodeResolution& res, uint32_t r, uint32_t index,
                  DecodePrecinct& precinct) {
  const int64_t px = res.precinctX0 + index % res.precinctsWide;
  const int64_t py = res.precinctY0 + index / res.precinctsWide;
  // Above resolution 0 the bands have half the sampling of the resolution itself, so a precinct of
  // 256 samples covers 128 in each band.
  const uint32_t ex = r == 0 ? res.precinctExpX : res.precinctExpX - 1;
  const uint32_t ey = r == 0 ? res.precinctExpY : res.precinctExpY - 1;
  // A code-block never reaches across a precinct border, so its size is capped by the precinct's.
  const uint32_t bx = std::min(tc.blockExpX, ex);
  const uint32_t by = std::min(tc.blockExpY, ey);
  precinct.bandCount = res.bandCount;
  for (uint32_t b = 0; b < res.bandCount; ++b) {
    const Rect& band = res.bands[b].rect;
    const Rect area = {std::max(band.x0, px << ex), std::max(band.y0, py << ey),
                       std::min(band.x1, (px + 1) << ex), std::min(band.y1, (py + 1) << ey)};
    PrecinctBand& pb = precinct.bands[b];
    // The band keeps an empty block list here, and `ReadPacket` then reads no header bits for it.
    if (area.x1 <= area.x0 || area.y1 <= area.y0) continue;
    pb.blockX0 = area.x0 >> bx;
    // The start rounds down and the end rounds up on a grid anchored at 0. With 64-sample blocks,
    // an area from 100 to 300 runs from column 1 to column 5 exclusive, so 4 blocks; the outer two
    // are clipped to the area below.
    const uint32_t wide = static_cast<uint32_t>(((area.x1 + (int64_t{1} << bx) - 1) >> bx) - pb.blockX0);
    pb.blockY0 = area.y0 >> by;
    const uint32_t high = static_cast<uint32_t>(((area.y1 + (int64_t{1} << by) - 1) >> by) - pb.blockY0);
    pb.blocksWide = wide;
    pb.blocksHigh = high;
    pb.blocks.resize(size_t{wide} * high);
    for (uint32_t j = 0; j < high; ++j) {
      for (uint32_t i = 0; i < wide; ++i) {
        const int64_t x = pb.blockX0 + i, y = pb.blockY0 + j;
        pb.blocks[size_t{j} * wide + i].rect = {std::max(area.x0, x << bx), std::max(area.y0, y << by),
                                                std::min(area.x1, (x + 1) << bx),
                                                std::min(area.y1, (y + 1) << by)};
      }
    }
    // One leaf per block in the same row order as `blocks`, so a single index serves both trees
    // and the list.
    pb.inclusion = TagTree(wide, high);
    pb.zeroPlanes = TagTree(wide, high);
  }
}

DecodePrecinct& PrecinctOf(DecodeTileComponent& tc, uint32_t r, uint32_t index, uint64_t precinctLimit) {
  DecodeResolution& res = tc.resolutions[r];
  // The tables of a resolution are sized at its first packet, after the limit check, and each
  // precinct is built at its own first packet. `nextLayer` is sized here too, so `ReadPacket` must
  // call this before it writes there. `index` must be below `precinctCount()`.
  if (res.precincts.empty()) {
    if (res.precinctCount() > precinctLimit) throw DJP2CSException(kBadGeometry);
    res.precincts.resize(static_cast<size_t>(res.precinctCount()));
    res.nextLayer.assign(static_cast<size_t>(res.precinctCount()), 0);
  }
  std::unique_ptr<DecodePrecinct>& precinct = res.precincts[index];
  if (!precinct) {
    precinct.reset(new DecodePrecinct);
    MakePrecinct(tc, res, r, index, *precinct);
  }
  return *precinct;
}

// Reads the passes that one packet adds to a code-block and their segment lengths; returns their bytes.
uint64_t ReadContribution(HeaderBits& bits, DecodeCodeBlock& block, uint32_t style, uint32_t newPasses) {
  while (bits.ReadBit()) ++block.lblock;
  uint64_t total = 0;
  while (newPasses > 0) {
    CodewordSegment* segment = block.segments.empty() ? nullptr : &block.segments.back();
    uint32_t room = 0;
    if (segment != nullptr) {
      // The pass at which the open segment began decides its capacity, since a segment may
      // continue over several packets. In bypass mode a block with 8 passes that gains 5 puts 2
      // into the open segment, then opens one for passes 10 and 11 and one for pass 12, reading
      // three lengths.
      const uint32_t first = block.passes - segment->passes;
      room = SegmentCapacity(style, first) - segment->passes;
    }
    if (room == 0) {
      block.segments.push_back({0, 0});
      segment = &block.segments.back();
      room = SegmentCapacity(style, block.passes);
    }
    const uint32_t k = std::min(room, newPasses);
    // The width grows with the base-2 logarithm of the pass count, rounded down: `lblock` 3 and 5
    // passes give 3 + 3 - 1 = 5 bits.
    const uint32_t width = block.lblock + static_cast<uint32_t>(std::bit_width(k)) - 1;
    if (width > kLargestLengthBits) throw DJP2CSException(kLengthTooWide);
    const uint32_t length = bits.ReadBits(width);
    // Later packets add to the same segment, so the sum is checked in 64 bits before it goes into
    // the 32-bit field.
    if (uint64_t{segment->length} + length > 0xFFFFFFFF) throw DJP2CSException(kLengthTooWide);
    segment->length += length;
    segment->passes += k;
    block.passes += k;
    newPasses -= k;
    total += length;
  }
  return total;
}

// Remembers a block's share of the packet body, which starts only after the headers of all blocks.
// The pointer stays valid because the block lists are not resized while a packet is read.
struct Contribution {
  DecodeCodeBlock* block;
  uint64_t length;
};

}  // namespace

void ReadPacket(DecodeTile& tile, const PacketPosition& position, uint64_t precinctLimit,
                BoundedInput& input) {
  DecodeTileComponent& tc = tile.components[position.component];
  DecodeResolution& res = tc.resolutions[position.resolution];
  DecodePrecinct& precinct = PrecinctOf(tc, position.resolution, position.precinct, precinctLimit);
  // Recorded before the header is read, so a packet that turns out empty counts as well.
  res.nextLayer[position.precinct] = static_cast<uint16_t>(position.layer + 1);

  HeaderBits bits(input);
  if (!bits.ReadBit()) {
    bits.Align();
    return;
  }
  Vector<Contribution> contributions;
  for (uint32_t b = 0; b < precinct.bandCount; ++b) {
    PrecinctBand& pb = precinct.bands[b];
    const int32_t magnitudeBits = res.bands[b].magnitudeBits;
    for (uint32_t leaf = 0; leaf < pb.blocks.size(); ++leaf) {
      DecodeCodeBlock& block = pb.blocks[leaf];
      const bool included =
          block.passes > 0 ? bits.ReadBit() != 0 : pb.inclusion.Decode(leaf, position.layer + 1, bits);
      if (!included) continue;
      // A pass count is at least 1, so zero passes means that this is the block's first inclusion;
      // the zero planes are coded only then and kept for later packets.
      if (block.passes == 0) {
        uint32_t threshold = 1;
        // The threshold rises until the tree confirms a value below it: with 2 zero planes, 1 and
        // 2 fail and 3 succeeds, leaving 3 - 1 = 2. The check inside bounds the loop on damaged
        // data.
        while (!pb.zeroPlanes.Decode(leaf, threshold, bits)) {
          if (int64_t{threshold} > magnitudeBits) throw DJP2CSException(kBadCodeBlock);
          ++threshold;
        }
        block.zeroPlanes = threshold - 1;
        // Catches a negative `magnitudeBits` when the first threshold succeeds at once, before the
        // unsigned subtraction below could wrap.
        if (int64_t{block.zeroPlanes} > magnitudeBits) throw DJP2CSException(kBadCodeBlock);
        if (uint32_t(magnitudeBits) - block.zeroPlanes > kLargestCodedPlanes)
          throw DJP2CSException(kBadCodeBlock);
      }
      const uint32_t newPasses = ReadPassCount(bits);
      const uint32_t planes = uint32_t(magnitudeBits) - block.zeroPlanes;
      // The topmost coded plane has one pass and each further plane three, so 4 planes allow 10
      // passes. Zero planes are refused first because 3 x 0 - 2 would wrap to a huge limit.
      if (planes == 0 || block.passes + newPasses > 3 * planes - 2) throw DJP2CSException(kBadCodeBlock);
      const uint64_t length = ReadContribution(bits, block, tc.blockStyle, newPasses);
      contributions.push_back({&block, length});
    }
  }
  bits.Align();
  // The bodies follow in the order in which the header listed the blocks, so the list must be
  // walked from front to back.
  for (const Contribution& c : contributions) {
    if (c.length == 0) continue;
    const uint8_t* bytes = input.Take(c.length);
    c.block->Append(bytes, c.length);
  }
}

}  // namespace qz::jp2
