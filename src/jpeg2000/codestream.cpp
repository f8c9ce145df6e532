/*
 * Parses the marker segments of a JPEG 2000 codestream into header structures and resolves which
 * settings hold for a tile or component. ReadMainHeader comes first, then ReadSot and
 * ReadTilePartMarkers for a tile-part, with FindTilePart leading on to the next one. Whoever meets
 * an SOT marker consumes it, and ReadSot counts on that. Segments are parsed inside a BoundScope,
 * so bytes that a parser leaves unread are skipped when the scope closes. The lookups at the end
 * let tile settings override those of the main header, which must have been read successfully.
 */
#include "jpeg2000/codestream.h"

#include <algorithm>

#include "jpeg2000/exceptions.h"
#include "qzocore/status.h"

namespace qz::jp2 {
namespace {

enum Marker : uint16_t {
  kSOC = 0xFF4F,
  kSIZ = 0xFF51,
  kCOD = 0xFF52,
  kCOC = 0xFF53,
  kQCD = 0xFF5C,
  kQCC = 0xFF5D,
  kRGN = 0xFF5E,
  kPOC = 0xFF5F,
  kPPM = 0xFF60,
  kPPT = 0xFF61,
  kSOT = 0xFF90,
  kSOD = 0xFF93,
  kEOC = 0xFFD9,
};

constexpr uint32_t kLargestSize = 0x7FFFFFFF;
constexpr uint32_t kLargestTileCount = 65535;
constexpr uint32_t kLargestPrecision = 31;
constexpr uint32_t kLargestBlockArea = 12;  // exponents summed
constexpr uint32_t kLargestResolution = 33;

// Reads a marker segment's length and opens a bound on the rest of it.
uint64_t ReadSegmentLength(BoundedInput& input) {
  // The stored length counts its own two bytes but not the marker. A value below 2 would wrap
  // around in the subtraction. Callers either open a bound of the returned size or skip that many
  // bytes.
  const uint16_t length = input.ReadU16();
  if (length < 2) throw DJP2MarkerException(0);
  return length - 2u;
}

// Everything after the Scod or Scoc byte.
void ReadComponentStyle(BoundedInput& input, bool precincts, ComponentCodingStyle& style) {
  style.levels = input.ReadU8();
  // Must precede the loop below, which writes levels + 1 entries of the precinct arrays.
  if (style.levels > kMaxLevels) throw DJP2MarkerException(3);
  const uint32_t width = input.ReadU8() & 0x0F;
  if (width > 8) throw DJP2MarkerException(4);
  const uint32_t height = input.ReadU8() & 0x0F;
  if (height > 8) throw DJP2MarkerException(5);
  // The file stores each exponent less 2. Codes 4 and 4 give 6 + 6 = 12, a block of 64 x 64, which
  // is just allowed; codes 8 and 0 give 1024 x 4 and pass too, while 5 and 4 sum to 13 and are
  // refused.
  style.blockWidthExponent = width + 2;
  style.blockHeightExponent = height + 2;
  if (style.blockWidthExponent + style.blockHeightExponent > kLargestBlockArea) {
    throw DJP2MarkerException(kCodeBlockTooLarge);
  }
  const uint8_t blockStyle = input.ReadU8();
  // Bit 6 selects a different block coder and bit 7 mixes code-block layouts: neither is read here.
  if (blockStyle & 0xC0) throw DJP2CSUnsuppException(kUnknownCodingMode);
  style.blockStyle = blockStyle;
  const uint8_t transform = input.ReadU8();
  if (transform > 1) throw DJP2MarkerException(6);
  style.reversible = transform;
  for (uint32_t r = 0; r <= style.levels; ++r) {
    // Without explicit sizes a precinct spans 2^15 samples each way.
    uint8_t x = 15, y = 15;
    if (precincts) {
      const uint8_t b = input.ReadU8();
      x = b & 0x0F;
      y = b >> 4;
      // Above resolution 0 the subbands are half the size of the resolution, so a precinct's
      // exponent is one lower in them. A minimum of 1 keeps that from going below 0.
      if (r > 0) {
        x = std::max<uint8_t>(x, 1);
        y = std::max<uint8_t>(y, 1);
      }
    }
    style.precinctX[r] = x;
    style.precinctY[r] = y;
  }
}

std::shared_ptr<const CodingStyle> ReadCod(BoundedInput& input) {
  auto style = MakeShared<CodingStyle>();
  const uint8_t scod = input.ReadU8();
  const uint8_t order = input.ReadU8();
  if (order > kCPRL) throw DJP2MarkerException(2);
  style->progression = order;
  style->layers = input.ReadU16();
  if (style->layers == 0) throw DJP2CSException(kBadGeometry);
  const uint8_t mct = input.ReadU8();
  if (mct > 1) throw DJP2CSUnsuppException(kUnknownCodingMode);
  style->colourTransform = mct == 1;
  style->sop = (scod & 2) != 0;
  style->eph = (scod & 4) != 0;
  // Bit 0 of Scod tells whether a precinct byte per resolution follows the transform byte.
  ReadComponentStyle(input, (scod & 1) != 0, style->component);
  return style;
}

void ReadCoc(BoundedInput& input, uint32_t components, HeaderStyles& styles) {
  const uint32_t c = input.ReadComponentIndex(components);
  // Checked before the index reaches componentCoding, whose size is the component count. A
  // repeated segment for the same component replaces the earlier one.
  if (c >= components) throw DJP2CSException(3);
  auto style = MakeShared<ComponentCodingStyle>();
  const uint8_t scoc = input.ReadU8();
  ReadComponentStyle(input, (scoc & 1) != 0, *style);
  styles.componentCoding[c] = std::move(style);
}

std::shared_ptr<const Quantization> ReadQuantization(BoundedInput& input) {
  auto q = MakeShared<Quantization>();
  const uint8_t sqcd = input.ReadU8();
  q->guardBits = sqcd >> 5;
  // The low five bits hold the style; values above 2 are read as style 0, which has one byte per
  // step and no mantissa.
  q->style = (sqcd & 0x1F) > 2 ? 0 : (sqcd & 0x1F);
  if (q->style == 0) {
    while (input.remaining() > 0) q->steps.push_back({0, int32_t(input.ReadU8() >> 3)});
  } else {
    // Style 1 carries a single step from which Step derives the rest; style 2 fills the segment
    // with two-byte steps, and an odd last byte is left to the caller's scope.
    const size_t count = q->style == 1 ? 1 : input.remaining() / 2;
    for (size_t i = 0; i < count; ++i) {
      // The exponent is in the top 5 bits and the mantissa in the low 11: 0x4A10 gives exponent 9
      // and mantissa 528.
      const uint16_t v = input.ReadU16();
      q->steps.push_back({v & 0x7FFu, int32_t(v >> 11)});
    }
  }
  return q;
}

void ReadQcc(BoundedInput& input, uint32_t components, HeaderStyles& styles) {
  const uint32_t c = input.ReadComponentIndex(components);
  if (c >= components) throw DJP2CSException(4);
  styles.componentQuantization[c] = ReadQuantization(input);
}

void ReadPoc(BoundedInput& input, uint32_t components, Vector<ProgressionChange>& changes) {
  // An entry has five bytes of fixed fields and two component indices of one or two bytes each.
  // The loop stops at an incomplete entry, and entries of repeated segments add up in the list.
  const uint32_t entryBytes = components < 257 ? 7 : 9;
  while (input.remaining() >= entryBytes) {
    ProgressionChange change;
    change.resolutionStart = input.ReadU8();
    if (change.resolutionStart > kLargestResolution) throw DJP2MarkerException(7);
    change.componentStart = input.ReadComponentIndex(components);
    if (change.componentStart > components) throw DJP2MarkerException(8);
    change.layerEnd = input.ReadU16();
    change.resolutionEnd = input.ReadU8();
    if (change.resolutionEnd > kLargestResolution) throw DJP2MarkerException(7);
    if (change.resolutionEnd < change.resolutionStart) throw DJP2MarkerException(9);
    change.componentEnd = input.ReadComponentIndex(components);
    if (change.componentEnd > components) throw DJP2MarkerException(8);
    // A one-byte index cannot express 256, so 0 stands for it. This follows the range check, so
    // the end can exceed the component count.
    if (change.componentEnd == 0 && components < 257) change.componentEnd = 256;
    if (change.componentEnd < change.componentStart) throw DJP2MarkerException(10);
    change.order = input.ReadU8();
    if (change.order > kCPRL) throw DJP2MarkerException(kBadProgressionOrder);
    changes.push_back(change);
  }
}

// Rounds up for a >= 0 and b > 0: 1000 over 256 gives 1255 / 256 = 4.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

void ReadSiz(BoundedInput& input, MainHeader& header) {
  BoundScope scope(input, ReadSegmentLength(input));
  input.ReadU16();  // capabilities
  uint32_t values[8];
  for (uint32_t& v : values) {
    v = input.ReadU32();
    // With every value below 2^31, the tile counts below multiply without overflow in 64 bits.
    if (v > kLargestSize) throw DJP2MarkerException(1);
  }
  header.xsiz = values[0];
  header.ysiz = values[1];
  header.xosiz = values[2];
  header.yosiz = values[3];
  header.xtsiz = values[4];
  header.ytsiz = values[5];
  header.xtosiz = values[6];
  header.ytosiz = values[7];
  const uint32_t components = input.ReadU16();
  if (components == 0 || header.xtsiz == 0 || header.ytsiz == 0) throw DJP2CSException(kBadGeometry);
  if (header.xsiz <= header.xosiz || header.ysiz <= header.yosiz) throw DJP2CSException(kBadGeometry);
  // Each component takes three bytes; a truncated segment is refused before the list grows.
  input.Require(components, 3);
  header.components.clear();
  for (uint32_t c = 0; c < components; ++c) {
    const uint8_t ssiz = input.ReadU8();
    ComponentSize size;
    // The stored depth is one less than the precision, and the top bit marks signed samples: 0x87
    // is signed with 8 bits.
    size.precision = (ssiz & 0x7Fu) + 1;
    size.isSigned = (ssiz & 0x80) != 0;
    size.dx = input.ReadU8();
    size.dy = input.ReadU8();
    if (size.precision > kLargestPrecision) throw DJP2MarkerException(kPrecisionTooHigh);
    if (size.dx == 0 || size.dy == 0) throw DJP2CSException(kBadGeometry);
    header.components.push_back(size);
  }
  // A tile grid that starts right of the image area is moved left by whole tiles.
  if (header.xtosiz > header.xosiz)
    header.xtosiz -= CeilDiv(header.xtosiz - header.xosiz, header.xtsiz) * header.xtsiz;
  // The same for rows: with a grid start of 100, an image start of 30 and tiles 50 high, it moves
  // up by two tiles to 0.
  if (header.ytosiz > header.yosiz)
    header.ytosiz -= CeilDiv(header.ytosiz - header.yosiz, header.ytsiz) * header.ytsiz;
  // The first tile must reach into the image area, or tile 0 would be empty.
  if (header.xtosiz + header.xtsiz <= header.xosiz || header.ytosiz + header.ytsiz <= header.yosiz) {
    throw DJP2CSException(kBadGeometry);
  }
  const int64_t wide = CeilDiv(header.xsiz - header.xtosiz, header.xtsiz);
  const int64_t high = CeilDiv(header.ysiz - header.ytosiz, header.ytsiz);
  // Keeps every tile index within the 16 bits that an SOT segment has for it.
  if (wide * high > kLargestTileCount) throw DJP2CSException(kBadGeometry);
  header.tilesWide = static_cast<uint32_t>(wide);
  header.tilesHigh = static_cast<uint32_t>(high);
  // A null entry means that the component has no setting of its own and follows the default. The
  // lists are sized here because ReadCoc and ReadQcc index them directly.
  header.styles.componentCoding.assign(components, nullptr);
  header.styles.componentQuantization.assign(components, nullptr);
}

uint16_t ReadMarker(BoundedInput& input) { return input.ReadU16(); }

}  // namespace

StepSize Quantization::Step(uint32_t levels, uint32_t resolution, uint32_t orientation) const {
  if (style == 1) {
    const StepSize base = steps.empty() ? StepSize{0, 0} : steps[0];
    // Only the base step is stored. With 5 levels, resolutions 0 and 1 both use its exponent, and
    // each further resolution lowers it by one, down to 4 less at resolution 5.
    if (resolution == 0) return base;
    // T.800 E-5: the exponent of decomposition level n is ε0 - N_L + n.
    const int32_t n = int32_t(levels - resolution + 1);
    return {base.mantissa, base.exponent - int32_t(levels) + n};
  }
  // The list holds one step for resolution 0, then three per resolution, with orientations counted
  // from 1: resolution 2, orientation 1 is at index 4. A band past the end of the list gets a zero
  // step.
  const size_t index = resolution == 0 ? 0 : 1 + size_t{3} * (resolution - 1) + (orientation - 1);
  return index < steps.size() ? steps[index] : StepSize{0, 0};
}

Rect TileRect(const MainHeader& header, uint32_t tile) {
  const int64_t p = tile % header.tilesWide;
  const int64_t q = tile / header.tilesWide;
  Rect r;
  // Tiles are numbered row by row, and the outer ones are cut to the image area. With the grid at
  // 0, tiles 256 wide and an image ending at 1000, the fourth tile spans 768 to 1000, its end
  // exclusive.
  r.x0 = std::max<int64_t>(header.xtosiz + p * header.xtsiz, header.xosiz);
  r.y0 = std::max<int64_t>(header.ytosiz + q * header.ytsiz, header.yosiz);
  r.x1 = std::min<int64_t>(header.xtosiz + (p + 1) * header.xtsiz, header.xsiz);
  r.y1 = std::min<int64_t>(header.ytosiz + (q + 1) * header.ytsiz, header.ysiz);
  return r;
}

void ReadMainHeader(BoundedInput& input, MainHeader& header) {
  if (ReadMarker(input) != kSOC) throw DJP2CSException(1);
  if (ReadMarker(input) != kSIZ) throw DJP2CSException(2);
  ReadSiz(input, header);
  const uint32_t components = header.componentCount();
  for (;;) {
    const uint16_t marker = ReadMarker(input);
    // The loop ends with SOT consumed but its length unread, as ReadSot expects. EOC has no length
    // field, so it too must be caught before the segment is opened.
    if (marker == kSOT) break;
    if (marker == kEOC) {
      header.endedWithoutTiles = true;
      break;
    }
    // Closing this scope moves the cursor to the segment's end, which is all that markers without
    // a case need.
    BoundScope scope(input, ReadSegmentLength(input));
    switch (marker) {
      case kCOD:
        header.styles.coding = ReadCod(input);
        break;
      case kCOC:
        ReadCoc(input, components, header.styles);
        break;
      case kQCD:
        header.styles.quantization = ReadQuantization(input);
        break;
      case kQCC:
        ReadQcc(input, components, header.styles);
        break;
      case kPOC:
        ReadPoc(input, components, header.changes);
        break;
      case kRGN:
        throw DJP2CSUnsuppException(4);
      case kPPM:
        throw DJP2CSUnsuppException(2);
      default:
        break;
    }
  }
  // Checked after the loop because the segments may come in any order and a later one replaces an
  // earlier one. A stream that ended without tiles must pass as well.
  if (header.styles.coding == nullptr) throw DJP2CSException(5);
  if (header.styles.coding->layers >= 2) throw QZ_ERROR_JPEG2000_MULTIPLE_LAYERS;
  if (header.styles.quantization == nullptr) throw DJP2CSException(6);
}

NextMarker FindTilePart(BoundedInput& input) {
  for (;;) {
    // Running out of data exactly between segments is reported as a result, not thrown; a single
    // stray byte still throws in ReadMarker.
    if (input.remaining() == 0) return NextMarker::kEndOfData;
    const uint16_t marker = ReadMarker(input);
    if (marker == kSOT) return NextMarker::kTilePart;
    if (marker == kEOC) return NextMarker::kEnd;
    input.Skip(ReadSegmentLength(input));
  }
}

void ReadSot(BoundedInput& input, const MainHeader& header, TilePartHeader& part) {
  // The marker is already consumed, so its first byte is two back. Psot counts from there.
  part.start = input.position() - 2;
  BoundScope scope(input, ReadSegmentLength(input));
  part.tile = input.ReadU16();
  if (part.tile >= header.tileCount()) throw DJP2CSException(0);
  part.psot = input.ReadU32();
  input.ReadU8();  // tile-part index
  input.ReadU8();  // tile-part count
}

void ReadTilePartMarkers(BoundedInput& input, const MainHeader& header, bool firstOfTile,
                         TilePartHeader& part, HeaderStyles& tileStyles) {
  const uint32_t components = header.componentCount();
  part.hasChanges = false;
  part.changes.clear();
  // Only the component lists are reset. The tile-wide coding and quantization keep what they hold,
  // so each tile needs a fresh HeaderStyles. In later tile-parts the style segments are skipped,
  // while progression changes are accepted in all of them.
  if (firstOfTile) {
    tileStyles.componentCoding.assign(components, nullptr);
    tileStyles.componentQuantization.assign(components, nullptr);
  }
  for (;;) {
    const uint16_t marker = ReadMarker(input);
    // SOD has no length field; the packet data starts right after it.
    if (marker == kSOD) break;
    BoundScope scope(input, ReadSegmentLength(input));
    switch (marker) {
      case kCOD:
        if (firstOfTile) tileStyles.coding = ReadCod(input);
        break;
      case kCOC:
        if (firstOfTile) ReadCoc(input, components, tileStyles);
        break;
      case kQCD:
        if (firstOfTile) tileStyles.quantization = ReadQuantization(input);
        break;
      case kQCC:
        if (firstOfTile) ReadQcc(input, components, tileStyles);
        break;
      case kPOC:
        ReadPoc(input, components, part.changes);
        part.hasChanges = true;
        break;
      case kRGN:
        throw DJP2CSUnsuppException(4);
      case kPPM:
      case kPPT:
        throw DJP2CSUnsuppException(2);
      default:
        break;
    }
  }
  // With a 12-byte SOT segment and the SOD marker the header is 14 bytes, so a Psot of 1000 leaves
  // 986 bytes of data. A Psot of 0, or one too small for the header, makes the part run to the
  // end; one equal to the header length means an empty part.
  const uint64_t headerLength = input.position() - part.start;
  part.dataLength = part.psot >= headerLength ? part.psot - headerLength : 0;
  part.runsToEnd = part.psot == 0 || part.psot < headerLength;
}

const ComponentCodingStyle& ComponentStyle(const HeaderStyles& tile, const HeaderStyles& main, uint32_t c) {
  // The tile's component setting wins, then the tile's default, then the main header's component
  // setting, then its default. A tile-wide COD thus overrides a main header COC. The tile list may
  // still be empty, hence the size check; the main list always covers a valid component.
  if (c < tile.componentCoding.size() && tile.componentCoding[c]) return *tile.componentCoding[c];
  if (tile.coding) return tile.coding->component;
  if (main.componentCoding[c]) return *main.componentCoding[c];
  return main.coding->component;
}

const Quantization& ComponentQuantization(const HeaderStyles& tile, const HeaderStyles& main, uint32_t c) {
  // Same precedence as in ComponentStyle, decided separately: a tile can replace its quantization
  // and keep the main header's coding style.
  if (c < tile.componentQuantization.size() && tile.componentQuantization[c]) {
    return *tile.componentQuantization[c];
  }
  if (tile.quantization) return *tile.quantization;
  if (main.componentQuantization[c]) return *main.componentQuantization[c];
  return *main.quantization;
}

const CodingStyle& TileCodingStyle(const HeaderStyles& tile, const HeaderStyles& main) {
  return tile.coding ? *tile.coding : *main.coding;
}

}  // namespace qz::jp2
