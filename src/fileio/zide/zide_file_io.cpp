// The library's own uncompressed format: a 512-byte header, then the rows as they lie in memory.
//
// Header fields are big-endian, except the significant bits at byte 48; samples are little-endian.
#include <bit>

#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/image/attributes.h"
#include "fileio/format_set.h"

namespace qz {
namespace {

// Stores images behind a fixed header and restores them through the FileIO hooks.
// ZideHeader::Exchange lists the fields once, and the reader or writer passed to it sets the
// direction, so both sides share one layout. On reading, ReadHeader checks the header and takes
// the pixel format and row size from the table, then BeginRead moves to the first row. On writing,
// WriteHeader picks the table entry from the image type. Calibration and significant bits live in
// header_, so a calibration must be set before WriteHeader to reach the file.
static_assert(std::endian::native == std::endian::little, "rows are stored as they lie in memory");

constexpr size_t kHeaderSize = 512;
constexpr char kMagic[4] = {'Z', 'I', 'D', 'E'};
constexpr int32_t kLargestSide = 32767;

struct ZidePixelCode {
  int16_t code;
  FileDataFormat format;
  // Row sizes come from this value in both directions, not from the field of the same name in the
  // header.
  uint16_t bitsPerPixel;
  // The lowest header version with which ReadHeader accepts this code.
  int16_t minimumVersion;
  uint16_t channels;
};

// PixelCodeOf picks entries by position, so the order must stay as it is and new entries belong at
// the end. Entry i holds code i + 1.
constexpr ZidePixelCode kPixelCodes[] = {
    {1, FileDataU8, 8, 1, 1},     {2, FileDataRGB32, 32, 1, 3},     {3, FileDataComplexU48, 48, 1, 0},
    {4, FileDataI16, 16, 1, 1},   {5, FileDataComplex64, 64, 1, 2}, {6, FileDataFloat32, 32, 1, 1},
    {7, FileDataHSL32, 32, 2, 3}, {8, FileDataRGBU64, 64, 3, 3},    {9, FileDataU16, 16, 1, 1},
};

const ZidePixelCode* FindPixelCode(int16_t code) {
  for (const ZidePixelCode& entry : kPixelCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// Code 3 is missing here: it can be read, but no image type is written with it. A type without a
// case throws.
const ZidePixelCode& PixelCodeOf(ImageType type) {
  switch (type) {
    case QZ_IMAGE_U8:
      return kPixelCodes[0];
    case QZ_IMAGE_RGB32:
      return kPixelCodes[1];
    case QZ_IMAGE_I16:
      return kPixelCodes[3];
    case QZ_IMAGE_COMPLEX:
      return kPixelCodes[4];
    case QZ_IMAGE_SGL:
      return kPixelCodes[5];
    case QZ_IMAGE_HSL32:
      return kPixelCodes[6];
    case QZ_IMAGE_RGBU64:
      return kPixelCodes[7];
    case QZ_IMAGE_U16:
      return kPixelCodes[8];
  }
  throw QZ_ERROR_INVALID_FILE_HEADER;
}

// The version written may be above the minimum that ReadHeader asks for: U16 is written as 4 but
// accepted from 1 on. A new value must also fit the range ReadHeader allows.
int16_t VersionOf(ImageType type) {
  switch (type) {
    case QZ_IMAGE_HSL32:
      return 2;
    case QZ_IMAGE_RGBU64:
      return 3;
    case QZ_IMAGE_U16:
      return 4;
    default:
      return 1;
  }
}

struct ZideHeader {
  int16_t version = 1;
  int16_t pixelCode = 1;
  uint16_t bitsPerPixel = 8;
  uint16_t channels = 1;
  int16_t width = 0;
  int16_t height = 0;
  float step = 1.0f;  // one step for both directions
  int16_t unit = 0;
  uint32_t significantBits = 0;

  // The whole layout, in both directions: `io` reads or writes each field in turn.
  template <class Io>
  void Exchange(Io& io) {
    // The order of these calls is the file layout. The magic takes bytes 0 to 3 and is handled by
    // the callers, so version lies at 4, width at 16, step at 20 and unit at 24.
    io.template BigEndian<int16_t>(version);
    io.template BigEndian<int16_t>(pixelCode);
    io.template BigEndian<uint16_t>(bitsPerPixel);
    io.template BigEndian<uint16_t>(channels);
    // Constants when writing. When reading, they only receive what the file holds, and the values
    // are dropped unchecked.
    uint16_t two = 2, zero = 0;
    io.template BigEndian<uint16_t>(two);
    io.template BigEndian<uint16_t>(zero);
    io.template BigEndian<int16_t>(width);
    io.template BigEndian<int16_t>(height);
    // The float travels as an integer so that its bytes can be swapped. When writing, the cast
    // back leaves step unchanged.
    uint32_t stepBits = std::bit_cast<uint32_t>(step);
    io.template BigEndian<uint32_t>(stepBits);
    step = std::bit_cast<float>(stepBits);
    io.template BigEndian<int16_t>(unit);
    io.template BigEndian<uint16_t>(zero);
    io.Reserved(20);
    io.template LittleEndian<uint32_t>(significantBits);
    // The fields end at byte 52, so 460 bytes remain to fill the 512.
    io.Reserved(kHeaderSize - 52);
  }
};

struct HeaderReader {
  ByteReader reader;
  template <class T>
  void BigEndian(T& value) {
    // Read as unsigned and then converted, so 0xFFFF becomes -1 for a signed field.
    value = static_cast<T>(reader.ReadBigEndian<std::make_unsigned_t<T>>());
  }
  template <class T>
  void LittleEndian(T& value) {
    value = reader.Read<T>();
  }
  void Reserved(size_t size) { reader.Skip(size); }
};

struct HeaderWriter {
  ByteWriter writer;
  template <class T>
  void BigEndian(T& value) {
    writer.WriteBigEndian<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(value));
  }
  template <class T>
  void LittleEndian(T& value) {
    writer.Write<T>(value);
  }
  void Reserved(size_t size) { writer.WriteZeros(size); }
};

class ZIDEFileIO final : public FileIO {
 public:
  ZIDEFileIO() : FileIO(kFileTypeZide, kFileIndexZide) {}

 protected:
  bool ReadHeader(bool readPixels, Palette*, const uint32_t*) override {
    uint8_t bytes[kHeaderSize];
    // The magic is read on its own, so a file of another kind gives false before the rest of the
    // header is asked for. A bad header behind the right magic throws instead.
    ReadBytes(bytes, sizeof kMagic, QZ_ERROR_FILE_IO);
    if (!std::equal(kMagic, kMagic + 4, bytes)) return false;
    ReadBytes(bytes + 4, kHeaderSize - 4, QZ_ERROR_FILE_IO);
    // Starts behind the magic, where Exchange expects to begin.
    HeaderReader io{ByteReader(ByteSpan(bytes + 4, kHeaderSize - 4))};
    header_.Exchange(io);
    const ZidePixelCode* code = FindPixelCode(header_.pixelCode);
    // The null test must come before code->minimumVersion. As an example, code 8 with version 2 is
    // refused, since it needs 3.
    if (header_.version < 1 || header_.version > 4 || !code || header_.version < code->minimumVersion)
      throw QZ_ERROR_INVALID_FILE_HEADER;
    width_ = header_.width;
    height_ = header_.height;
    // Also for the file information, which would report such a side as some four billion pixels.
    if (width_ < 0 || height_ < 0) throw QZ_ERROR_INVALID_FILE_HEADER;
    dataFormat_ = code->format;
    bitsPerFilePixel_ = code->bitsPerPixel;
    rowBytes_ = static_cast<uint32_t>(std::max(0, bitsPerFilePixel_ * width_ / 8));
    // Rows that the file cannot hold are not allocated for: the read would end at the first missing one.
    if (readPixels && uint64_t{rowBytes_} * static_cast<uint64_t>(std::max(0, height_)) >
                          GetFileSize(file_) - std::min<uint64_t>(GetFileSize(file_), kHeaderSize))
      missingRows_ = QZ_ERROR_UNABLE_TO_READ_DATA;
    return true;
  }

  void BeginRead() override {
    if (fseeko(file_, kHeaderSize, SEEK_SET) != 0) throw QZ_ERROR_UNABLE_TO_READ_DATA;
  }

  void WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) override {
    const ZidePixelCode& code = PixelCodeOf(imageType_);
    // The header holds 16-bit sides, read back as signed values.
    if (width_ > kLargestSide || height_ > kLargestSide) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
    FileIO::WriteHeader(options, palette);
    header_.version = VersionOf(imageType_);
    header_.pixelCode = code.code;
    header_.bitsPerPixel = code.bitsPerPixel;
    header_.channels = code.channels;
    header_.width = static_cast<int16_t>(width_);
    header_.height = static_cast<int16_t>(height_);
    header_.significantBits = CarriesBitDepth(imageType_) ? image_->attributes->bitDepth : 0;
    dataFormat_ = code.format;
    bitsPerFilePixel_ = code.bitsPerPixel;
    rowBytes_ = static_cast<uint32_t>(bitsPerFilePixel_ * width_ / 8);

    // The header is built in memory and handed over in one piece.
    HeaderWriter io;
    io.writer.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(kMagic), 4));
    header_.Exchange(io);
    try {
      WriteBytes(io.writer.bytes().data(), io.writer.size());
    } catch (KPLIBError_enum) {
      throw QZ_ERROR_UNABLE_TO_WRITE_DATA;
    }
  }

  Calibration GetCalibration() const override {
    if (header_.unit == 0) return {};
    // Widening through int32_t keeps the sign, so a stored -1 comes back as 0xFFFFFFFF.
    return {static_cast<uint32_t>(int32_t{header_.unit}), header_.step, header_.step};
  }

  // The y step is not stored.
  void SetCalibration(const Calibration& calibration) override {
    header_.unit = static_cast<int16_t>(calibration.unit);
    // Without a unit the step falls back to the header's default of 1.
    header_.step = calibration.unit == 0 ? 1.0f : calibration.stepX;
  }

  void GetSignificantBits(uint32_t& bits) const override { bits = header_.significantBits; }

 private:
  ZideHeader header_;
};

}  // namespace

std::unique_ptr<FileIO> MakeZideFileIO() { return std::make_unique<ZIDEFileIO>(); }

}  // namespace qz
