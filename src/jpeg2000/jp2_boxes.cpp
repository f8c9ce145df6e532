/*
 * Parses a JP2 file's leading boxes as nested bounds on one BoundedInput. ReadBoxHeader yields a
 * type and a content length, a BoundScope confines the reads to that content, and the loops count
 * on the end of the scope to pass over whatever was left unread. ReadJP2Boxes runs first and stops
 * right behind the header box, collecting everything in one JP2HeaderBoxes; FindCodestream
 * continues from that position. Malformed input leaves through exceptions, so the structure may be
 * half filled after a throw.
 */
#include "jpeg2000/jp2_boxes.h"

#include <algorithm>
#include <cstring>

#include "jpeg2000/exceptions.h"
#include "qzocore/status.h"

namespace qz::jp2 {
namespace {

// A box whose type is not listed here stops the parse in ReadBoxHeader, even where the caller
// would only have skipped it. Tolerating a further box type therefore starts with an entry in this
// table.
constexpr uint32_t kKnownBoxes[] = {
    BoxType("jP  "), BoxType("ftyp"), BoxType("jp2h"), BoxType("ihdr"), BoxType("bpcc"),
    BoxType("colr"), BoxType("pclr"), BoxType("cmap"), BoxType("cdef"), BoxType("res "),
    BoxType("resc"), BoxType("resd"), BoxType("jp2c"), BoxType("jp2i"), BoxType("xml "),
    BoxType("uuid"), BoxType("uinf"), BoxType("ulst"), BoxType("url "), BoxType("rreq"),
};

constexpr uint32_t kSignature = 0x0D0A870A;
constexpr uint32_t kBrand = BoxType("jp2 ");
constexpr uint32_t kCompressionType = 7;
// The private box that our own files carry in front of the JP2 header: a UUID and one word.
constexpr uint8_t kPrivateUuid[16] = {0xCC, 0x43, 0x3E, 0x17, 0xCE, 0x70, 0x48, 0x8C,
                                      0xB2, 0x07, 0x09, 0x78, 0xB7, 0x06, 0xA3, 0xCC};

enum ColourMethod : uint8_t { kEnumerated = 1, kRestrictedIcc = 2 };

struct BoxHeader {
  uint32_t type;
  uint64_t length;  // of the content
};

// Reads a box header and checks it. At the end of the current bound, returns type 0.
BoxHeader ReadBoxHeader(BoundedInput& input) {
  const uint32_t lbox = input.ReadU32();
  const uint32_t tbox = input.ReadU32();
  if (JP2BoxType(tbox) == 0) throw DJP2BoxException(0);
  // Length 0 means that the box runs to the end of the enclosing bound. Both header words are
  // already consumed, so what remains is exactly the content.
  if (lbox == 0) return {tbox, input.remaining()};
  // Length 1 announces a 64-bit length behind the type. It counts the 16 header bytes, so 16 is an
  // empty box and 20 leaves 4 bytes of content.
  if (lbox == 1) {
    const uint64_t xlbox = input.ReadU64();
    if (xlbox < 16) throw DJP2BoxException(2);
    if (xlbox - 16 > 0xFFFFFFFF) throw DJP2BoxException(3);
    return {tbox, xlbox - 16};
  }
  // Lengths 2 to 7 cannot cover the 8 header bytes, and the subtraction below would wrap to a huge
  // content length.
  if (lbox < 8) throw DJP2BoxException(1);
  return {tbox, lbox - 8};
}

void ReadResolution(BoundedInput& input, JP2Resolution& resolution) {
  resolution.present = true;
  resolution.verticalNumerator = input.ReadU16();
  resolution.verticalDenominator = input.ReadU16();
  resolution.horizontalNumerator = input.ReadU16();
  resolution.horizontalDenominator = input.ReadU16();
  // The exponents are signed bytes: 0xFE is -2, a factor of 0.01.
  resolution.verticalExponent = static_cast<int8_t>(input.ReadU8());
  resolution.horizontalExponent = static_cast<int8_t>(input.ReadU8());
}

void ReadResolutionBox(BoundedInput& input, JP2HeaderBoxes& boxes) {
  while (input.remaining() > 0) {
    const BoxHeader box = ReadBoxHeader(input);
    BoundScope scope(input, box.length);
    if (box.type == BoxType("resc")) ReadResolution(input, boxes.capture);
    if (box.type == BoxType("resd")) ReadResolution(input, boxes.display);
  }
}

// Each colour box overwrites the method of the one before, so the last one decides. An unknown
// method also puts the colour space back to its default, while a restricted ICC box leaves the
// colour space as it was.
void ReadColour(BoundedInput& input, JP2HeaderBoxes& boxes) {
  const uint8_t method = input.ReadU8();
  if (method != kEnumerated && method != kRestrictedIcc) {
    boxes.colourMethod = 0;
    boxes.enumeratedColourSpace = 17;
    return;
  }
  input.Skip(2);  // precedence and approximation
  boxes.colourMethod = method;
  if (method == kEnumerated) boxes.enumeratedColourSpace = input.ReadU32();
}

void ReadPalette(BoundedInput& input, JP2HeaderBoxes& boxes) {
  const uint16_t entries = input.ReadU16();
  const uint8_t columns = input.ReadU8();
  // An empty palette cannot map any index.
  if (entries == 0) throw DJP2BoxException(kEmptyPalette);
  boxes.paletteColumns.clear();
  uint64_t rowBytes = 0;
  for (uint32_t i = 0; i < columns; ++i) {
    const uint8_t b = input.ReadU8();
    // The low seven bits hold the depth minus one and the top bit the sign: 0x07 is 8 bits
    // unsigned, 0x8B is 12 bits signed. Depths thus range from 1 to 128.
    const uint32_t depth = (b & 0x7Fu) + 1;
    boxes.paletteColumns.push_back({depth, (b & 0x80) != 0});
    rowBytes += (depth + 7) / 8;
  }
  // Stands before the assignment because the table's size comes from the file.
  input.Require(entries, rowBytes);
  boxes.paletteValues.assign(size_t{entries} * columns, 0);
  for (uint32_t e = 0; e < entries; ++e) {
    for (uint32_t c = 0; c < columns; ++c) {
      const PaletteColumn& column = boxes.paletteColumns[c];
      const uint32_t bytes = (column.depth + 7) / 8;
      uint64_t value = 0;
      for (uint32_t k = 0; k < bytes; ++k) {
        const uint8_t byte = input.ReadU8();
        // Columns deeper than 64 bits occupy 9 to 16 bytes. The bytes after the eighth are still
        // read, so that the next value starts at its own first byte.
        if (k < 8) value = value << 8 | byte;
      }
      const uint32_t bits = std::min<uint32_t>(column.depth, 64);
      if (bits < 64) value &= (uint64_t{1} << bits) - 1;
      int64_t signedValue = static_cast<int64_t>(value);
      // Sign extension from the column's depth: at 5 bits, 0x1F has bit 4 set, gets all higher
      // bits set too and becomes -1. A 64-bit value needs none, and a shift by 64 would be
      // undefined.
      if (column.isSigned && bits < 64 && (value >> (bits - 1)) & 1) {
        signedValue = static_cast<int64_t>(value | ~((uint64_t{1} << bits) - 1));
      }
      boxes.paletteValues[size_t{e} * columns + c] = signedValue;
    }
  }
  boxes.paletteEntries = entries;
  boxes.hasPalette = true;
}

void ReadMapping(BoundedInput& input, JP2HeaderBoxes& boxes) {
  // An entry takes four bytes; one to three trailing bytes are not read as an entry.
  const size_t count = std::min<size_t>(input.remaining() / 4, 65535);
  boxes.channels.clear();
  for (size_t i = 0; i < count; ++i) {
    ChannelMapping channel;
    channel.component = input.ReadU16();
    channel.mappingType = input.ReadU8();
    channel.paletteColumn = input.ReadU8();
    boxes.channels.push_back(channel);
  }
  boxes.hasMapping = true;
}

// The image header must be the first box inside the JP2 header, since the component count it sets
// is needed for the boxes that follow.
void ReadImageHeader(BoundedInput& input, JP2HeaderBoxes& boxes) {
  const BoxHeader box = ReadBoxHeader(input);
  if (box.type != BoxType("ihdr")) throw DJP2BoxException(4);
  BoundScope scope(input, box.length);
  boxes.height = input.ReadU32();
  boxes.width = input.ReadU32();
  // The signed comparison refuses zero and everything from 2^31 up in one test.
  if (static_cast<int32_t>(boxes.height) < 1 || static_cast<int32_t>(boxes.width) < 1) {
    throw DJP2BoxException(5);
  }
  boxes.components = input.ReadU16();
  if (boxes.components == 0) throw DJP2BoxException(6);
  boxes.bitsPerComponent = input.ReadU8();
  if (input.ReadU8() != kCompressionType) throw DJP2BoxException(7);
  input.Skip(2);  // colourspace unknown, intellectual property
}

void ReadHeaderBox(BoundedInput& input, JP2HeaderBoxes& boxes) {
  ReadImageHeader(input, boxes);
  while (input.remaining() > 0) {
    const BoxHeader box = ReadBoxHeader(input);
    BoundScope scope(input, box.length);
    switch (box.type) {
      case BoxType("bpcc"):
        input.Skip(boxes.components);
        break;
      case BoxType("colr"):
        ReadColour(input, boxes);
        break;
      case BoxType("pclr"):
        ReadPalette(input, boxes);
        break;
      case BoxType("cmap"):
        ReadMapping(input, boxes);
        break;
      case BoxType("res "):
        ReadResolutionBox(input, boxes);
        break;
      default:
        break;
    }
  }
}

// Runs after the whole header box because palette and mapping may come in either order. The flags
// always match the channels in number, and a set flag guarantees that the channel's palette column
// exists.
void SetChannelFlags(JP2HeaderBoxes& boxes) {
  boxes.channelUsesPalette.assign(boxes.channels.size(), 0);
  if (!boxes.hasPalette || !boxes.hasMapping) return;
  for (size_t i = 0; i < boxes.channels.size(); ++i) {
    const ChannelMapping& channel = boxes.channels[i];
    boxes.channelUsesPalette[i] =
        channel.mappingType == 1 && channel.paletteColumn < boxes.paletteColumns.size();
  }
}

}  // namespace

uint32_t JP2BoxType(uint32_t type) {
  return std::find(std::begin(kKnownBoxes), std::end(kKnownBoxes), type) != std::end(kKnownBoxes) ? type : 0;
}

// Signed values are first moved up by half their range, so -128 at 8 bits becomes 0. Shallow
// values are shifted, not stretched: 15 at 4 bits gives 240, while 4095 at 12 bits gives 255. The
// caller must keep entry and column within the palette, as neither is checked here.
uint8_t JP2HeaderBoxes::PaletteValue8(uint32_t entry, uint32_t column) const {
  const PaletteColumn& c = paletteColumns[column];
  int64_t value = paletteValues[size_t{entry} * paletteColumns.size() + column];
  const uint32_t depth = std::min<uint32_t>(c.depth, 63);
  if (c.isSigned) value += int64_t{1} << (depth - 1);
  if (depth < 8) value <<= 8 - depth;
  if (depth > 8) value >>= depth - 8;
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

void ReadJP2Boxes(BoundedInput& input, JP2HeaderBoxes& boxes) {
  {
    const uint32_t lbox = input.ReadU32();
    const uint32_t tbox = input.ReadU32();
    if (tbox != BoxType("jP  ")) throw DJP2FileException(0);
    if (lbox == 1) input.Skip(8);
    const uint64_t length = lbox >= 8 ? lbox - 8 : input.remaining();
    BoundScope scope(input, length);
    if (input.ReadU32() != kSignature) throw DJP2FileException(1);
  }
  {
    const BoxHeader box = ReadBoxHeader(input);
    if (box.type != BoxType("ftyp")) throw DJP2FileException(2);
    BoundScope scope(input, box.length);
    // The brand may stand as the main brand or anywhere in the compatibility list behind the minor
    // version.
    bool compatible = input.ReadU32() == kBrand;
    input.ReadU32();  // minor version
    while (input.remaining() >= 4) compatible |= input.ReadU32() == kBrand;
    if (!compatible) throw DJP2FileException(3);
  }
  for (;;) {
    if (input.remaining() == 0) throw DJP2FileException(4);
    const BoxHeader box = ReadBoxHeader(input);
    BoundScope scope(input, box.length);
    if (box.type == BoxType("uuid")) {
      uint8_t uuid[16];
      std::memcpy(uuid, input.Take(16), 16);
      if (std::memcmp(uuid, kPrivateUuid, 16) == 0) input.ReadU32();
    }
    if (box.type == BoxType("jp2h")) {
      ReadHeaderBox(input, boxes);
      break;
    }
  }
  SetChannelFlags(boxes);
  // Judged only once the header is complete, because a later colour box can replace the method.
  // The value thrown is a library status, not one of the codec's exception classes.
  if (boxes.colourMethod == kRestrictedIcc) throw QZ_ERROR_JPEG2000_COLORSPACE_METHOD;
}

bool FindCodestream(BoundedInput& input) {
  while (input.remaining() > 0) {
    const BoxHeader box = ReadBoxHeader(input);
    if (box.type == BoxType("jp2c")) {
      // This bound stays open on return, unlike the scopes elsewhere, so the caller can take the
      // codestream's size from remaining().
      input.Push(box.length);
      return true;
    }
    BoundScope scope(input, box.length);
  }
  return false;
}

}  // namespace qz::jp2
