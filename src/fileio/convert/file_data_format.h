// How one row of pixels lies in a file, and the pixels that only files hold.
#pragma once

#include <cstdint>
#include <optional>

#include "core/image/pixel_types.h"
#include "sbk/checked.h"

namespace qz {

// Multi-byte values are in the host's order; a format whose files store another order swaps its rows.
enum FileDataFormat : uint32_t {
  FileData1Bit = 0,  // the first pixel of a byte in its bit 7
  FileData2Bit = 1,  // the first pixel in bits 7-6
  FileData4Bit = 2,  // the first pixel in the high nibble
  FileDataU8 = 3,
  FileDataU16 = 5,
  FileDataI16 = 6,
  FileDataC16 = 7,  // 5:5:5, blue in the low bits
  FileDataRGB24 = 8,
  FileDataRGBPlanar = 9,  // raw files only; their reader makes RGB24 rows of it
  FileDataU32 = 10,
  FileDataI32 = 11,
  FileDataRGB32 = 12,
  FileDataFloat32 = 13,
  FileDataComplexU48 = 14,
  FileDataComplex64 = 15,
  FileDataHSL32 = 17,
  FileDataRGB48 = 18,
  FileDataRGBU64 = 19,
  FileDataRGBU64Reversed = 20,
};

// Set before a header is written, to show that the header writer chose none.
inline constexpr uint32_t kNoFileDataFormat = 0xFFFFFFFF;

// The image type that holds a file's data without loss. Others are QZ_ERROR_UNSUPPORTED_FILE_DATA_TYPE.
ImageType ImageTypeOfFileData(uint32_t format);

// Bits of one pixel of `format`; 0 for a code of no format.
uint32_t BitsPerFileDataPixel(uint32_t format);

// The format of indices or grey values of 1, 2, 4 or 8 bits; none for other sizes.
constexpr std::optional<FileDataFormat> IndexFormatOfBits(uint32_t bits) {
  switch (bits) {
    case 1:
      return FileData1Bit;
    case 2:
      return FileData2Bit;
    case 4:
      return FileData4Bit;
    case 8:
      return FileDataU8;
  }
  return std::nullopt;
}

// The bytes of `width` pixels of `bitsPerPixel` bits each, packed: the last byte may be filled in part.
constexpr uint64_t PackedRowBytes(uint64_t bitsPerPixel, uint64_t width) {
  return DivideRoundingUp(bitsPerPixel * width, 8);
}

// The layouts of file pixels that are no image's.
struct PixelRGB24 {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

struct PixelRGB48 {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

struct PixelRGBU64Reversed {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
  uint16_t alpha;
};

struct PixelC16 {
  uint16_t value;
};

// Two unsigned 24-bit little-endian integers: the real part, then the imaginary part.
struct PixelComplexU48 {
  uint8_t bytes[6];
};

using PixelU32 = uint32_t;
using PixelI32 = int32_t;

static_assert(sizeof(PixelRGB24) == 3 && sizeof(PixelRGB48) == 6 && sizeof(PixelRGBU64Reversed) == 8 &&
              sizeof(PixelC16) == 2 && sizeof(PixelComplexU48) == 6);

// Index rows of 1, 2 or 4 bits, read most significant field first.
template <int kBits>
struct SubBytePixel {
  static constexpr int bits = kBits;
};

template <class T>
inline constexpr bool kIsSubByte = false;
template <int kBits>
inline constexpr bool kIsSubByte<SubBytePixel<kBits>> = true;

}  // namespace qz
