/*
 * Reads and writes Windows bitmaps, both in files and in memory blocks, through one set of row
 * routines. The dibMode_ flag picks the side: TakeBytes and TakeByte hide it from the header,
 * colour table and row decoders, while WriteHeader and WriteRow branch on it. In reading,
 * ReadHeader settles size, stride, masks and row format, BeginRead then finds the pixels and
 * resets the decoder, and ReadRow takes the stored rows strictly in order. In writing, WriteHeader
 * fixes the layout that WriteRow relies on, and the last WriteRow of a file patches the final
 * lengths into the header.
 */
#include "fileio/bmp/bmp_file_io.h"
#include "fileio/calibration_units.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/guard.h"
#include "core/image/layout.h"
#include "fileio/format_set.h"
#include "fileio/rgb_rows.h"

namespace qz {
namespace {

// PutLittle32 and the pixel loops copy whole words with memcpy and never swap bytes, so a
// big-endian host would mix up lengths and channels.
static_assert(std::endian::native == std::endian::little, "bitmap fields are read as they lie in memory");

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kWrittenHeaderBytes = kFileHeaderSize + kInfoHeaderSize;

enum BmpCompression : uint32_t { kNone = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

constexpr uint32_t kWriteOptionRle8 = 1;
constexpr size_t kMaxColourTable = 256;
constexpr uint32_t kChunkBytes = 1 << 18;

// Pixels per metre of one step of each calibration unit, 1 to 11.
constexpr double kUnitsPerMetre[] = {1e10,
                                     1e6,
                                     1000,
                                     100,
                                     1,
                                     0.001,
                                     39370078.7,
                                     39.37007874015748,
                                     3.280839895013124,
                                     0.0005399568034557235,
                                     0.000621371192237334};

// Rounds a row up to whole 32-bit words. Five 24-bit pixels are 120 bits, rounded to 128, so 15
// bytes of pixels take a stride of 16. The sum is 64-bit, so that a wide row does not overflow
// before the division.
uint32_t StrideOf(uint64_t bits, int64_t width) {
  return static_cast<uint32_t>(((bits * static_cast<uint64_t>(width) + 31) & ~uint64_t{31}) / 8);
}

// Doubles as the check of the bit count: ReadInfo calls it only for the exception that an unknown
// depth throws.
FileDataFormat FormatOfBits(uint32_t bits) {
  if (const std::optional<FileDataFormat> indices = IndexFormatOfBits(bits)) return *indices;
  switch (bits) {
    case 16:
      return FileDataC16;
    case 24:
      return FileDataRGB24;
    case 32:
      return FileDataRGB32;
  }
  throw QZ_ERROR_INVALID_FILE_HEADER;
}

// Moves the top bit of a masked channel to the top of the pixel word, or T - L bits lower for a channel
// narrower than its target width T. A negative result is a right shift.
int ShiftOfMask(uint32_t mask, uint32_t bitsPerPixel) {
  // An empty mask has no top bit to place; its channel comes out as 0 whatever the shift.
  if (mask == 0) return 0;
  const int target = bitsPerPixel == 16 ? 5 : 8;
  const int zeros = std::countr_zero(mask);
  const int length = std::bit_width(mask) - zeros;
  // For 16 bits, mask 0x7E0 has 5 zeros and length 6, so the shift is 16 - 11 = 5 and bit 10 goes
  // to bit 15. Mask 0xF000 has length 4, one short of 5, so the shift is -1 and its top bit lands
  // on bit 14.
  return static_cast<int>(bitsPerPixel) - (zeros + length) - (target - std::min(length, target));
}

uint32_t Shifted(uint32_t value, int shift) {
  // C++ leaves a shift of a 32-bit value by 32 or more undefined, so the result is set to 0 here.
  if (shift >= 32 || shift <= -32) return 0;
  return shift >= 0 ? value << shift : value >> -shift;
}

void PutLittle32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

}  // namespace

BMPFileIO::BMPFileIO() : FileIO(kFileTypeBmp, kFileIndexBmp) {}

// `whenShort` matters for files only. In memory the cursor just moves on by `size`, so successive
// calls read successive fields.
void BMPFileIO::TakeBytes(void* data, size_t size, KPLIBError_enum whenShort) {
  if (dibMode_) {
    std::memcpy(data, dibReadCursor_, size);
    dibReadCursor_ += size;
    return;
  }
  ReadBytes(data, size, whenShort);
}

// Serves the run-length decoder, which learns how much to read one code at a time. End of file in
// the middle of a row ends the read with an exception.
uint8_t BMPFileIO::TakeByte() {
  if (dibMode_) return *dibReadCursor_++;
  const int byte = getc(file_);
  if (byte == EOF) throw QZ_ERROR_UNABLE_TO_READ_DATA;
  return static_cast<uint8_t>(byte);
}

void BMPFileIO::ReadInfo(ByteReader& reader) {
  info_.headerSize = reader.Read<uint32_t>();
  // The 12-byte header has unsigned 16-bit sizes and no compression, resolution or mask fields.
  // Those members are left alone, and the sign checks below are not needed.
  if (info_.headerSize == kCoreHeaderSize) {
    info_.width = reader.Read<uint16_t>();
    info_.height = reader.Read<uint16_t>();
    info_.planes = reader.Read<uint16_t>();
    info_.bits = reader.Read<uint16_t>();
    FormatOfBits(info_.bits);
    return;
  }
  info_.width = reader.Read<int32_t>();
  info_.height = reader.Read<int32_t>();
  info_.planes = reader.Read<uint16_t>();
  info_.bits = reader.Read<uint16_t>();
  info_.compression = reader.Read<uint32_t>();
  info_.imageSize = reader.Read<uint32_t>();
  info_.xPelsPerMeter = reader.Read<int32_t>();
  info_.yPelsPerMeter = reader.Read<int32_t>();
  info_.coloursUsed = reader.Read<uint32_t>();
  info_.importantColours = reader.Read<uint32_t>();
  // Only the 108-byte header carries the masks inside itself; for the 40-byte one ReadColourTable
  // takes them from the bytes that follow. The rest of the long header is not used.
  if (info_.headerSize == kV4HeaderSize) {
    for (uint32_t& mask : info_.masks) mask = reader.Read<uint32_t>();
  }
  // Checked before anything is allocated for the header's colour table.
  FormatOfBits(info_.bits);
  // A negative height is legal and means rows from the top down. INT32_MIN is refused because
  // ReadHeader negates the height, and its positive counterpart does not fit in 32 bits.
  if (info_.width < 0 || info_.height == INT32_MIN || info_.compression > kBitFields)
    throw QZ_ERROR_INVALID_FILE_HEADER;
}

// `bytesLeft` is what the file holds after the header; a memory bitmap vouches for itself.
void BMPFileIO::ReadColourTable(bool readPixels, Palette* palette, uint64_t bytesLeft) {
  const bool core = info_.headerSize == kCoreHeaderSize;
  // Bitmaps with masks have them in place of a colour table, so this branch leaves without
  // touching `palette`.
  if (info_.compression == kBitFields) {
    if (info_.bits != 16 && info_.bits != 32) throw QZ_ERROR_INVALID_FILE_HEADER;
    if (info_.headerSize == kInfoHeaderSize) {
      uint8_t masks[12];
      TakeBytes(masks, sizeof masks, QZ_ERROR_FILE_IO);
      std::memcpy(info_.masks, masks, sizeof masks);
    }
    return;
  }
  // A table behind a deeper bitmap's header may stay unread: the pixels are found by their own
  // offset or pointer, not by reading on.
  if (info_.bits > 8) return;
  // A count of 0 stands for the full table, so 4 bits give 16 entries. Counts are kept in 64 bits,
  // so that multiplying a large 32-bit count by the entry size cannot wrap past the length check.
  const uint64_t count = core || info_.coloursUsed == 0 ? uint64_t{1} << info_.bits : info_.coloursUsed;
  const uint64_t entrySize = core ? 3 : 4;
  // A table longer than the file fails as its short read would, before anything is allocated for it.
  if (count * entrySize > bytesLeft) throw core ? QZ_ERROR_UNABLE_TO_READ_DATA : QZ_ERROR_FILE_IO;
  Vector<uint8_t> table(count * entrySize);
  TakeBytes(table.data(), table.size(), core ? QZ_ERROR_UNABLE_TO_READ_DATA : QZ_ERROR_FILE_IO);
  // The table is read before this test, so a truncated one fails even when the caller wants no
  // palette.
  if (!readPixels || !palette) return;
  palette->resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    // Entries are stored blue, green, red; the fourth byte of the longer form is ignored.
    const uint8_t* entry = &table[i * entrySize];
    (*palette)[i] = {entry[2], entry[1], entry[0]};
  }
}

// Returns false for a wrong signature or a size that the file cannot hold, and throws for a header
// size other than 12, 40 or 108. Both branches fill info_ through ReadInfo, and the common part
// below derives the row layout from it.
bool BMPFileIO::ReadHeader(bool readPixels, Palette* palette, const uint32_t*) {
  uint64_t bytesLeft = UINT64_MAX;
  if (dibMode_) {
    uint32_t headerSize;
    // Copied rather than dereferenced, since the caller's header need not be aligned for a 32-bit
    // read.
    std::memcpy(&headerSize, dibHeader_, 4);
    if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize)
      throw QZ_ERROR_UNSUPPORTED_FILE_TYPE;
    ByteReader reader(ByteSpan(dibHeader_, headerSize));
    ReadInfo(reader);
    // The cursor is lent to ReadColourTable, which reads from just behind the header, and then put
    // back on the pixels, which may lie in another block altogether.
    const uint8_t* pixels = dibReadCursor_;
    dibReadCursor_ = dibHeader_ + headerSize;
    ReadColourTable(readPixels, palette, bytesLeft);
    dibReadCursor_ = pixels;
  } else {
    const uint64_t fileSize = GetFileSize(file_);
    std::rewind(file_);
    // The 14 bytes of the file header plus the first field of the info header, which tells how
    // much more to read.
    uint8_t bytes[kFileHeaderSize + 4];
    ReadBytes(bytes, 2, QZ_ERROR_FILE_IO);
    if (bytes[0] != 'B' || bytes[1] != 'M') return false;
    ReadBytes(bytes + 2, sizeof bytes - 2, QZ_ERROR_FILE_IO);
    ByteReader fields(ByteSpan(bytes + 2, sizeof bytes - 2));
    const uint32_t sizeField = fields.Read<uint32_t>();
    fields.Skip(4);
    pixelOffset_ = fields.Read<uint32_t>();
    const uint32_t headerSize = fields.Read<uint32_t>();
    // The difference wraps in 32 bits and is then taken as signed. A size field of 0 with offset
    // 54 gives -54 and passes, while 1000 with offset 54 gives 946 and is refused for a file of
    // 100 bytes.
    if (static_cast<int64_t>(static_cast<int32_t>(sizeField - pixelOffset_)) > static_cast<int64_t>(fileSize))
      return false;
    if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize)
      throw QZ_ERROR_UNSUPPORTED_FILE_TYPE;
    uint8_t header[kV4HeaderSize];
    // The size field has been consumed already, so it is put back in front to give ReadInfo the
    // same layout as a header in memory.
    std::memcpy(header, &headerSize, 4);
    ReadBytes(header + 4, headerSize - 4, QZ_ERROR_FILE_IO);
    ByteReader reader(ByteSpan(header, headerSize));
    ReadInfo(reader);
    // The clamp keeps the unsigned subtraction from wrapping to a huge remainder, which would
    // disarm the colour table's length check.
    bytesLeft = fileSize - std::min<uint64_t>(fileSize, kFileHeaderSize + headerSize);
    ReadColourTable(readPixels, palette, bytesLeft);
  }

  // A height of -5 means five rows stored from the top down. height_ is kept positive, and
  // MapRowIndex uses bottomUp_ to pick the image row.
  bottomUp_ = info_.height > 0;
  width_ = static_cast<int32_t>(info_.width);
  height_ = static_cast<int32_t>(bottomUp_ ? info_.height : -info_.height);
  compression_ = info_.compression;
  xPelsPerMeter_ = info_.xPelsPerMeter;
  yPelsPerMeter_ = info_.yPelsPerMeter;
  uint32_t bits = info_.bits;
  // Plain 16-bit and 32-bit pixels are given the standard 5-5-5 or 8-8-8 masks and go through
  // ReadBitFieldsRow, so ReadRow needs no separate path for them. This replaces masks that a
  // 108-byte header brought along.
  if (compression_ == kNone && (bits == 16 || bits == 32)) {
    compression_ = kBitFields;
    if (bits == 16) {
      info_.masks[0] = 0x7C00, info_.masks[1] = 0x3E0, info_.masks[2] = 0x1F;
    } else {
      info_.masks[0] = 0xFF0000, info_.masks[1] = 0xFF00, info_.masks[2] = 0xFF;
    }
  }
  if (compression_ == kBitFields) {
    // Right shifts are negative and wrap in the unsigned byte: -1 is kept as 255. ReadBitFieldsRow
    // casts back to int8_t to recover the sign.
    for (int i = 0; i < 3; ++i) shifts_[i] = static_cast<uint8_t>(ShiftOfMask(info_.masks[i], bits));
  }
  // Must use the depth stored in the file, before the run-length case below raises 4 bits to 8.
  strideBytes_ = StrideOf(bits, width_);
  if (compression_ == kRle8 || compression_ == kRle4) {
    // The decoder delivers one byte for each pixel.
    bits = 8;
    strideBytes_ = static_cast<uint32_t>(width_);
  }
  dataFormat_ = FormatOfBits(bits);
  bitsPerFilePixel_ = static_cast<int32_t>(bits);
  // Only the pixels of a row are handed on; its padding stays in the file.
  rowBytes_ = static_cast<uint32_t>(PackedRowBytes(bits, static_cast<uint64_t>(width_)));
  return true;
}

// Must follow ReadHeader, whose layout it adapts to the image's type, and precede the first
// ReadRow.
void BMPFileIO::BeginRead() {
  // 24-bit rows go straight into an RGB32 image, without a converter.
  expandRows_ = compression_ == kNone && dataFormat_ == FileDataRGB24 && imageType_ == QZ_IMAGE_RGB32;
  if (expandRows_) {
    // Stored rows are read a chunk at a time.
    chunkRows_ =
        std::max(1u, std::min(kChunkBytes / std::max(strideBytes_, 1u), static_cast<uint32_t>(height_)));
    swapRow_.resize(uint64_t{chunkRows_} * strideBytes_);
    // Marks the chunk as used up, so that the first ReadRow loads one.
    chunkNext_ = chunkRows_;
    rowsLeft_ = static_cast<uint32_t>(height_);
    // Rows are now handed out as four bytes a pixel, so rowBytes_ no longer describes the stored
    // row.
    rowBytes_ = 4 * static_cast<uint32_t>(width_);
  }
  rleState_ = RleState::kCode;
  rleSkipRows_ = 0;
  rleColumn_ = 0;
  // The pixels need not follow the colour table directly, so the file is positioned by the
  // header's offset. In memory the cursor already stands on them.
  if (!dibMode_ && fseeko(file_, pixelOffset_, SEEK_SET) != 0) throw QZ_ERROR_UNABLE_TO_READ_DATA;
}

// Leaves the source at the start of the next stored row. Strides are multiples of 4, so at most 3
// bytes are passed over and the small buffer is enough.
void BMPFileIO::SkipPadding() {
  const uint32_t padding = strideBytes_ - (expandRows_ ? 3 * static_cast<uint32_t>(width_) : rowBytes_);
  if (padding == 0) return;
  if (dibMode_) {
    dibReadCursor_ += padding;
    return;
  }
  uint8_t bytes[4];
  ReadBytes(bytes, padding);
}

void BMPFileIO::ReadRow(uint8_t* row) {
  switch (compression_) {
    case kNone:
      if (expandRows_) {
        if (chunkNext_ == chunkRows_) {
          // The last chunk may be smaller: 200 rows in chunks of 87 are read as 87, 87 and 26. The
          // chunk includes the padding of its rows, so SkipPadding is not called on this path.
          const uint32_t rows = std::min(chunkRows_, rowsLeft_);
          TakeBytes(swapRow_.data(), uint64_t{rows} * strideBytes_);
          rowsLeft_ -= rows;
          chunkNext_ = 0;
        }
        ExpandBgrRow(swapRow_.data() + uint64_t{chunkNext_++} * strideBytes_, row, width_);
        return;
      }
      TakeBytes(row, rowBytes_);
      SkipPadding();
      // The file stores blue first, while the RGB24 row handed on has red first.
      if (dataFormat_ == FileDataRGB24) SwapRedBlue24(row, static_cast<uint64_t>(width_));
      return;
    case kRle8:
    case kRle4:
      ReadRleRow(row);
      return;
    case kBitFields:
      ReadBitFieldsRow(row);
      return;
  }
  throw QZ_ERROR_UNABLE_TO_READ_DATA;
}

// Decodes codes until one ends the row; reaching the full width does not end it. Both depths
// deliver one byte a pixel, and pixels that no code sets stay 0.
void BMPFileIO::ReadRleRow(uint8_t* row) {
  const uint32_t width = static_cast<uint32_t>(width_);
  std::memset(row, 0, width);
  // Rows inside a delta consume no input. They must be counted off before the next code is read,
  // or the picture would move up.
  if (rleSkipRows_ > 0) {
    --rleSkipRows_;
    return;
  }
  // Rows after the end-of-bitmap code come out as zeros without reading further.
  if (rleState_ == RleState::kEndOfBitmap) return;
  const bool four = compression_ == kRle4;
  uint64_t x = std::exchange(rleColumn_, 0);
  // Pixels past the row are dropped.
  const auto put = [&](uint8_t value) {
    if (x < width) row[x] = value;
    ++x;
  };
  for (;;) {
    const uint8_t count = TakeByte();
    if (count != 0) {
      // A nonzero count is a run. In 8-bit coding 03 07 gives 7 7 7; in 4-bit coding the two
      // halves alternate, so 05 12 gives 1 2 1 2 1.
      const uint8_t value = TakeByte();
      for (uint32_t k = 0; k < count; ++k) {
        put(!four ? value : k % 2 == 0 ? value >> 4 : value & 0x0F);
      }
      continue;
    }
    // After a zero count, 0 ends the row, 1 ends the bitmap, 2 is a delta, and 3 or more is a
    // number of literal pixels.
    const uint8_t escape = TakeByte();
    if (escape == 0) break;
    if (escape == 1) {
      rleState_ = RleState::kEndOfBitmap;
      break;
    }
    if (escape == 2) {
      const uint8_t dx = TakeByte();
      const uint8_t dy = TakeByte();
      x += dx;
      // A delta without rows only moves right, and decoding goes on in this row.
      if (dy == 0) continue;
      // A delta of 5 columns and 3 rows ends this row, yields two rows of zeros, and lets the
      // third continue from the column saved in rleColumn_.
      rleSkipRows_ = dy - 1u;
      rleColumn_ = static_cast<uint32_t>(std::min<uint64_t>(x, width));
      break;
    }
    if (!four) {
      for (uint32_t k = 0; k < escape; ++k) put(TakeByte());
      // Literal groups fill whole 16-bit words, so an odd number of bytes is followed by one
      // filler byte that must be consumed.
      if (escape % 2) TakeByte();
    } else {
      uint8_t byte = 0;
      for (uint32_t k = 0; k < escape; ++k) {
        if (k % 2 == 0) byte = TakeByte();
        put(k % 2 == 0 ? byte >> 4 : byte & 0x0F);
      }
      // Two pixels share a byte, so 5 or 6 pixels take 3 bytes and need a filler, while 7 or 8
      // take 4 and need none.
      if (escape % 4 == 1 || escape % 4 == 2) TakeByte();
    }
  }
  if (!dibMode_ && std::ferror(file_)) throw QZ_ERROR_UNABLE_TO_READ_DATA;
}

// Converts in place, to 5-5-5 for 16 bits and to 0x00RRGGBB for 32. Source and result pixels have
// equal size, so each is read before it is overwritten.
void BMPFileIO::ReadBitFieldsRow(uint8_t* row) {
  TakeBytes(row, rowBytes_);
  SkipPadding();
  const uint32_t red = info_.masks[0], green = info_.masks[1], blue = info_.masks[2];
  const int redShift = static_cast<int8_t>(shifts_[0]);
  const int greenShift = static_cast<int8_t>(shifts_[1]);
  const int blueShift = static_cast<int8_t>(shifts_[2]);
  if (info_.bits == 16) {
    for (int32_t x = 0; x < width_; ++x) {
      uint16_t p;
      std::memcpy(&p, row + 2 * x, 2);
      // Each channel sits at the top of the 16-bit word after its shift and is moved down to its
      // field. Green under mask 0x7E0 goes from bit 15 to bit 9, and & 0x3E0 drops its sixth bit.
      const uint32_t value = ((Shifted(p & green, greenShift) >> 6) & 0x3E0) |
                             ((Shifted(p & blue, blueShift) >> 11) & 0x1F) |
                             ((Shifted(p & red, redShift) >> 1) & 0x7C00);
      const auto out = static_cast<uint16_t>(value);
      std::memcpy(row + 2 * x, &out, 2);
    }
    return;
  }
  for (int32_t x = 0; x < width_; ++x) {
    uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    // With the standard masks 0x00112233 gives g = 0x22000000, b = 0x00330000 and r = 0x11000000,
    // which the shifts below join to 0x00112233 again. The AND masks cut off low bits of channels
    // wider than 8 bits, which would spill into a neighbour.
    const uint32_t g = Shifted(p & green, greenShift) & ~0x00FF0000u;
    const uint32_t b = Shifted(p & blue, blueShift) >> 8;
    const uint32_t r = Shifted(p & red, redShift) & ~0x00FFFF00u;
    const uint32_t out = ((((g | b) >> 8) | r) >> 8);
    std::memcpy(row + 4 * x, &out, 4);
  }
}

// `row` counts in file order: in a bottom-up bitmap of 10 rows, row 0 is image row 9.
uint8_t* BMPFileIO::GetWriteRowPointer(const Image& image, int row) {
  return static_cast<uint8_t*>(PixelAddress(image, 0, MapRowIndex(row)));
}

uint8_t* BMPFileIO::GetReadRowPointer(Image& image, int row) {
  return static_cast<uint8_t*>(PixelAddress(image, 0, MapRowIndex(row)));
}

Calibration BMPFileIO::GetCalibration() const {
  // Without both resolutions there is no calibration; this also avoids a division by zero.
  // Otherwise a step is the metres from pixel to pixel, the reciprocal of the stored value.
  if (xPelsPerMeter_ == 0 || yPelsPerMeter_ == 0) return {};
  return {kCalibrationUnitMetre, 1.0f / static_cast<float>(xPelsPerMeter_),
          1.0f / static_cast<float>(yPelsPerMeter_)};
}

void BMPFileIO::SetCalibration(const Calibration& calibration) {
  // Cleared first, so that every early return below leaves zeros, which GetCalibration reads as no
  // calibration.
  xPelsPerMeter_ = yPelsPerMeter_ = 0;
  if (calibration.stepX == 0.0f || calibration.stepY == 0.0f) return;
  if (calibration.unit < 1 || calibration.unit > std::size(kUnitsPerMetre)) return;
  const double factor = kUnitsPerMetre[calibration.unit - 1];
  // Steps become pixels per metre with the fraction dropped: unit 3 has the factor 1000, so a step
  // of 0.5 gives 2000. Negative or NaN steps fail the test below.
  const double x = std::trunc(factor / static_cast<double>(calibration.stepX));
  const double y = std::trunc(factor / static_cast<double>(calibration.stepY));
  // The fields are signed 32-bit: a resolution that they cannot hold is none.
  const auto fits = [](double value) { return value >= 1.0 && value <= 2147483647.0; };
  if (!fits(x) || !fits(y)) return;
  xPelsPerMeter_ = static_cast<int32_t>(x);
  yPelsPerMeter_ = static_cast<int32_t>(y);
}

void BMPFileIO::GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const {
  // Null options count as no compression; other ids leave `value` as it was.
  if (id == kWriteOptionRle8) value = options && options[1] != 0 ? 1 : 0;
}

void BMPFileIO::WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) {
  // The file is put together in memoryOutput(), because WriteRow has to go back and patch lengths
  // in its header.
  memoryMode_ = true;
  if (imageType_ != QZ_IMAGE_U8 && imageType_ != QZ_IMAGE_RGB32) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (!dibMode_) FileIO::WriteHeader(options, palette);
  swapRow_.clear();
  compression_ = kNone;
  rowsWritten_ = 0;
  size_t count;
  uint32_t bits;
  if (imageType_ == QZ_IMAGE_U8) {
    // An 8-bit bitmap gets all 256 entries, whatever the palette's length.
    count = kMaxColourTable;
    dataFormat_ = FileDataU8;
    bits = 8;
    uint32_t rle = 0;
    GetWriteOption(options, kWriteOptionRle8, rle);
    if (rle) compression_ = kRle8;
  } else {
    count = std::min(palette.size(), kMaxColourTable);
    // The image's rows are taken as they are and packed to 24 bits here.
    dataFormat_ = FileDataRGB32;
    bits = 24;
  }
  bitsPerFilePixel_ = static_cast<int32_t>(bits);
  Vector<uint8_t> table(count * 4, 0);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* entry = &table[i * 4];
    if (i < palette.size()) {
      entry[0] = palette[i].blue, entry[1] = palette[i].green, entry[2] = palette[i].red;
    } else {
      // Reached only with 256 entries, so the divisor is 255 and entry i becomes grey i. A palette
      // of 16 colours is thus followed by greys 16 to 255.
      entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i * 255 / (count - 1));
    }
  }
  bottomUp_ = true;
  packedBytes_ = static_cast<uint32_t>(uint64_t{bits} * static_cast<uint64_t>(width_) / 8);
  // Three widths differ for RGB32: five pixels take 20 bytes in the image, 15 packed and 16 with
  // padding.
  rowBytes_ = imageType_ == QZ_IMAGE_RGB32 ? 4 * static_cast<uint32_t>(width_) : packedBytes_;
  if (compression_ == kRle8) {
    // Coded rows have no padding. The pixel size computed from this is provisional, since the
    // coded length is known only after the last row.
    strideBytes_ = packedBytes_;
    encoder_.emplace(packedBytes_);
  } else {
    strideBytes_ = StrideOf(bits, width_);
  }
  const uint32_t tableBytes = static_cast<uint32_t>(table.size());
  const uint64_t pixelBytes = uint64_t{strideBytes_} * static_cast<uint64_t>(height_);
  if (dibMode_) {
    uint8_t* block = dibTarget_.block;
    if (!block) {
      const uint64_t size = kInfoHeaderSize + tableBytes + pixelBytes;
      block = static_cast<uint8_t*>(dibTarget_.globalBlock ? std::malloc(size) : Allocate(size));
      if (!block) throw QZ_ERROR_OUT_OF_MEMORY;
      // Recorded at once, so that WriteDib can release the block if a later step throws.
      dibMade_ = block;
      dibCursor_ = block + kInfoHeaderSize + tableBytes;
      if (dibTarget_.pixels) *dibTarget_.pixels = dibCursor_;
    } else {
      // With a block from the caller, only header and colour table go there, 40 + 1024 bytes for
      // an 8-bit image. The pixels go to the address that the caller supplies.
      dibCursor_ = NonNull(*NonNull(dibTarget_.pixels));
    }
    ByteWriter header;
    header.Write<uint32_t>(kInfoHeaderSize);
    header.Write<int32_t>(width_);
    header.Write<int32_t>(height_);
    header.Write<uint16_t>(1);
    header.Write<uint16_t>(static_cast<uint16_t>(bits));
    header.Write<uint32_t>(compression_);
    header.Write<uint32_t>(static_cast<uint32_t>(pixelBytes));
    header.Write<int32_t>(xPelsPerMeter_);
    header.Write<int32_t>(yPelsPerMeter_);
    header.Write<uint32_t>(static_cast<uint32_t>(count));
    header.Write<uint32_t>(static_cast<uint32_t>(count));
    std::memcpy(block, header.bytes().data(), kInfoHeaderSize);
    if (tableBytes) std::memcpy(block + kInfoHeaderSize, table.data(), tableBytes);
    return;
  }
  // The zeros past the packed pixels are the padding that WriteRow writes along with each row.
  if (imageType_ == QZ_IMAGE_RGB32) swapRow_.assign(strideBytes_, 0);
  pixelOffset_ = kWrittenHeaderBytes + tableBytes;
  memoryOutput().reserve(pixelOffset_ + pixelBytes);
  ByteWriter header;
  header.Write<uint8_t>('B');
  header.Write<uint8_t>('M');
  // This length and the image size below are replaced by WriteRow after the last row.
  header.Write<uint32_t>(static_cast<uint32_t>(pixelBytes + pixelOffset_));
  header.Write<uint16_t>(0);
  header.Write<uint16_t>(0);
  header.Write<uint32_t>(pixelOffset_);
  header.Write<uint32_t>(kInfoHeaderSize);
  header.Write<int32_t>(width_);
  header.Write<int32_t>(height_);
  header.Write<uint16_t>(1);
  header.Write<uint16_t>(static_cast<uint16_t>(bits));
  header.Write<uint32_t>(compression_);
  header.Write<uint32_t>(static_cast<uint32_t>(uint64_t{bits} * static_cast<uint64_t>(width_) *
                                               static_cast<uint64_t>(height_) / 8));
  header.Write<int32_t>(xPelsPerMeter_);
  header.Write<int32_t>(yPelsPerMeter_);
  header.Write<uint32_t>(static_cast<uint32_t>(count));
  header.Write<uint32_t>(static_cast<uint32_t>(count));
  WriteBytes(header.bytes().data(), header.size());
  if (tableBytes) WriteBytes(table.data(), tableBytes);
}

void BMPFileIO::WriteRow(const uint8_t* row) {
  const uint32_t padding = strideBytes_ - packedBytes_;
  const bool colour = imageType_ == QZ_IMAGE_RGB32;
  if (compression_ == kRle8) {
    encoder_->Encode(std::span(row, packedBytes_), memoryOutput());
    // Each coded row ends with 0 0, except the last, whose 0 1 ends the bitmap. The row count must
    // therefore be raised only after this.
    const uint8_t end[2] = {0, static_cast<uint8_t>(rowsWritten_ < height_ - 1 ? 0 : 1)};
    WriteBytes(end, 2);
  } else if (dibMode_) {
    if (colour) {
      PackRgb32Row(row, dibCursor_, width_, true);
    } else {
      std::memcpy(dibCursor_, row, packedBytes_);
    }
    std::memset(dibCursor_ + packedBytes_, 0, padding);
    dibCursor_ += strideBytes_;
  } else if (colour) {
    PackRgb32Row(row, swapRow_.data(), width_, true);
    WriteBytes(swapRow_.data(), strideBytes_);
  } else {
    static constexpr uint8_t kZeros[4] = {};
    WriteBytes(row, packedBytes_);
    WriteBytes(kZeros, padding);
  }
  ++rowsWritten_;
  // The rest runs once, after a file's last row, when the true length is known.
  if (dibMode_ || rowsWritten_ != height_) return;
  Vector<uint8_t>& out = memoryOutput();
  if (out.size() >= 0x80000000u) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  const auto length = static_cast<uint32_t>(out.size());
  // Offset 2 is the file length and 14 + 20 = 34 the image size. For 5 by 2 pixels of 24 bits
  // without a table these are 86 and 32.
  PutLittle32(&out[2], length);
  PutLittle32(&out[kFileHeaderSize + 20], length - pixelOffset_);
}

void BMPFileIO::EndWrite() {
  // WriteHeader skipped the base class for memory bitmaps, so its counterpart is skipped as well.
  if (!dibMode_) FileIO::EndWrite();
}

void BMPFileIO::Close() noexcept {
  swapRow_.clear();
  encoder_.reset();
  FileIO::Close();
}

// The cursor and the flag must be set before ReadFile, which gets no file here. Nothing clears
// dibMode_ again, so an object used for memory bitmaps stays with them.
void BMPFileIO::ReadDib(const uint8_t* header, const uint8_t* pixels, Image& image, Array1D_struct* palette,
                        bool keepExtraInfo) {
  dibMode_ = true;
  dibHeader_ = header;
  dibReadCursor_ = pixels;
  ReadRequest request;
  request.paletteWanted = palette != nullptr;
  request.palette = palette;
  request.keepExtraInfo = keepExtraInfo;
  ReadFile(nullptr, nullptr, image, request);
}

uint8_t* BMPFileIO::WriteDib(const Image& image, std::span<const PaletteEntry> palette,
                             const DibTarget& target) {
  dibMode_ = true;
  dibTarget_ = target;
  // Cleared so that a failure before the allocation does not free a block returned by an earlier
  // call.
  dibMade_ = nullptr;
  try {
    WriteImage(nullptr, image, nullptr, palette);
  } catch (...) {
    if (dibMade_) {
      // The block must go back to the allocator that WriteHeader took it from. A block supplied by
      // the caller is never freed here.
      if (target.globalBlock) {
        std::free(dibMade_);
      } else {
        DisposeMemory(dibMade_);
      }
    }
    // WriteHeader may already have stored an address inside the block just freed, so it must not
    // remain with the caller.
    if (target.pixels) *target.pixels = nullptr;
    throw;
  }
  // A block made here passes to the caller, who then has to release it.
  return target.block ? target.block : dibMade_;
}

std::unique_ptr<FileIO> MakeBmpFileIO() { return std::make_unique<BMPFileIO>(); }

}  // namespace qz
