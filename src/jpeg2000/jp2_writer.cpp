// The JP2 file that the encoder writes: boxes, codestream marker segments and the tile's packets.
#include <cmath>
#include <cstring>

#include "jpeg2000/byte_chain.h"
#include "jpeg2000/codec.h"
#include "jpeg2000/exceptions.h"
#include "jpeg2000/map_file.h"
#include "jpeg2000/packet_writer.h"
#include "jpeg2000/tile_encoder.h"

namespace qz::jp2 {
namespace {

constexpr uint32_t BoxType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

// The private box that our files carry in front of the JP2 header.
constexpr uint8_t kPrivateUuid[16] = {0xCC, 0x43, 0x3E, 0x17, 0xCE, 0x70, 0x48, 0x8C,
                                      0xB2, 0x07, 0x09, 0x78, 0xB7, 0x06, 0xA3, 0xCC};
constexpr uint32_t kPrivateUuidValue = 0x00080600;

enum EnumeratedColourSpace : uint32_t { kSRGB = 16, kGreyscale = 17 };

enum Marker : uint16_t {
  kSOC = 0xFF4F,
  kSIZ = 0xFF51,
  kCOD = 0xFF52,
  kQCD = 0xFF5C,
  kSOT = 0xFF90,
  kSOD = 0xFF93,
  kEOC = 0xFFD9,
};

// The length stands in front of the content, so nested boxes are built from the inside out, each
// in its own chain, and then moved into the parent. The content chain must not be used afterwards.
void WriteBox(ByteChain& parent, uint32_t type, ByteChain&& content) {
  const uint64_t n = content.count();
  // The 8 header bytes must still fit into 32 bits. Content of 0xFFFFFFF7 bytes gives 0xFFFFFFFF;
  // one byte more would wrap to 0, which means a box without a stated end.
  if (n < 0xFFFFFFF8) {
    parent.WriteU32(static_cast<uint32_t>(n + 8));
    parent.WriteU32(type);
  } else {
    parent.WriteU32(1);
    parent.WriteU32(type);
    parent.WriteU64(n + 16);
  }
  parent.Append(std::move(content));
}

// The stored length counts its own two bytes but not the marker, so content may have at most 65533
// bytes.
void WriteSegment(ByteChain& out, uint16_t marker, ByteChain&& content) {
  out.WriteU16(marker);
  out.WriteU16(static_cast<uint16_t>(content.count() + 2));
  out.Append(std::move(content));
}

struct CaptureResolution {
  uint16_t numerator;
  int8_t exponent;
};

// x ≈ N / 32768 x 10^E.
CaptureResolution EncodeResolution(double value) {
  const float x = static_cast<float>(value);
  // The exponent is chosen so that the value divided by its power of ten lies between 0.1 and 1.
  // For 300 it is 3, the fraction 0.3 becomes the numerator 9830, and a reader gets back about
  // 299.99.
  const float e = std::floor(std::log10(x)) + 1;
  // The range is tested before the conversion because a value outside the range of float makes e
  // infinite, and converting that to int would be undefined.
  const int exponent = e < -128 ? -128 : e > 127 ? 127 : static_cast<int>(e);
  double power = 1;
  double base = 10;
  // Raises ten by repeated squaring: for 3 the factors 10 and 100 are multiplied into 1000. Even
  // for 128 the last, unused squaring only reaches 10^256, which a double holds.
  for (int k = exponent < 0 ? -exponent : exponent; k != 0; k >>= 1) {
    if (k & 1) power *= base;
    base *= base;
  }
  const float q = static_cast<float>(exponent < 0 ? value * power : value / power);
  const float n = std::floor(q * 32768.0f);
  return {static_cast<uint16_t>(n < 0 ? 0 : n > 65535 ? 65535 : n), static_cast<int8_t>(exponent)};
}

// Zero, negative, infinite and NaN values have no usable logarithm. One such value in either
// direction omits the whole resolution box.
bool IsUsableResolution(double value) { return std::isfinite(value) && value > 0; }

void WriteHeaderBox(ByteChain& file, const JP2ImageDesc& image, uint32_t components, uint8_t bitDepthByte,
                    bool palette) {
  ByteChain header;
  ByteChain ihdr;
  // Height goes before width, and in the resolution box below vertical before horizontal. The
  // reader takes the fields in the same order.
  ihdr.WriteU32(image.height);
  ihdr.WriteU32(image.width);
  ihdr.WriteU16(static_cast<uint16_t>(components));
  ihdr.WriteByte(bitDepthByte);
  ihdr.WriteByte(7);  // the only compression type of JP2
  ihdr.WriteByte(0);  // colour space known
  ihdr.WriteByte(0);  // no intellectual property box
  WriteBox(header, BoxType("ihdr"), std::move(ihdr));

  if (IsUsableResolution(image.xResolution) && IsUsableResolution(image.yResolution)) {
    const CaptureResolution vertical = EncodeResolution(image.yResolution);
    const CaptureResolution horizontal = EncodeResolution(image.xResolution);
    ByteChain resc;
    resc.WriteU16(vertical.numerator);
    resc.WriteU16(32768);
    resc.WriteU16(horizontal.numerator);
    resc.WriteU16(32768);
    resc.WriteByte(static_cast<uint8_t>(vertical.exponent));
    resc.WriteByte(static_cast<uint8_t>(horizontal.exponent));
    ByteChain res;
    WriteBox(res, BoxType("resc"), std::move(resc));
    WriteBox(header, BoxType("res "), std::move(res));
  }

  ByteChain colr;
  colr.WriteByte(1);  // enumerated colour space
  colr.WriteByte(0);
  colr.WriteByte(0);
  // A palette image has a single component but shows colours, so the component count alone would
  // label it greyscale.
  colr.WriteU32(components == 3 || palette ? kSRGB : kGreyscale);
  WriteBox(header, BoxType("colr"), std::move(colr));

  if (palette) {
    const uint32_t count = std::min<uint32_t>(image.paletteCount, 256);
    ByteChain pclr;
    pclr.WriteU16(static_cast<uint16_t>(count));
    pclr.WriteByte(3);
    // Depth minus one with the sign bit clear: 8-bit unsigned columns.
    for (int i = 0; i < 3; ++i) pclr.WriteByte(7);
    for (uint32_t i = 0; i < count; ++i) {
      const JP2PaletteEntry& entry = image.paletteEntries[i];
      const uint8_t rgb[] = {entry.red, entry.green, entry.blue};
      pclr.Write(rgb);
    }
    WriteBox(header, BoxType("pclr"), std::move(pclr));
    ByteChain cmap;
    // All three channels draw on component 0, each through its own column, so sample 5 becomes the
    // red, green and blue of entry 5.
    for (uint8_t column = 0; column < 3; ++column) {
      cmap.WriteU16(0);
      cmap.WriteByte(1);  // through the palette
      cmap.WriteByte(column);
    }
    WriteBox(header, BoxType("cmap"), std::move(cmap));
  }
  WriteBox(file, BoxType("jp2h"), std::move(header));
}

void WriteQuantisation(ByteChain& out, const JP2EncodeParams& params, uint32_t bitDepth, uint32_t levels,
                       uint32_t guardBits) {
  ByteChain qcd;
  // The guard bits fill the top three bits of the style byte and the quantisation style the low
  // five; 2 guard bits without quantisation give 0x40.
  const uint8_t guard = static_cast<uint8_t>(guardBits << 5);
  if (params.reversible) {
    qcd.WriteByte(guard | 0);
    // Only exponents are stored on the reversible path, in the top five bits of a byte. The order
    // is LL, then HL, LH and HH for each level, with the exponent raised by the band's gain of 0,
    // 1, 1 and 2.
    qcd.WriteByte(static_cast<uint8_t>(bitDepth << 3));
    for (uint32_t i = 0; i < levels; ++i) {
      qcd.WriteByte(static_cast<uint8_t>((bitDepth + 1) << 3));
      qcd.WriteByte(static_cast<uint8_t>((bitDepth + 1) << 3));
      qcd.WriteByte(static_cast<uint8_t>((bitDepth + 2) << 3));
    }
  } else if (params.quantStepGiven) {
    const QuantStep step = EncoderQuantStep(params);
    // A single step is written, for the LL band; a decoder derives the steps of the other bands
    // from it.
    qcd.WriteByte(guard | 1);
    qcd.WriteU16(static_cast<uint16_t>(step.exponent << 11 | step.mantissa));
  } else {
    qcd.WriteByte(guard | 2);
    // The mantissa is 0 and the exponent equals the band's nominal range, which makes every step
    // exactly 1. At 8 bits HH gets exponent 10, stored as 10 << 11.
    qcd.WriteU16(static_cast<uint16_t>(bitDepth << 11));
    for (uint32_t i = 0; i < levels; ++i) {
      qcd.WriteU16(static_cast<uint16_t>((bitDepth + 1) << 11));
      qcd.WriteU16(static_cast<uint16_t>((bitDepth + 1) << 11));
      qcd.WriteU16(static_cast<uint16_t>((bitDepth + 2) << 11));
    }
  }
  WriteSegment(out, kQCD, std::move(qcd));
}

void WriteCodestream(ByteChain& out, const JP2EncodeParams& params, const JP2ImageDesc& image,
                     EncodePlanes& planes, uint32_t levels, uint8_t ssiz) {
  const uint32_t components = planes.components;
  // The tile first: its guard bits decide the quantisation segment.
  EncodeTile tile;
  EncodeTileData(planes, params, levels, tile);
  ByteChain tilePart;
  tilePart.WriteU16(kSOD);
  // The code-blocks carry what earlier packets have told, such as the pass cursor and the length
  // state, so this has to precede the first WritePacket.
  ResetPacketState(tile);
  // Layer 0 is the only layer, in agreement with the count in COD. The packets carry no position
  // of their own, so the order of this walk must be the progression that COD declares.
  ForEachPacket(tile, [&](uint32_t c, uint32_t r, uint32_t p) { WritePacket(tile, c, r, p, 0, tilePart); });
  // Copied out before the tile is cleared, since the quantisation segment is written later.
  const uint32_t guardBits = tile.guardBits;
  // Only the coded bytes are needed from here on.
  tile = EncodeTile();
  // The planes belong to the caller, who finds the samples gone after this call.
  planes.samples = Vector<int32_t>();

  out.WriteU16(kSOC);
  ByteChain siz;
  siz.WriteU16(0);  // capabilities: Part 1 only
  // Image size, image offset, tile size and tile offset: a single tile covers the whole image from
  // the origin.
  for (uint32_t value : {image.width, image.height, 0u, 0u, image.width, image.height, 0u, 0u})
    siz.WriteU32(value);
  siz.WriteU16(static_cast<uint16_t>(components));
  for (uint32_t c = 0; c < components; ++c) {
    siz.WriteByte(ssiz);
    siz.WriteByte(1);
    siz.WriteByte(1);
  }
  WriteSegment(out, kSIZ, std::move(siz));

  ByteChain cod;
  cod.WriteByte(0);  // default precincts, no SOP, no EPH
  cod.WriteByte(0);  // layer-resolution-component-position
  cod.WriteU16(1);   // layers
  cod.WriteByte(components == 3 && params.useColourTransform ? 1 : 0);
  cod.WriteByte(static_cast<uint8_t>(levels));
  // The code-block exponents are stored less 2, so 6 is written as 4 and means blocks of 64 by 64.
  cod.WriteByte(kEncoderCodeBlockExponent - 2);
  cod.WriteByte(kEncoderCodeBlockExponent - 2);
  cod.WriteByte(0);  // code-block style
  // 1 selects the reversible 5-3 wavelet, 0 the irreversible 9-7.
  cod.WriteByte(params.reversible ? 1 : 0);
  WriteSegment(out, kCOD, std::move(cod));

  WriteQuantisation(out, params, 8 * JP2FormatBytesPerSample(params.outputFormat), levels, guardBits);

  ByteChain sot;
  sot.WriteU16(0);  // tile 0
  // The length runs from the first byte of the SOT marker: 2 for the marker, 2 for the segment
  // length and 8 of content make 12. The SOD marker is already counted in the tile-part.
  sot.WriteU32(static_cast<uint32_t>(12 + tilePart.count()));
  sot.WriteByte(0);
  sot.WriteByte(1);
  WriteSegment(out, kSOT, std::move(sot));
  out.Append(std::move(tilePart));
  out.WriteU16(kEOC);
}

// Copies the bytes because a caller's row need not be aligned for 16-bit access.
template <class Sample>
Sample LoadSample(const uint8_t* at) {
  Sample value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The rows of the image into one plane per component, advancing the caller's cursor row by row.
void ExtractPlanes(JP2ImageDesc& image, EncodePlanes& planes) {
  const uint64_t stride = JP2FormatRowStride(image.outputFormat, image.width);
  const uint32_t bytes = JP2FormatBytesPerSample(image.outputFormat);
  const bool isSigned = JP2FormatIsSigned(image.outputFormat);
  const uint32_t components = planes.components;
  // A reference to the caller's own pointer, so after the loop the caller's cursor stands one
  // stride behind the last row.
  uint8_t*& cursor = *image.rowCursor;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = cursor;
    for (uint32_t c = 0; c < components; ++c) {
      int32_t* out = planes.plane(c) + size_t{y} * image.width;
      const uint8_t* in = row + c * bytes;
      const size_t step = size_t{components} * bytes;
      for (uint32_t x = 0; x < image.width; ++x, in += step) {
        out[x] = bytes == 1 ? int32_t{*in}
                 : isSigned ? int32_t{LoadSample<int16_t>(in)}
                            : int32_t{LoadSample<uint16_t>(in)};
      }
    }
    // Advances by the stride and not by the bytes consumed, as a row may end in padding.
    cursor += stride;
  }
}

}  // namespace

void BuildJP2File(const JP2EncodeParams& params, JP2ImageDesc& image, ByteChain& file) {
  const uint32_t components = JP2FormatComponentCount(image.outputFormat);
  EncodePlanes planes;
  planes.components = components;
  planes.width = image.width;
  planes.height = image.height;
  planes.samples.resize(SaturatingMul(components, image.width, image.height));
  ExtractPlanes(image, planes);

  const bool palette = image.outputFormat == JP2FormatGrey8 && params.paletteMode == kPaletteModeColour;
  const uint8_t ssiz = static_cast<uint8_t>(JP2FormatSsiz(image.outputFormat, true));
  const uint32_t levels = LimitLevels(image.width, image.height, params.maxLevels);
  // The quantisation segment derives its bit depth from the format in the parameters, so the copy
  // takes over the image's format in case the two differ.
  JP2EncodeParams coding = params;
  coding.outputFormat = image.outputFormat;

  // 8 header bytes and the 4-byte signature.
  file.WriteU32(12);
  file.WriteU32(BoxType("jP  "));
  file.WriteU32(0x0D0A870A);
  ByteChain ftyp;
  ftyp.WriteU32(BoxType("jp2 "));
  ftyp.WriteU32(0);
  ftyp.WriteU32(BoxType("jp2 "));
  WriteBox(file, BoxType("ftyp"), std::move(ftyp));
  ByteChain uuid;
  uuid.Write(kPrivateUuid);
  uuid.WriteU32(kPrivateUuidValue);
  WriteBox(file, BoxType("uuid"), std::move(uuid));
  WriteHeaderBox(file, image, components, ssiz, palette);
  // A length of 0 is possible only because this is the last box; nothing may be appended behind
  // the codestream.
  file.WriteU32(0);  // the codestream runs to the end of the file
  file.WriteU32(BoxType("jp2c"));
  WriteCodestream(file, coding, image, planes, levels, ssiz);
}

void EncodeJP2Image(const JP2EncodeParams& params, JP2ImageDesc& image) {
  ByteChain file;
  // The file is built completely in memory first, because opening the output takes its final size.
  // A failed encode therefore never opens the output, but the image's row cursor may already have
  // moved, so a second attempt needs it set back.
  BuildJP2File(params, image, file);
  MapFile output;
  output.OpenWrite(params.filePath, file.count());
  file.Read(output.data(), file.count());
  output.Close();
}

}  // namespace qz::jp2
