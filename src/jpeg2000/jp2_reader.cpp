// The decoder's entry points: boxes, codestream, tiles and rows.
#include <algorithm>
#include <cmath>

#include "jpeg2000/codec.h"
#include "jpeg2000/component_planes.h"
#include "jpeg2000/exceptions.h"
#include "jpeg2000/jp2_boxes.h"
#include "jpeg2000/map_file.h"
#include "jpeg2000/tile_decoder.h"

namespace qz::jp2 {
namespace {

// Rounds up for a non-negative a and a positive b: 5 over 2 gives 3.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Numerator over denominator times a power of ten: 3, 2 and exponent 2 give 150. A zero
// denominator yields 0, the same value that callers see when the file has no capture resolution.
double Resolution(uint16_t numerator, uint16_t denominator, int8_t exponent) {
  if (denominator == 0) return 0;
  return double(numerator) / double(denominator) * std::pow(10.0, exponent);
}

// Which components the output needs; the colour transform needs all of the first three.
void MarkNeeded(const MainHeader& header, const OutputLayout& layout, Vector<ComponentPlane>& planes) {
  for (uint32_t k = 0; k < layout.channelCount; ++k) {
    if (layout.channels[k].kind != ChannelSource::kZero) planes[layout.channels[k].component].needed = true;
  }
  if (header.componentCount() >= 3 && (planes[0].needed || planes[1].needed || planes[2].needed)) {
    planes[0].needed = planes[1].needed = planes[2].needed = true;
  }
  for (uint32_t c = 0; c < header.componentCount(); ++c) {
    ComponentPlane& plane = planes[c];
    if (!plane.needed) continue;
    const ComponentSize& size = header.components[c];
    // Both edges are rounded up before the subtraction. With an image from 1 to 8 and dx 2, the
    // component runs from 1 to 4 and is 3 wide; rounding the extent of 7 by itself would give 4.
    plane.x0 = CeilDiv(header.xosiz, size.dx);
    plane.y0 = CeilDiv(header.yosiz, size.dy);
    plane.width = static_cast<uint32_t>(CeilDiv(header.xsiz, size.dx) - plane.x0);
    plane.height = static_cast<uint32_t>(CeilDiv(header.ysiz, size.dy) - plane.y0);
    // Only needed planes get samples. They start at zero, which is what remains wherever no tile
    // is reconstructed.
    plane.samples.assign(size_t{plane.width} * plane.height, 0);
  }
}

// Collects coded data per tile. The slots are indexed by tile number and stay null until a tile's
// first part arrives, so the parts of different tiles may interleave. It keeps references to the
// input and the main header, which must outlive it.
class CodestreamReader {
 public:
  CodestreamReader(BoundedInput& input, const MainHeader& header, uint64_t codestreamSize)
      : input_(input),
        header_(header),
        limit_(codestreamSize),
        budget_{codestreamSize},
        tiles_(header.tileCount()) {}

  // Reads every tile-part up to EOC or the end of the codestream box.
  void ReadTileParts() {
    if (header_.endedWithoutTiles) return;
    NextMarker next = NextMarker::kTilePart;  // the main header ended at SOT
    while (next == NextMarker::kTilePart) {
      ReadTilePart();
      next = FindTilePart(input_);
    }
    // This check applies only when the data stops without EOC; after an EOC, absent tiles or
    // packets are let through.
    if (next == NextMarker::kEndOfData) {
      // Without EOC the codestream must hold every packet of every tile.
      for (auto& tile : tiles_) {
        // The null test comes first, so a tile that never appeared counts as missing and is not
        // dereferenced.
        if (!tile || HasMorePackets(*tile, header_.components, limit_))
          throw DJP2CSException(kMissingPackets);
      }
    }
  }

  Vector<std::unique_ptr<DecodeTile>>& tiles() { return tiles_; }

 private:
  void ReadTilePart() {
    TilePartHeader part;
    ReadSot(input_, header_, part);
    std::unique_ptr<DecodeTile>& slot = tiles_[part.tile];
    // Taken before the slot is filled, because the marker reader and the building of the tile
    // below both depend on it.
    const bool first = !slot;
    if (first) {
      slot.reset(new DecodeTile);
      slot->index = part.tile;
    }
    DecodeTile& tile = *slot;
    ReadTilePartMarkers(input_, header_, first, part, tile.styles);
    // Follows the marker segments, which can change the tile's styles. Later parts of the same
    // tile continue with the structure built here.
    if (first) BuildTile(header_, tile, budget_);
    if (part.hasChanges) AddProgressionChanges(tile, part.changes);

    const size_t start = input_.position();
    bool unlimited = part.runsToEnd;
    PacketPosition position;
    // With a length of 100 and packets ending at 90 and 120, the second one passes the end, and
    // from then on only the lack of a further packet stops the loop.
    while (unlimited || input_.position() - start < part.dataLength) {
      if (!NextPacket(tile, header_.components, limit_, position)) break;
      ReadPacket(tile, position, limit_, input_);
      // A packet that runs past the tile-part's length drops the length.
      if (input_.position() - start > part.dataLength) unlimited = true;
    }
    if (!unlimited) {
      // Cannot wrap: as long as the length still holds, no packet has ended beyond it. The skip is
      // capped at what the input has left, for a declared length that reaches past the end.
      const uint64_t rest = part.dataLength - (input_.position() - start);
      input_.Skip(std::min<uint64_t>(rest, input_.remaining()));
    }
  }

  BoundedInput& input_;
  const MainHeader& header_;
  uint64_t limit_;
  LayoutBudget budget_;
  Vector<std::unique_ptr<DecodeTile>> tiles_;
};

struct OpenedCodestream {
  JP2HeaderBoxes boxes;
  MainHeader header;
  OutputLayout layout;
  uint64_t size = 0;
};

void OpenCodestream(BoundedInput& input, OpenedCodestream& opened) {
  ReadJP2Boxes(input, opened.boxes);
  if (!FindCodestream(input)) throw DJP2FileException(kNoCodestream);
  // Must be taken before the main header is read, while the remaining bytes are still the entire
  // content of the codestream box.
  opened.size = input.remaining();
  ReadMainHeader(input, opened.header);
  opened.layout = SelectOutput(opened.header, opened.boxes);
}

}  // namespace

// Reads only the boxes and never the codestream, so the size and depth reported are those the
// image header box claims. JP2ReadLayout goes on to the codestream's main header and gives the
// values that decoding compares against.
void ReadJP2HeaderFrom(std::span<const uint8_t> bytes, JP2HeaderInfo& info, bool paletteWanted) {
  BoundedInput input(bytes);
  JP2HeaderBoxes boxes;
  ReadJP2Boxes(input, boxes);
  info.height = boxes.height;
  info.width = boxes.width;
  info.components = boxes.components;
  info.bitDepth = (boxes.bitsPerComponent & 0x7Fu) + 1;
  info.isSigned = boxes.bitsPerComponent >> 7;
  info.paletteCount = 0;
  info.xResolution = info.yResolution = 0;
  if (boxes.capture.present) {
    const JP2Resolution& r = boxes.capture;
    info.xResolution = Resolution(r.horizontalNumerator, r.horizontalDenominator, r.horizontalExponent);
    info.yResolution = Resolution(r.verticalNumerator, r.verticalDenominator, r.verticalExponent);
  }
  if (paletteWanted && boxes.mappedChannels() == 3) {
    // The cap at 256 also keeps the index within the byte used for channels that bypass the
    // palette.
    info.paletteCount = std::min<uint32_t>(boxes.paletteEntries, 256);
    for (uint32_t i = 0; i < info.paletteCount; ++i) {
      uint8_t value[3];
      for (uint32_t k = 0; k < 3; ++k) {
        value[k] = boxes.channelUsesPalette[k] ? boxes.PaletteValue8(i, boxes.channels[k].paletteColumn)
                                               : uint8_t(i);
      }
      info.palette[i] = {value[0], value[1], value[2]};
    }
  }
}

void DecodeJP2ImageFrom(std::span<const uint8_t> bytes, JP2ImageDesc& image) {
  BoundedInput input(bytes);
  OpenedCodestream opened;
  OpenCodestream(input, opened);
  const MainHeader& header = opened.header;
  const OutputLayout& layout = opened.layout;
  // The caller made room for the image its header box describes; any other image is refused.
  if (layout.width != image.width || layout.height != image.height || layout.format != image.outputFormat) {
    throw DJP2CSException(kBufferMismatch);
  }
  Vector<ComponentPlane> planes(header.componentCount());
  MarkNeeded(header, layout, planes);
  CodestreamReader reader(input, header, opened.size);
  reader.ReadTileParts();
  // Each tile is released as soon as its samples are in the planes, so the coded data shrinks
  // while decoding proceeds. Rows are written only after the last tile, since one row can cross
  // several of them.
  for (auto& tile : reader.tiles()) {
    if (tile) ReconstructTile(header, *tile, planes);
    tile.reset();
  }
  WriteOutputRows(header, opened.boxes, layout, planes, *image.rowCursor);
  // Reached only on success; any exception above leaves the palette with the image.
  JP2Palette::Release(image);
}

void JP2ReadLayout(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height, uint32_t& format) {
  BoundedInput input(bytes);
  OpenedCodestream opened;
  OpenCodestream(input, opened);
  width = opened.layout.width;
  height = opened.layout.height;
  format = opened.layout.format;
}

void ReadJP2Header(const JP2EncodeParams& params, JP2HeaderInfo& info, bool paletteWanted) {
  MapFile file;
  file.OpenRead(params.filePath);
  ReadJP2HeaderFrom(file.bytes(), info, paletteWanted);
}

void DecodeJP2Image(const JP2EncodeParams& params, JP2ImageDesc& image) {
  MapFile file;
  // The mapping has to stay open during the whole decode, because the input reads straight from
  // its bytes.
  file.OpenRead(params.filePath);
  DecodeJP2ImageFrom(file.bytes(), image);
}

}  // namespace qz::jp2
