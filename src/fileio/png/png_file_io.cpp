/*
 * Reads and writes PNG through libpng, with one object holding the codec state for whichever
 * direction is in use. To read, ReadHeader gathers the private and text chunks with the library's
 * own walker, rewinds, lets libpng parse the header and picks the row format; BeginRead must
 * follow before ReadRow delivers rows top down. To write, WriteHeader measures the image, emits
 * everything that precedes the image data, and WriteRow then sends one row per call. The 16-bit
 * paths meet in offset_, significantBits_ and sbit_: writing shifts samples up by them and reading
 * undoes it. Codec errors leave as exceptions, and ReleaseCodec frees the state.
 */
#include "fileio/png/png_file_io.h"
#include "fileio/calibration_units.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/errors/file_errors.h"
#include "core/image/attributes.h"
#include "core/image/inspect.h"
#include "core/image/layout.h"
#include "core/image/pixel_view.h"
#include "fileio/format_set.h"
#include "sbk/byte_swap.h"

namespace qz {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kMngSignature[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr char kVersionKey[] = "Version";
constexpr char kImageTypeKey[] = "QZ Image Type";
// Written into new files, and also the lowest version whose U16 image type is believed on reading.
// The two below are thresholds only: 7.1.0 for scaling by sBIT, 6.0.3 for big-endian samples.
constexpr char kVersion860[] = "Qzentra QUOR Oculon 8.6.0";
constexpr char kVersion710[] = "Qzentra QUOR Oculon 7.1.0";
constexpr char kVersion603[] = "Qzentra QUOR Oculon 6.0.3";

constexpr int kDefaultQuality = 75;
// Bounds the width, the height and the bytes of a packed row, so that all three fit in a signed
// 32-bit integer.
constexpr uint32_t kLargestSide = 0x7FFFFFFF;
// The bit of the image's flags word that says its I16 samples are unsigned.
constexpr uint32_t kMolestationUnsignedI16 = 0x2;
constexpr uint64_t kDeflateMaxRatio = 1032;

// The ancillary chunks that the codec reads itself.
constexpr png_byte kKeptChunks[] = "sBIT\0pHYs";

// Gives 0 for 0, 8 for 255 and 9 for 256. Callers that store the result in sBIT raise it to at
// least 1.
int BitsOf(uint32_t value) { return std::bit_width(value); }

// A usBd value outside this range is treated as absent. Inside it, the shift 16 - bits stays
// between 0 and 8.
bool ValidSignificantBits(uint32_t bits) { return bits >= 8 && bits <= 16; }

}  // namespace

// libpng reaches the file object through these.
struct PngCallbacks {
  // The object is given to libpng as both error pointer and memory pointer when the codec is
  // created, so it must stay at the same address while png_ exists.
  static PNGFileIO& Of(png_structp png) { return *static_cast<PNGFileIO*>(png_get_error_ptr(png)); }

  // libpng requires that its error handler never return. Fail leaves by an exception, and png_
  // stays set until ReleaseCodec destroys it.
  [[noreturn]] static void Error(png_structp png, png_const_charp) { Of(png).Fail(); }
  static void Warning(png_structp, png_const_charp) {}

  static png_voidp Allocate(png_structp png, png_alloc_size_t size) {
    void* block = AllocateMemoryBlock(size);
    // libpng reports a failed allocation as an ordinary error. This flag lets Fail tell the two
    // apart, and it stays set until the next header is read or written.
    if (!block) static_cast<PNGFileIO*>(png_get_mem_ptr(png))->allocationFailed_ = true;
    return block;
  }
  static void Free(png_structp, png_voidp block) { DisposeMemory(block); }

  static void Write(png_structp png, png_bytep data, png_size_t size) {
    static_cast<PNGFileIO*>(png_get_io_ptr(png))->WriteBytes(data, size);
  }
  static void Flush(png_structp) {}

  // Adapts png_write_chunk to PngChunkWriter, with the codec as context. libpng adds the length
  // and the CRC itself.
  static void WriteChunk(void* context, const char* type, const uint8_t* data, size_t size) {
    png_write_chunk(static_cast<png_structp>(context), reinterpret_cast<png_const_bytep>(type), data, size);
  }
};

PNGFileIO::PNGFileIO() : FileIO(kFileTypePng, kFileIndexPng) {}

PNGFileIO::~PNGFileIO() { ReleaseCodec(); }

void PNGFileIO::Fail() {
  if (allocationFailed_) throw QZ_ERROR_OUT_OF_MEMORY;
  throw FileFailure(QZ_ERROR_FILE_IO);
}

// Can be called repeatedly, since the pointers are cleared. writing_ must still have the value it
// had when png_ was created, because it selects the matching destroy function.
void PNGFileIO::ReleaseCodec() noexcept {
  if (png_) {
    if (writing_)
      png_destroy_write_struct(&png_, &info_);
    else
      png_destroy_read_struct(&png_, &info_, nullptr);
  }
  png_ = nullptr;
  info_ = nullptr;
  wholeImage_.reset();
  pngRow_.reset();
  sixteenRow_.reset();
  context_ = {};
}

// Compares byte by byte, so "... 7.1.0" passes for "... 6.0.3" because '7' is above '6', and text
// that goes on after the same version passes too. A file without a version text fails every
// threshold.
bool PNGFileIO::VersionAtLeast(const char* version) const {
  if (!hasVersion_) return false;
  // As byte strings, up to the text's first zero byte.
  const std::string_view text(version_.data(), std::min(version_.size(), std::strlen(version_.c_str())));
  return text >= std::string_view(version);
}

// Reading

bool PNGFileIO::ReadHeader(bool readPixels, Palette* palette, const uint32_t*) {
  // A false result means that the input is not for this reader, while damage found after the
  // signature matched is thrown.
  if (readingFromStream_ || !file_) return false;
  uint8_t signature[8];
  std::rewind(file_);
  ReadBytes(signature, sizeof signature, QZ_ERROR_FILE_IO);
  if (std::memcmp(signature, kMngSignature, 8) == 0) throw QZ_ERROR_INVALID_FILE_HEADER;
  if (std::memcmp(signature, kPngSignature, 8) != 0) return false;

  context_ = {};
  context_.path = fileName_;
  context_.fileSize = GetFileSize(file_);
  chunks_ = {};
  PngBlobsReturned returned{};
  // Payloads are asked for only when pixels are read too; a header-only read leaves the blobs
  // checked but not kept.
  for (int kind = 0; kind < kPngBlobKinds; ++kind)
    returned[kind] = readPixels && ReturnsBlob(static_cast<PngBlobKind>(kind));
  ReadPngPrivateChunks(file_, context_.fileSize, returned, chunks_);
  // The walker has moved the file position through the chunks up to the image data. libpng must
  // see the same chunks again from the header on, so the position goes back to just after the
  // signature.
  if (fseeko(file_, sizeof signature, SEEK_SET) != 0) throw FileFailure();

  // Both are set before the codec exists: the first decides how ReleaseCodec destroys it, and an
  // old failure flag would turn a damaged file into an out-of-memory error.
  writing_ = false;
  allocationFailed_ = false;
  png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, this, &PngCallbacks::Error, &PngCallbacks::Warning,
                                  this, &PngCallbacks::Allocate, &PngCallbacks::Free);
  if (!png_) throw allocationFailed_ ? QZ_ERROR_OUT_OF_MEMORY : QZ_ERROR_INVALID_FILE_HEADER;
  info_ = png_create_info_struct(png_);
  if (!info_) throw allocationFailed_ ? QZ_ERROR_OUT_OF_MEMORY : QZ_ERROR_INVALID_FILE_HEADER;
  png_init_io(png_, file_);
  // The eight signature bytes have been consumed above, so libpng is told not to look for them.
  png_set_sig_bytes(png_, sizeof signature);
  // The image's own size limit is the bound, not the codec's.
  png_set_user_limits(png_, kLargestSide, kLargestSide);
  // The chunks that this library takes are read by its own walker; the codec needs only these two.
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // Must follow the blanket call, since it takes these two back out of what that call discards.
  // The 2 counts names of five bytes, each with its closing zero.
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_AS_DEFAULT, kKeptChunks, 2);
  png_read_info(png_, info_);

  png_uint_32 width, height;
  int interlace;
  png_get_IHDR(png_, info_, &width, &height, &bitDepth_, &colourType_, &interlace, nullptr, nullptr);
  interlaced_ = interlace != PNG_INTERLACE_NONE;
  channels_ = png_get_channels(png_, info_);
  png_color_8p sbit = nullptr;
  hasSbit_ = png_get_sBIT(png_, info_, &sbit) != 0 && sbit;
  // Copied because the pointer leads into memory that belongs to info_.
  if (hasSbit_) sbit_ = *sbit;
  if (interlaced_) png_set_interlace_handling(png_);
  // Has to run before the format is chosen below, which depends on offset_, storedImageType_ and
  // the version text.
  GetReadInfo();

  context_.columns = width;
  context_.rows = height;
  context_.depth = std::max(8, bitDepth_);
  const bool sixteen = bitDepth_ == 16;
  // Grey counts as indexed, since its levels get a generated palette further down.
  const bool indexed = colourType_ == PNG_COLOR_TYPE_PALETTE || colourType_ == PNG_COLOR_TYPE_GRAY;
  context_.colourClass = indexed || (sixteen && colourType_ != PNG_COLOR_TYPE_GRAY_ALPHA)
                             ? ColourClass::kColourTable
                             : ColourClass::kDirect;
  // This covers 8-bit RGBA and grey with alpha at either depth. 16-bit RGBA falls in the colour
  // table class above, so it keeps its four channels and is delivered as 64-bit pixels.
  skipAlpha_ = context_.colourClass == ColourClass::kDirect && colourType_ != PNG_COLOR_TYPE_RGB;

  if (indexed && bitDepth_ <= 8) {
    dataFormat_ = IndexFormatOfBits(static_cast<uint32_t>(bitDepth_)).value_or(FileDataU8);
    bitsPerFilePixel_ = bitDepth_;
  } else if (colourType_ == PNG_COLOR_TYPE_GRAY || colourType_ == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (sixteen) {
      // Samples are taken as unsigned only when three things agree: no negative offset, a version
      // of at least 8.6.0 and a stored type of U16. Otherwise the format is I16, which
      // unsignedSixteen_ may still override for the caller.
      const bool unsignedData =
          offset_ >= 0 && VersionAtLeast(kVersion860) && storedImageType_ == QZ_IMAGE_U16;
      dataFormat_ = unsignedData ? FileDataU16 : FileDataI16;
      bitsPerFilePixel_ = 16;
    } else {
      dataFormat_ = FileDataU8;
      bitsPerFilePixel_ = 8;
    }
  } else if (!sixteen) {
    dataFormat_ = FileDataRGB24;
    bitsPerFilePixel_ = 24;
  } else if (colourType_ == PNG_COLOR_TYPE_RGB) {
    dataFormat_ = FileDataRGB48;
    bitsPerFilePixel_ = 48;
  } else if (colourType_ == PNG_COLOR_TYPE_RGB_ALPHA) {
    dataFormat_ = FileDataRGBU64Reversed;
    bitsPerFilePixel_ = 64;
  } else {
    throw QZ_ERROR_INVALID_FILE_HEADER;
  }
  // A U16 image takes samples as unsigned unless the file subtracted an offset.
  unsignedSixteen_ = dataFormat_ == FileDataI16 && imageType_ == QZ_IMAGE_U16 && offset_ >= 0;
  // Computed in 64 bits and checked before it is narrowed: at 64 bits a pixel, a width of
  // 300,000,000 needs 2,400,000,000 bytes and is refused although the width itself is allowed.
  // With both factors below 2^31, the product with the height cannot overflow either.
  const uint64_t rowBytes = PackedRowBytes(static_cast<uint32_t>(bitsPerFilePixel_), width);
  if (width > kLargestSide || height > kLargestSide || rowBytes > kLargestSide)
    throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  rowBytes_ = static_cast<uint32_t>(rowBytes);
  // Deflate makes at most 1032 bytes of each byte: more rows than that are not in the file, and nothing is
  // allocated for them.
  if (readPixels && rowBytes * height > kDeflateMaxRatio * context_.fileSize) missingRows_ = QZ_ERROR_FILE_IO;

  if (readPixels && palette && context_.colourClass == ColourClass::kColourTable) {
    if (colourType_ == PNG_COLOR_TYPE_PALETTE) {
      png_colorp entries = nullptr;
      int count = 0;
      if (png_get_PLTE(png_, info_, &entries, &count)) {
        for (int i = 0; i < count; ++i)
          palette->push_back({entries[i].red, entries[i].green, entries[i].blue});
      }
    } else if (colourType_ == PNG_COLOR_TYPE_GRAY) {
      // Grey of 16 bits gets 256 levels, like grey of 8 bits.
      const int levels = 1 << std::min(bitDepth_, 8);
      for (int i = 0; i < levels; ++i) {
        // Spreads the levels evenly from black to white: 2 bits give 0, 85, 170 and 255, and 4
        // bits give steps of 17.
        const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
        palette->push_back({v, v, v});
      }
      if (sixteen) {
        for (int i = 0; i < levels; ++i) (*palette)[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
      }
    }
  }
  return true;
}

void PNGFileIO::GetReadInfo() {
  hasVersion_ = false;
  storedImageType_ = -1;
  bool typeSeen = false;
  // The first of each key is the writer's own.
  for (const PngText& text : chunks_.texts) {
    if (!hasVersion_ && text.key == kVersionKey) {
      version_ = text.value;
      hasVersion_ = true;
    } else if (!typeSeen && text.key == kImageTypeKey) {
      typeSeen = true;
      int32_t value = -1;
      const char* begin = text.value.data();
      while (begin != text.value.data() + text.value.size() && *begin == ' ') ++begin;
      // from_chars does not skip leading spaces, hence the loop before it. When there is no
      // number, or one out of range, value stays -1.
      std::from_chars(begin, text.value.data() + text.value.size(), value);
      storedImageType_ = value;
    }
  }

  calibration_ = {0, 0.0f, 0.0f};
  png_uint_32 perUnitX = 0, perUnitY = 0;
  int unitType = 0;
  const bool phys = png_get_pHYs(png_, info_, &perUnitX, &perUnitY, &unitType) != 0;
  // The steps of unIt count only beside a resolution that the codec took.
  if (!phys) chunks_.unit.reset();
  if (phys) {
    const bool metre = unitType == PNG_RESOLUTION_METER;
    calibration_.unit = metre ? kCalibrationUnitCentimetre : 0;
    // pHYs counts pixels per metre, while the calibration is in centimetres: 11811 per metre
    // becomes 118.11 per centimetre, a step of about 0.00847.
    const double resolutionX = metre ? perUnitX / 100.0 : perUnitX;
    const double resolutionY = metre ? perUnitY / 100.0 : perUnitY;
    context_.resolutionX = static_cast<float>(resolutionX);
    context_.resolutionY = static_cast<float>(resolutionY);
    // A zero resolution gives a zero step, which GetCalibration reports as no calibration.
    calibration_.stepX = resolutionX != 0 ? static_cast<float>(1.0 / resolutionX) : 0.0f;
    calibration_.stepY = resolutionY != 0 ? static_cast<float>(1.0 / resolutionY) : 0.0f;
  }
  // Takes precedence over pHYs, which holds whole numbers only and so loses part of the step.
  if (chunks_.unit) calibration_ = {chunks_.unit->unit, chunks_.unit->stepX, chunks_.unit->stepY};
  offset_ = chunks_.offset.value_or(0);
  const uint32_t bits = chunks_.significantBits.value_or(0);
  significantBits_ = ValidSignificantBits(bits) ? bits : 0;
}

// Sets swapBytes_ and scaleBySbit_ for the whole image. A version from 6.0.3 on means big-endian
// samples; failing that, private values in the file mean little-endian ones; with neither, the
// samples decide. That last case reads wholeImage_, so BeginRead must have decoded the image under
// the same condition.
void PNGFileIO::DecideSixteenBitOrder() {
  const bool newer = VersionAtLeast(kVersion603);
  bool looksLittleEndian = chunks_.AnyValue();
  if (!newer && !looksLittleEndian) {
    // Old files of this library stored samples in the machine's order: their high bytes show it.
    uint32_t first = 0, second = 0;
    const uint8_t* bytes = wholeImage_.get();
    const size_t size = pngRowBytes_ * static_cast<size_t>(height_);
    for (size_t i = 0; i + 1 < size; i += 2) {
      first |= bytes[i];
      second |= bytes[i + 1];
    }
    // The high bytes of samples below 16 bits use fewer bits. With values up to 0x0FFF,
    // little-endian bytes give 8 bits first and 4 second, so 8 > 4 and nothing is swapped. A tie
    // counts as big-endian.
    looksLittleEndian = BitsOf(first) > BitsOf(second);
  }
  swapBytes_ = newer || !looksLittleEndian;
  // sBIT is applied for versions from 7.1.0 on, and for big-endian files without a version of at
  // least 6.0.3. Versions between 6.0.3 and 7.1.0 keep their samples unscaled.
  const bool scaling = VersionAtLeast(kVersion710) || (!looksLittleEndian && !newer);
  const bool grey = colourType_ == PNG_COLOR_TYPE_GRAY || colourType_ == PNG_COLOR_TYPE_GRAY_ALPHA;
  const bool below16 = grey ? sbit_.gray < 16 : (sbit_.red < 16 || sbit_.green < 16 || sbit_.blue < 16);
  scaleBySbit_ = scaling && hasSbit_ && below16;
}

void PNGFileIO::BeginRead() {
  // The codec allocates its rows here, after the header has shown that the file can hold them.
  png_read_update_info(png_, info_);
  // Can exceed rowBytes_, because it still includes alpha: ten 8-bit RGBA pixels take 40 bytes
  // here and 30 in the delivered row.
  pngRowBytes_ = png_get_rowbytes(png_, info_);
  currentRow_ = 0;
  const bool sixteen = bitDepth_ == 16;
  // The byte order of an old 16-bit file is guessed from all of its samples.
  const bool guess = sixteen && !VersionAtLeast(kVersion603) && !chunks_.AnyValue();
  if (interlaced_ || guess) {
    // Saturates instead of wrapping round to a small size that the rows would then overrun.
    const uint64_t size = SaturatingMul(pngRowBytes_, static_cast<uint64_t>(height_));
    wholeImage_ = AllocateBlock<uint8_t>(size);
    // The passes of an interlaced file of fewer than 8 bits a sample never write the bits after a row's
    // last pixel, which unpacking reads with the rest of the byte.
    std::memset(wholeImage_.get(), 0, static_cast<size_t>(size));
    Vector<png_bytep> rows(static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) rows[y] = wholeImage_.get() + pngRowBytes_ * y;
    png_read_image(png_, rows.data());
    png_read_end(png_, nullptr);
  } else if (skipAlpha_) {
    pngRow_ = AllocateBlock<uint8_t>(pngRowBytes_);
  }
  // Comes last because the guess needs the decoded samples.
  if (sixteen) DecideSixteenBitOrder();
}

void PNGFileIO::ReadPngRow(uint8_t* row) {
  if (wholeImage_) {
    std::memcpy(row, wholeImage_.get() + pngRowBytes_ * currentRow_, pngRowBytes_);
  } else {
    png_read_row(png_, row, nullptr);
  }
}

// Undoes WriteRow in reverse order: byte swap, shift down, then offset. Stored 9609 with 10 bits
// and offset -100 becomes 9609 >> 6 = 150, then 50. Shifting before the swap, or adding the offset
// before the shift, would give other values.
void PNGFileIO::FinishSixteenBitRow(uint16_t* samples, size_t count, int channels) {
  if (swapBytes_) {
    for (size_t i = 0; i < count; ++i) samples[i] = ByteSwap(samples[i]);
  }
  int shifts[4] = {0, 0, 0, 0};
  if (significantBits_ != 0) {
    // The count from usBd applies to all channels and wins over sBIT.
    std::fill(shifts, shifts + 4, 16 - static_cast<int>(significantBits_));
  } else if (scaleBySbit_) {
    if (channels <= 2) {
      shifts[0] = 16 - sbit_.gray;
      // An alpha count of 0 means that none was given, so alpha is not shifted.
      shifts[1] = 16 - (sbit_.alpha ? sbit_.alpha : 16);
    } else {
      shifts[0] = 16 - sbit_.red;
      shifts[1] = 16 - sbit_.green;
      shifts[2] = 16 - sbit_.blue;
      shifts[3] = 16 - (sbit_.alpha ? sbit_.alpha : 16);
    }
  }
  if (std::any_of(shifts, shifts + 4, [](int shift) { return shift != 0; })) {
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(samples[i] >> shifts[i % channels]);
  }
  if (offset_ != 0) {
    // The sum wraps at 16 bits on purpose: 0 with offset -100 becomes 0xFF9C, which an I16 image
    // reads as -100.
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(samples[i] + offset_);
  }
}

void PNGFileIO::ReadRow(uint8_t* row) {
  if (currentRow_ >= static_cast<uint32_t>(height_)) throw QZ_ERROR_UNABLE_TO_READ_DATA;
  const bool sixteen = bitDepth_ == 16;
  if (!skipAlpha_) {
    ReadPngRow(row);
    if (sixteen) FinishSixteenBitRow(reinterpret_cast<uint16_t*>(row), rowBytes_ / 2, channels_);
  } else {
    uint8_t* source = wholeImage_ ? wholeImage_.get() + pngRowBytes_ * currentRow_ : pngRow_.get();
    if (!wholeImage_) png_read_row(png_, source, nullptr);
    const int sampleBytes = sixteen ? 2 : 1;
    const int colourBytes = (channels_ - 1) * sampleBytes;
    const int pixelBytes = channels_ * sampleBytes;
    // Alpha is the last channel, so copying the first channels_ - 1 of each pixel drops it: four
    // bytes become three for 8-bit RGBA.
    for (int x = 0; x < width_; ++x)
      std::memcpy(row + x * colourBytes, source + x * pixelBytes, static_cast<size_t>(colourBytes));
    if (sixteen) FinishSixteenBitRow(reinterpret_cast<uint16_t*>(row), rowBytes_ / 2, channels_ - 1);
  }
  ++currentRow_;
  // Reads the chunks after the image data once the last row is out, so an error there surfaces
  // with that row. A whole image has already been finished in BeginRead.
  if (!wholeImage_ && currentRow_ == static_cast<uint32_t>(height_)) png_read_end(png_, nullptr);
}

void PNGFileIO::EndRead() noexcept { ReleaseCodec(); }

// Changes only the label: the row bytes are the same, and dataFormat_ itself stays I16.
uint32_t PNGFileIO::RowDataFormat() const { return unsignedSixteen_ ? FileDataU16 : dataFormat_; }

Calibration PNGFileIO::GetCalibration() const {
  if (calibration_.unit == 0 || calibration_.stepX == 0 || calibration_.stepY == 0) return {};
  return calibration_;
}

void PNGFileIO::GetSignificantBits(uint32_t& bits) const { bits = significantBits_; }

// Writing

void PNGFileIO::SetCalibration(const Calibration& calibration) {
  // A partial calibration is dropped whole. WriteHeader relies on this when it divides by the
  // steps after testing only the unit.
  const bool calibrated = calibration.unit != 0 && calibration.stepX != 0 && calibration.stepY != 0;
  calibration_ = calibrated ? calibration : Calibration{0, 0.0f, 0.0f};
}

void PNGFileIO::GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const {
  // The first option is in tenths, so 750 gives 75, and anything above 1000 gives 100. Other ids
  // leave value untouched.
  if (id == 1) value = !options ? kDefaultQuality : options[0] > 1000 ? 100 : options[0] / 10;
  if (id == 2) value = options ? options[1] : 0;
}

void PNGFileIO::WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) {
  memoryMode_ = true;
  switch (imageType_) {
    case QZ_IMAGE_U8:
    case QZ_IMAGE_U16:
    case QZ_IMAGE_I16:
    case QZ_IMAGE_RGB32:
    case QZ_IMAGE_RGBU64:
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  if (width_ == 0 || height_ == 0) throw QZ_ERROR_IMAGE_TOO_SMALL;
  FileIO::WriteHeader(options, palette);
  context_ = {};
  context_.path = fileName_;
  writing_ = true;
  allocationFailed_ = false;
  png_ = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, this, &PngCallbacks::Error, &PngCallbacks::Warning,
                                   this, &PngCallbacks::Allocate, &PngCallbacks::Free);
  if (!png_) throw allocationFailed_ ? QZ_ERROR_OUT_OF_MEMORY : QZ_ERROR_INVALID_FILE_HEADER;
  info_ = png_create_info_struct(png_);
  if (!info_) throw allocationFailed_ ? QZ_ERROR_OUT_OF_MEMORY : QZ_ERROR_INVALID_FILE_HEADER;
  png_set_write_fn(png_, this, &PngCallbacks::Write, &PngCallbacks::Flush);
  png_set_user_limits(png_, kLargestSide, kLargestSide);

  // Indexes beyond the palette get grey entries, as a reader gives them.
  writePalette_.clear();
  if (imageType_ == QZ_IMAGE_U8 && !palette.empty()) {
    writePalette_.assign(palette.begin(), palette.begin() + std::min<size_t>(palette.size(), 256));
    uint8_t largest = 0;
    const auto pixels = PixelsOf<PixelU8>(*image_);
    for (int y = 0; y < pixels.height(); ++y) {
      for (const PixelU8 v : pixels.row(y)) largest = std::max(largest, v);
    }
    // With 16 entries and a largest index of 20, entries 16 to 20 are added, which makes 21. A
    // palette that covers the largest index is left as it is.
    for (size_t i = writePalette_.size(); i <= largest; ++i) {
      const auto v = static_cast<uint8_t>(i);
      writePalette_.push_back({v, v, v});
    }
  }
  // Needs writePalette_ complete, since the filter choice tests it, and must precede the header,
  // which takes sbit_ from it.
  SetWriteInfo(options);

  int colourType = PNG_COLOR_TYPE_GRAY;
  int bitDepth = 8;
  switch (imageType_) {
    case QZ_IMAGE_U16:
    case QZ_IMAGE_I16:
      bitDepth = 16;
      break;
    case QZ_IMAGE_RGB32:
      colourType = PNG_COLOR_TYPE_RGB;
      break;
    case QZ_IMAGE_RGBU64:
      colourType = PNG_COLOR_TYPE_RGB;
      bitDepth = 16;
      break;
    default:
      break;
  }
  if (!writePalette_.empty()) {
    colourType = PNG_COLOR_TYPE_PALETTE;
    // Takes the smallest depth of 1, 2, 4 or 8 that can index the palette: 5 entries need 4 bits,
    // 21 need 8.
    bitDepth = 1;
    while (writePalette_.size() > (size_t{1} << bitDepth)) bitDepth *= 2;
    Vector<png_color> entries;
    for (const PaletteEntry& entry : writePalette_) entries.push_back({entry.red, entry.green, entry.blue});
    png_set_PLTE(png_, info_, entries.data(), static_cast<int>(entries.size()));
  }
  png_set_IHDR(png_, info_, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), bitDepth,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (hasSbit_) png_set_sBIT(png_, info_, &sbit_);
  png_color_16 background{};
  png_set_bKGD(png_, info_, &background);
  if (calibration_.unit != 0) {
    const auto perUnit = [](float step) {
      // pHYs holds whole numbers, so a step of 0.0085 is stored as 117 and a step of 2.5 as 0. The
      // chunk is still written then, because GetReadInfo ignores unIt without it.
      return static_cast<png_uint_32>(std::clamp(std::trunc(1.0 / step), 0.0, 2147483647.0));
    };
    png_set_pHYs(png_, info_, perUnit(calibration_.stepX), perUnit(calibration_.stepY),
                 calibration_.unit == kCalibrationUnitMetre ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
  }

  png_write_info(png_, info_);
  // Goes between the header and the first row, because readers take these chunks only from before
  // the image data.
  WritePngPrivateChunks(chunks_, &PngCallbacks::WriteChunk, png_);
  // The version and the image type precede the caller's texts because GetReadInfo uses the first
  // text of each key. A caller's text with the same key is therefore not mistaken for them.
  WritePngText(kVersionKey, kVersion860, true, &PngCallbacks::WriteChunk, png_);
  char typeText[12];
  const auto end = std::to_chars(typeText, typeText + sizeof typeText, static_cast<int>(imageType_)).ptr;
  WritePngText(kImageTypeKey, std::string_view(typeText, static_cast<size_t>(end - typeText)), false,
               &PngCallbacks::WriteChunk, png_);
  for (const PngText& text : writeTexts_)
    WritePngText(text.key, text.value, false, &PngCallbacks::WriteChunk, png_);
  // Rows arrive with one byte a pixel, and libpng packs them to the smaller depth.
  if (bitDepth < 8) png_set_packing(png_);
  // WriteRow changes the samples, and the caller's row is const, so 16-bit rows are worked on in
  // this copy.
  if (bitDepth == 16) sixteenRow_ = AllocateBlock<uint16_t>(rowBytes_ / 2);
  currentRow_ = 0;
}

// Clears what an earlier read or write left behind before filling it in, so that no old offset or
// bit count reaches the new file.
void PNGFileIO::SetWriteInfo(WriteOptions options) {
  offset_ = 0;
  significantBits_ = 0;
  hasSbit_ = false;
  sbit_ = {};
  chunks_.unit.reset();
  chunks_.offset.reset();
  chunks_.significantBits.reset();
  uint32_t useBitDepth = 0;
  GetWriteOption(options, 2, useBitDepth);
  const uint32_t depth =
      useBitDepth && CarriesBitDepth(imageType_) ? static_cast<uint32_t>(LimitedBitDepth(*image_)) : 0;

  switch (imageType_) {
    case QZ_IMAGE_U8:
      dataFormat_ = FileDataU8;
      bitsPerFilePixel_ = 8;
      rowBytes_ = static_cast<uint32_t>(width_);
      break;
    case QZ_IMAGE_U16:
      SetSixteenBitLayout(FileDataU16, depth);
      break;
    case QZ_IMAGE_I16:
      SetSixteenBitLayout(FileDataI16, depth);
      break;
    case QZ_IMAGE_RGB32:
      dataFormat_ = FileDataRGB24;
      bitsPerFilePixel_ = 24;
      rowBytes_ = static_cast<uint32_t>(3 * width_);
      break;
    case QZ_IMAGE_RGBU64: {
      dataFormat_ = FileDataRGB48;
      bitsPerFilePixel_ = 48;
      rowBytes_ = static_cast<uint32_t>(6 * width_);
      hasSbit_ = true;
      uint32_t bits = depth;
      if (depth != 0) {
        significantBits_ = depth;
        chunks_.significantBits = depth;
      } else {
        const auto pixels = PixelsOf<PixelRGBU64>(*image_);
        // Views the pixels as one plane of 4 * width_ samples, so the fourth sample of each pixel
        // counts towards the maximum too. A maximum of 4095 gives 12 bits.
        const ValueRange range = MinMax16BitPixels(
            PixelView<const uint16_t>(reinterpret_cast<const uint16_t*>(pixels.address(0, 0)), 4 * width_,
                                      height_, 4 * pixels.stride()));
        bits = static_cast<uint32_t>(std::max(1, BitsOf(static_cast<uint32_t>(range.maximum))));
      }
      sbit_.red = sbit_.green = sbit_.blue = static_cast<png_byte>(bits);
      break;
    }
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  if (calibration_.unit != 0)
    chunks_.unit = PngUnit{calibration_.stepX, calibration_.stepY, static_cast<uint8_t>(calibration_.unit)};

  // Quality q gives v = 100 - q: the tens are the level, the units choose the filters.
  uint32_t quality = kDefaultQuality;
  GetWriteOption(options, 1, quality);
  // The default 75 gives v = 25: level 2, and choice 5, which means no filter because v is below
  // 50. Quality 0 gives v = 100, which the cap below turns into level 9.
  const int v = 100 - static_cast<int>(std::min<uint32_t>(quality, 100));
  png_set_compression_level(png_, std::min(v / 10, 9));
  constexpr int kSingleFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                    PNG_FILTER_PAETH};
  const int choice = v % 10;
  // Matters only when the units digit is 5: quality 45 gives v = 55, which means no filter for
  // grey or palette images but all filters for RGB. Digits 6 to 9 select all filters for any
  // image.
  const bool plain = imageType_ == QZ_IMAGE_U8 || imageType_ == QZ_IMAGE_U16 || imageType_ == QZ_IMAGE_I16 ||
                     !writePalette_.empty() || v < 50;
  const int filters = choice < 5             ? kSingleFilters[choice]
                      : choice == 5 && plain ? PNG_FILTER_NONE
                                             : PNG_ALL_FILTERS;
  png_set_filter(png_, PNG_FILTER_TYPE_BASE, filters);
}

void PNGFileIO::SetSixteenBitLayout(uint32_t format, uint32_t significantBits) {
  dataFormat_ = format;
  bitsPerFilePixel_ = 16;
  rowBytes_ = static_cast<uint32_t>(2 * width_);
  hasSbit_ = true;
  offset_ = 0;
  // A given bit count replaces the measurement, and no offset is stored; WriteRow then turns
  // negative I16 samples into 0.
  if (significantBits > 0) {
    significantBits_ = significantBits;
    chunks_.significantBits = significantBits;
    sbit_.gray = static_cast<png_byte>(significantBits);
    return;
  }
  const bool isSigned = format == FileDataI16 && !(imageFlags_ & kMolestationUnsignedI16);
  const auto bytes = BytesOf(*image_);
  const PixelView<const uint16_t> samples(reinterpret_cast<const uint16_t*>(bytes.address(0, 0)), width_,
                                          height_, bytes.stride() / 2);
  const ValueRange range =
      isSigned
          ? MinMax16BitPixels(PixelView<const int16_t>(
                reinterpret_cast<const int16_t*>(samples.address(0, 0)), width_, height_, samples.stride()))
          : MinMax16BitPixels(samples);
  // Only a negative minimum is moved to zero; a positive one stays. Samples from -100 to 900 get
  // offset -100 and a span of 1000, which needs 10 bits.
  if (range.minimum < 0) {
    offset_ = static_cast<int16_t>(range.minimum);
    chunks_.offset = offset_;
  }
  const int32_t span = std::max(0, range.maximum - offset_);
  // The full I16 range has a span of 65535 and so 16 bits. A constant image can have span 0, and
  // is given 1 bit.
  sbit_.gray = static_cast<png_byte>(std::max(1, BitsOf(static_cast<uint32_t>(span))));
}

namespace {

// Spreads a sample of `depth` significant bits over 16 bits, as PNG wants it; with `limit` bits set, a
// larger sample is stored as the largest that the high byte can say.
inline uint16_t Widen(uint32_t v, int depth, uint32_t limit) {
  // The top bits are repeated below the sample: 0xABC at depth 12 becomes 0xABC0 | 0xA = 0xABCA.
  // Shifting right by 16 - depth restores the sample, since the repeated part stays below that
  // shift. With limit 12, 0x1234 is too large and becomes 0xFF0F.
  const uint32_t w = limit != 0 && (v >> limit) != 0 ? 0xFF00u : (v << (16 - depth)) & 0xFFFFu;
  return static_cast<uint16_t>(w | (w >> depth));
}

}  // namespace

void PNGFileIO::WriteRow(const uint8_t* row) {
  if (currentRow_ >= static_cast<uint32_t>(height_)) throw QZ_ERROR_INTERNAL;
  const uint8_t* out = row;
  if (sixteenRow_) {
    const size_t count = rowBytes_ / 2;
    uint16_t* samples = sixteenRow_.get();
    std::memcpy(samples, row, rowBytes_);
    const uint32_t limit = significantBits_;
    if (imageType_ == QZ_IMAGE_RGBU64) {
      const int depths[3] = {sbit_.red, sbit_.green, sbit_.blue};
      // Samples that already use all 16 bits go out unchanged apart from the byte swap.
      if (depths[0] != 16 || depths[1] != 16 || depths[2] != 16) {
        for (size_t i = 0; i < count; ++i) samples[i] = Widen(samples[i], depths[i % 3], limit);
      }
    } else {
      const int depth = sbit_.gray;
      // With significant bits, a negative I16 sample has nothing to say.
      const bool dropNegative = imageType_ == QZ_IMAGE_I16 && limit != 0;
      // Negated in int before the cast, so that offset -32768 gives 32768, which fits in 16
      // unsigned bits.
      const auto shift = static_cast<uint16_t>(-offset_);
      for (size_t i = 0; i < count; ++i) {
        const uint16_t source = samples[i];
        // Adds modulo 65536: -100 is 0xFF9C, and with shift 100 it becomes 0. Sample 50 becomes
        // 150, which Widen stores as 9609 at depth 10.
        const uint32_t v = offset_ < 0 ? static_cast<uint16_t>(source + shift) : source;
        if (dropNegative && (source & 0x8000))
          samples[i] = 0;
        else
          samples[i] = depth == 16 ? static_cast<uint16_t>(v) : Widen(v, depth, limit);
      }
    }
    // Comes after the arithmetic, which needs the machine's order; the rows go to libpng with the
    // high byte first.
    for (size_t i = 0; i < count; ++i) samples[i] = ByteSwap(samples[i]);
    out = reinterpret_cast<const uint8_t*>(samples);
  }
  png_write_row(png_, out);
  // The closing chunk is written with the last row, so the file is complete only after height_
  // calls.
  if (++currentRow_ == static_cast<uint32_t>(height_)) png_write_end(png_, nullptr);
}

void PNGFileIO::Close() noexcept {
  ReleaseCodec();
  FileIO::Close();
}

std::unique_ptr<FileIO> MakePngFileIO() { return std::make_unique<PNGFileIO>(); }

}  // namespace qz
