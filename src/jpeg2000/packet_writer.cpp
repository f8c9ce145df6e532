/*
 * Turns the coding passes assigned to a layer into a packet, or only into its byte count. Both go
 * through WriteHeader, which walks the bands of one precinct and codes their code-blocks through a
 * bit writer; the sink type decides whether bytes are stored or added up. Each packet moves
 * cursors, length indicators and tag-tree state that the next layer's packet builds on, so the
 * layers of a precinct go in ascending order. A trial count therefore needs ResetPacketState
 * before the real writing.
 */
#include "jpeg2000/packet_writer.h"

#include <bit>

namespace qz::jp2 {
namespace {

// Header bits, most significant first; a byte after 0xFF carries only seven (T.800 B.10.1).
template <class Sink>
class PacketBitWriter {
 public:
  explicit PacketBitWriter(Sink& sink) : sink_(sink) {}

  void WriteBit(uint32_t bit) {
    if (bit) byte_ |= 1u << position_;
    if (--position_ < 0) {
      lastWasFF_ = byte_ == 0xFF;
      sink_.Byte(uint8_t(byte_));
      byte_ = 0;
      position_ = lastWasFF_ ? 6 : 7;
    }
  }

  void WriteBits(uint32_t value, uint32_t count) {
    while (count-- > 0) WriteBit((value >> count) & 1);
  }

  // T.800 Table B.4.
  void WritePassCount(uint32_t n) {
    // Takes 1 to 164 passes. Each range ends just before the all-ones code that opens the next: 5
    // gives 1110, 6 gives 1111 00000, 36 gives 1111 11110, and 37 gives nine ones followed by
    // seven zeros.
    if (n == 1) {
      WriteBits(0, 1);
    } else if (n == 2) {
      WriteBits(2, 2);
    } else if (n <= 5) {
      WriteBits(0xC | (n - 3), 4);
    } else if (n <= 36) {
      WriteBits(0x1E0 | (n - 6), 9);
    } else {
      WriteBits(0xFF80 | (n - 37), 16);
    }
  }

  // A header never ends on 0xFF: the byte after one is written even if empty.
  void Finish() {
    // The padding bits are zeros, so a partly filled last byte cannot itself be 0xFF.
    if (lastWasFF_ || position_ != 7) sink_.Byte(uint8_t(byte_));
    byte_ = 0;
    position_ = 7;
    lastWasFF_ = false;
  }

 private:
  Sink& sink_;
  uint32_t byte_ = 0;
  int position_ = 7;
  bool lastWasFF_ = false;
};

// Bodies collect in a chain of their own because a code-block hands over its bytes while header
// bits of later code-blocks are still to come.
struct ChainSink {
  ByteChain& header;
  ByteChain& body;
  void Byte(uint8_t value) { header.WriteByte(value); }
  void Body(const EncodeCodeBlock& block, uint32_t start, uint32_t end) {
    body.Write({block.bytes.get() + start, end - start});
  }
};

struct CountingSink {
  uint64_t count = 0;
  void Byte(uint8_t) { ++count; }
  void Body(const EncodeCodeBlock&, uint32_t start, uint32_t end) { count += end - start; }
};

// The value must be at least 1; zero would wrap around.
uint32_t FloorLog2(uint32_t value) { return static_cast<uint32_t>(std::bit_width(value)) - 1; }

int32_t MissingBitPlanes(const EncodeTile& tile, const EncodeBand& band, const EncodeCodeBlock& block) {
  // With 2 guard bits, exponent 8 and 6 coded bit-planes, 2 + 8 - 1 - 6 = 3 planes are missing.
  const int32_t p = int32_t(tile.guardBits) + band.exponent - 1 - int32_t(block.bitPlanes);
  return p < 0 ? 0 : p;
}

template <class Sink>
void WriteBandHeader(const EncodeTile& tile, const EncodeBand& band, EncodePrecinct& precinct, uint32_t layer,
                     PacketBitWriter<Sink>& bits, Sink& sink) {
  const uint32_t count = static_cast<uint32_t>(precinct.blocks.size());
  // All leaves are set before the first Encode, because inner nodes hold minima: a leaf set later
  // could lower a node whose bits are already written.
  for (uint32_t i = 0; i < count; ++i) {
    EncodeCodeBlock& block = precinct.blocks[i];
    if (layer == 0)
      precinct.zeroPlanes.SetLeaf(i, static_cast<uint32_t>(MissingBitPlanes(tile, band, block)));
    if (block.cursor < block.passes.size() && block.passes[block.cursor].layer == int32_t(layer) &&
        block.firstInclusion) {
      precinct.inclusion.SetLeaf(i, layer);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    EncodeCodeBlock& block = precinct.blocks[i];
    const bool contributes =
        block.cursor < block.passes.size() && block.passes[block.cursor].layer == int32_t(layer);
    if (block.firstInclusion) {
      // Asks whether the block's first layer is below layer + 1, that is, whether it is included
      // by now. Once included, a block needs just one plain bit per packet.
      precinct.inclusion.Encode(i, layer + 1, bits);
    } else {
      bits.WriteBit(contributes);
    }
    if (!contributes) continue;
    if (block.firstInclusion) {
      // The rising threshold spells out the exact value: 3 in a tree of one node gives 0, 0, 0, 1,
      // and the call with threshold 4 ends the loop.
      for (uint32_t threshold = 1; !precinct.zeroPlanes.Encode(i, threshold, bits); ++threshold) {
      }
    }
    uint32_t last = block.cursor;
    while (last + 1 < block.passes.size() && block.passes[last + 1].layer == int32_t(layer)) ++last;
    const uint32_t passes = last - block.cursor + 1;
    bits.WritePassCount(passes);
    // The encoder ends no segment early, so the new passes form one codeword segment.
    const uint32_t start = block.passes[block.cursor].start;
    const uint32_t length = block.passes[last].end - start;
    // The length field has lblock + floor(log2(passes)) bits, and each 1 written first widens it
    // by one. For 100 bytes in 5 passes with lblock 3, 7 - 2 - 3 = 2, so 110 is written, lblock
    // becomes 5 and the length takes 5 + 2 = 7 bits.
    const int32_t needed =
        int32_t(std::bit_width(length)) - int32_t(FloorLog2(passes)) - int32_t(block.lblock);
    const uint32_t increment = needed > 0 ? uint32_t(needed) : 0;
    for (uint32_t k = 0; k < increment; ++k) bits.WriteBit(1);
    bits.WriteBit(0);
    block.lblock += increment;
    bits.WriteBits(length, block.lblock + FloorLog2(passes));
    sink.Body(block, start, start + length);
    block.cursor = last + 1;
    block.firstInclusion = false;
  }
}

template <class Sink>
void WriteHeader(EncodeTile& tile, uint32_t component, uint32_t resolution, uint32_t precinct, uint32_t layer,
                 Sink& sink) {
  PacketBitWriter<Sink> bits(sink);
  // The leading 1 marks the packet as not empty; it is written even when no block contributes.
  bits.WriteBit(1);
  for (EncodeBand& band : tile.components[component].resolutions[resolution].bands) {
    EncodePrecinct& cell = band.precincts[precinct];
    if (!cell.blocks.empty()) WriteBandHeader(tile, band, cell, layer, bits, sink);
  }
  bits.Finish();
}

}  // namespace

void WritePacket(EncodeTile& tile, uint32_t component, uint32_t resolution, uint32_t precinct, uint32_t layer,
                 ByteChain& out) {
  ByteChain body;
  ChainSink sink{out, body};
  WriteHeader(tile, component, resolution, precinct, layer, sink);
  out.Append(std::move(body));
}

uint64_t CountPacketBytes(EncodeTile& tile, uint32_t component, uint32_t resolution, uint32_t precinct,
                          uint32_t layer) {
  CountingSink sink;
  WriteHeader(tile, component, resolution, precinct, layer, sink);
  return sink.count;
}

void ResetPacketState(EncodeTile& tile) {
  for (EncodeTileComponent& component : tile.components) {
    for (EncodeResolution& resolution : component.resolutions) {
      for (EncodeBand& band : resolution.bands) {
        for (EncodePrecinct& precinct : band.precincts) {
          precinct.inclusion.Reset();
          precinct.zeroPlanes.Reset();
          for (EncodeCodeBlock& block : precinct.blocks) {
            block.cursor = 0;
            // T.800 starts the length indicator at 3, and a decoder counts the increments from
            // there.
            block.lblock = 3;
            block.firstInclusion = true;
          }
        }
      }
    }
  }
}

}  // namespace qz::jp2
