/*
 * Reads and writes JP2 images through a codec that works on whole images, while callers pass one
 * row at a time. On reading, ReadHeader picks the pixel format and row sizes, BeginRead decodes
 * everything into buffer_, and ReadRow copies rows out from cursor_. On writing, WriteHeader turns
 * image type and options into encoder settings and a zeroed buffer_, WriteRow fills it, and the
 * last row triggers Encode. Both directions share buffer_, cursor_ and the row sizes, so one
 * object serves one read or write at a time.
 */
#include "fileio/jpeg2000/jpeg2000_file_io.h"
#include "fileio/calibration_units.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/errors/file_errors.h"
#include "fileio/format_set.h"
#include "jpeg2000/codec.h"
#include "jpeg2000/exceptions.h"
#include "jpeg2000/map_file.h"
#include "sbk/checked.h"

namespace qz {
namespace {

constexpr uint8_t kSignatureBox[12] = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// The values are the word numbers in the caller's options. GetWriteOption checks an id against the
// first and last of them, so they must stay in this order without gaps.
enum WriteOption : uint32_t {
  kOptionColourTransform = 1,
  kOptionWavelet = 2,
  kOptionLevels = 3,
  kOptionLossless = 4,
  kOptionRatio = 5,
  kOptionQuantStep = 6,
};

enum WaveletMode : uint32_t { kWaveletInteger = 0, kWaveletFloat = 1 };

constexpr uint32_t kDefaultLevels = 5;
constexpr uint32_t kDefaultRatio = 50;
constexpr uint32_t kLevelLimit = 256;
constexpr uint32_t kLargestSide = 0x7FFFFFFF;
constexpr uint64_t kLargestBuffer = 0x7FFFFFFF;
constexpr uint64_t kLargestFile = 0xFFFFFFFF;
constexpr size_t kMaxPaletteEntries = 256;

// Units per metre of calibration units 1 to 11.
constexpr double kUnitsPerMetre[] = {
    1e10, 1e6, 1000, 100, 1, 0.001, 39370078.7, 39.3700787, 3.2808399, 0.000539956803, 0.000621371192};

// Runs a codec call, turning its failures into statuses: a file failure by its error number, any other
// `otherwise`. The allocator's statuses pass through as they are.
template <class Work>
void CallCodec(KPLIBError_enum otherwise, Work&& work) {
  try {
    work();
  } catch (const jp2::FileException& failure) {
    throw FileErrorStatus(failure.error());
  } catch (const jp2::BException&) {
    throw otherwise;
  }
}

// Option 5 is a float; it is truncated and saturated, and NaN counts as 0.
uint32_t RatioFromBits(uint32_t bits) {
  const float ratio = std::bit_cast<float>(bits);
  // The comparison is written negated because NaN fails every ordering, so it lands here with zero
  // and the negatives. Fractions are cut: 2.9 gives 2, and 0.5 gives 0, which WriteHeader refuses
  // for a lossy write.
  if (!(ratio > 0)) return 0;
  // As a float this constant rounds to 4294967296. Each smaller positive float fits in uint32_t,
  // whereas casting this one or a larger one would be undefined.
  if (ratio >= 4294967295.0f) return 0xFFFFFFFF;
  return static_cast<uint32_t>(ratio);
}

}  // namespace

JPEG2000FileIO::JPEG2000FileIO() : FileIO(kFileTypeJpeg2000, kFileIndexJpeg2000) {}

void JPEG2000FileIO::ReleaseBuffer() noexcept {
  // Both go together, since cursor_ points into buffer_. ReadRow and WriteRow take a null cursor_
  // as the sign that there is no buffer.
  buffer_.reset();
  cursor_ = nullptr;
}

// Reading

bool JPEG2000FileIO::ReadHeader(bool, Palette* palette, const uint32_t*) {
  // A false result means that the file was not recognised; once the signature matches, an
  // unsupported or damaged header throws instead. The name is needed besides the open file,
  // because the codec maps the file by its path.
  if (readingFromStream_ || !file_ || !fileName_) return false;
  uint8_t signature[sizeof kSignatureBox];
  std::rewind(file_);
  ReadBytes(signature, sizeof signature, QZ_ERROR_FILE_IO);
  if (std::memcmp(signature, kSignatureBox, sizeof signature) != 0) return false;
  std::rewind(file_);

  jp2::JP2HeaderInfo info;
  CallCodec(QZ_ERROR_INVALID_FILE_HEADER, [&] {
    jp2::MapFile file;
    file.OpenRead(fileName_);
    jp2::ReadJP2HeaderFrom(file.bytes(), info, palette != nullptr);
  });

  if (info.components == 1 && info.bitDepth == 8) {
    dataFormat_ = FileDataU8;
    readFormat_ = jp2::JP2FormatGrey8;
  } else if (info.components == 1 && info.bitDepth == 16) {
    dataFormat_ = info.isSigned ? FileDataI16 : FileDataU16;
    readFormat_ = info.isSigned ? jp2::JP2FormatGrey16Signed : jp2::JP2FormatGrey16;
  } else if (info.components == 3 && info.bitDepth == 8) {
    dataFormat_ = FileDataRGB24;
    readFormat_ = jp2::JP2FormatRGB8;
  } else if (info.components == 3 && info.bitDepth == 16) {
    dataFormat_ = FileDataRGB48;
    readFormat_ = jp2::JP2FormatRGB16;
  } else {
    throw QZ_ERROR_INVALID_FILE_HEADER;
  }
  bitsPerFilePixel_ = static_cast<int32_t>(info.components * info.bitDepth);
  // The sides are kept in int32_t members, so a larger one would not survive the cast.
  if (info.width > kLargestSide || info.height > kLargestSide) throw QZ_ERROR_INVALID_FILE_HEADER;

  if (palette && dataFormat_ == FileDataU8) {
    for (uint32_t i = 0; i < info.paletteCount; ++i)
      palette->push_back({info.palette[i].red, info.palette[i].green, info.palette[i].blue});
  }

  // The file holds pixels per metre and the calibration wants metres per pixel, hence the
  // reciprocal: 2000 becomes 0.0005. A zero on either axis means no calibration, which also keeps
  // the division from running on zero.
  if (info.xResolution != 0 && info.yResolution != 0) {
    calibrationUnit_ = kCalibrationUnitMetre;
    xValue_ = static_cast<float>(1.0 / info.xResolution);
    yValue_ = static_cast<float>(1.0 / info.yResolution);
  } else {
    calibrationUnit_ = 0;
    xValue_ = yValue_ = 1.0f;
  }

  width_ = static_cast<int32_t>(info.width);
  height_ = static_cast<int32_t>(info.height);
  // Rows are handed out without the buffer's padding.
  unpaddedRowBytes_ = uint64_t{static_cast<uint32_t>(bitsPerFilePixel_)} * info.width / 8;
  rowStride_ = jp2::JP2FormatRowStride(readFormat_, info.width);
  // Checked in 64 bits before the narrowing: 400,000,000 pixels of 48 bits would need
  // 2,400,000,000 bytes and are refused.
  if (unpaddedRowBytes_ > kLargestBuffer) throw QZ_ERROR_INVALID_FILE_HEADER;
  rowBytes_ = static_cast<uint32_t>(unpaddedRowBytes_);
  return true;
}

void JPEG2000FileIO::BeginRead() {
  const uint64_t size = SaturatingMul(rowStride_, static_cast<uint64_t>(height_));
  if (size > kLargestBuffer) throw QZ_ERROR_OUT_OF_MEMORY;
  buffer_ = AllocateBlock<uint8_t>(std::max<uint64_t>(size, 1));
  cursor_ = buffer_.get();
  // The decoder advances its own copy of the pointer.
  uint8_t* decodeCursor = buffer_.get();
  jp2::JP2ImageDesc image;
  image.rowCursor = &decodeCursor;
  image.width = static_cast<uint32_t>(width_);
  image.height = static_cast<uint32_t>(height_);
  image.outputFormat = readFormat_;
  try {
    CallCodec(QZ_ERROR_UNABLE_TO_READ_DATA, [&] {
      jp2::MapFile file;
      file.OpenRead(fileName_);
      jp2::DecodeJP2ImageFrom(file.bytes(), image);
    });
  } catch (...) {
    // Without this a failed decode would leave cursor_ set, and ReadRow would hand out pixels that
    // were never decoded.
    ReleaseBuffer();
    throw;
  }
}

void JPEG2000FileIO::EndRead() noexcept { ReleaseBuffer(); }

void JPEG2000FileIO::ReadRow(uint8_t* row) {
  // Works only between BeginRead and EndRead. Rows come strictly in order, and no count is kept,
  // so the caller must ask for no more than height_ of them.
  if (!cursor_) throw QZ_ERROR_INTERNAL;
  std::memcpy(row, cursor_, unpaddedRowBytes_);
  cursor_ += rowStride_;
}

// Writing

void JPEG2000FileIO::GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const {
  // An option that is not given leaves value as it was, so callers store the default there first.
  if (!options || id < kOptionColourTransform || id > kOptionQuantStep) return;
  // A write by type name gives only words 1 to 3.
  if (!options.Gives(id)) return;
  value = id == kOptionRatio ? RatioFromBits(options[id]) : options[id];
}

void JPEG2000FileIO::WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) {
  using namespace jp2;
  uint32_t outputFormat = JP2FormatGrey8;
  switch (imageType_) {
    case QZ_IMAGE_U8:
      outputFormat = JP2FormatGrey8;
      dataFormat_ = FileDataU8;
      break;
    case QZ_IMAGE_I16:
      outputFormat = JP2FormatGrey16Signed;
      dataFormat_ = FileDataI16;
      break;
    case QZ_IMAGE_RGB32:
      outputFormat = JP2FormatRGB8;
      dataFormat_ = FileDataRGB24;
      break;
    case QZ_IMAGE_RGBU64:
      outputFormat = JP2FormatRGB16;
      dataFormat_ = FileDataRGB48;
      break;
    case QZ_IMAGE_U16:
      outputFormat = JP2FormatGrey16;
      dataFormat_ = FileDataU16;
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  if (width_ <= 0 || height_ <= 0) throw QZ_ERROR_IMAGE_TOO_SMALL;
  // params_ starts afresh so that nothing of an earlier write, such as its palette mode, carries
  // over. writeImage_ is not reset, which is why its palette is released explicitly below.
  params_ = JP2EncodeParams();
  params_.outputFormat = outputFormat;
  params_.preparedForWriting = 1;
  writeImage_.outputFormat = outputFormat;
  const uint32_t components = JP2FormatComponentCount(outputFormat);
  const uint32_t bytesPerSample = JP2FormatBytesPerSample(outputFormat);
  bitsPerFilePixel_ = static_cast<int32_t>(8 * components * bytesPerSample);
  JP2Palette::Release(writeImage_);
  if (imageType_ == QZ_IMAGE_U8 && !palette.empty()) {
    const size_t count = std::min(palette.size(), kMaxPaletteEntries);
    JP2PaletteEntry entries[kMaxPaletteEntries];
    for (size_t i = 0; i < count; ++i) entries[i] = {palette[i].red, palette[i].green, palette[i].blue};
    JP2Palette::Set(writeImage_, entries, static_cast<uint32_t>(count));
    params_.paletteMode = kPaletteModeColour;
  }

  // These are the defaults for absent options. The ratio of 50 takes effect only when option 4 is
  // given as 0.
  uint32_t colourTransform = 1, wavelet = kWaveletInteger, levels = kDefaultLevels;
  uint32_t lossless = 1, ratio = kDefaultRatio, stepBits = 0;
  GetWriteOption(options, kOptionColourTransform, colourTransform);
  GetWriteOption(options, kOptionWavelet, wavelet);
  GetWriteOption(options, kOptionLevels, levels);
  GetWriteOption(options, kOptionLossless, lossless);
  GetWriteOption(options, kOptionRatio, ratio);
  GetWriteOption(options, kOptionQuantStep, stepBits);
  if (lossless == 0) {
    if (ratio < 1) throw QZ_ERROR_INVALID_COMPRESSION_RATIO;
    params_.compressionRatio = ratio;
  } else {
    params_.compressionRatio = 0;
  }
  if (wavelet > kWaveletFloat) throw QZ_ERROR_INVALID_WAVELET_MODE;
  // Because lossless defaults to 1, asking for the float wavelet without also giving option 4 as 0
  // ends here.
  if (lossless != 0 && wavelet == kWaveletFloat) throw QZ_ERROR_LOSSLESS_WITH_FLOAT_WAVELET;
  params_.reversible = wavelet == kWaveletInteger;
  if (levels >= kLevelLimit) throw QZ_ERROR_INVALID_WAVELET_LEVEL;
  params_.maxLevels = levels;
  params_.useColourTransform = colourTransform != 0;
  const float step = std::bit_cast<float>(stepBits);
  if (step < 0) throw QZ_ERROR_INVALID_QUANTIZATION_STEP;
  params_.SetQuantStepSize(step);

  // SetCalibration must have run by now: it leaves pixels per metre in these fields, or 0 for no
  // calibration.
  writeImage_.xResolution = xValue_;
  writeImage_.yResolution = yValue_;
  writeImage_.width = static_cast<uint32_t>(width_);
  writeImage_.height = static_cast<uint32_t>(height_);
  unpaddedRowBytes_ = uint64_t{components} * bytesPerSample * writeImage_.width;
  rowStride_ = JP2FormatRowStride(outputFormat, writeImage_.width);
  if (rowStride_ > kLargestBuffer) throw QZ_ERROR_OUT_OF_MEMORY;
  // Unlike in ReadHeader, rowBytes_ is the padded stride here; WriteRow still copies just the
  // pixel bytes.
  rowBytes_ = static_cast<uint32_t>(rowStride_);
  rowsRemaining_ = height_;
  const uint64_t size = SaturatingMul(rowStride_, static_cast<uint64_t>(height_));
  buffer_ = AllocateBlock<uint8_t>(size);
  // The padding of each row is written as zeros.
  std::memset(buffer_.get(), 0, size);
  cursor_ = buffer_.get();

  // The file goes through the framework's replacement of the target, opened only now that the options
  // were taken, so that a refused write has touched nothing. Without a path there is nowhere to write.
  memoryMode_ = false;
  if (!fileName_) throw QZ_ERROR_FILE_IO;
  FileIO::WriteHeader(options, palette);
}

void JPEG2000FileIO::WriteRow(const uint8_t* row) {
  // Exactly height_ rows must come. With fewer nothing is encoded, and one more finds the count at
  // 0 and throws.
  if (rowsRemaining_ <= 0 || !cursor_) throw QZ_ERROR_INTERNAL;
  std::memcpy(cursor_, row, unpaddedRowBytes_);
  cursor_ += rowStride_;
  if (--rowsRemaining_ == 0) Encode();
}

void JPEG2000FileIO::Encode() {
  jp2::ByteChain file;
  // The encoder advances its own copy of the pointer.
  uint8_t* encodeCursor = buffer_.get();
  // Points at a local variable, so it is cleared right after the codec call. If that call throws,
  // Close clears it.
  writeImage_.rowCursor = &encodeCursor;
  CallCodec(QZ_ERROR_UNABLE_TO_WRITE_DATA, [&] { jp2::BuildJP2File(params_, writeImage_, file); });
  writeImage_.rowCursor = nullptr;
  ReleaseBuffer();
  // Tested before the first WriteBytes, so an oversized result sends no bytes.
  if (file.count() > kLargestFile) throw FileErrorStatus(EFBIG);
  uint8_t piece[jp2::ByteChain::kBlockSize];
  while (file.count() != 0) {
    const uint64_t size = file.Read(piece, sizeof piece);
    WriteBytes(piece, static_cast<size_t>(size));
  }
}

void JPEG2000FileIO::Close() noexcept {
  ReleaseBuffer();
  jp2::JP2Palette::Release(writeImage_);
  writeImage_.rowCursor = nullptr;
  FileIO::Close();
}

// Calibration

Calibration JPEG2000FileIO::GetCalibration() const {
  if (calibrationUnit_ != 0 && xValue_ != 0 && yValue_ != 0) return {calibrationUnit_, xValue_, yValue_};
  return {0, 1.0f, 1.0f};
}

void JPEG2000FileIO::SetCalibration(const Calibration& calibration) {
  const uint32_t unit = calibration.unit;
  if (calibration.stepX == 0.0f || calibration.stepY == 0.0f || unit < 1 ||
      unit > std::size(kUnitsPerMetre)) {
    calibrationUnit_ = 0;
    xValue_ = yValue_ = 0;
    return;
  }
  // Units are numbered from 1 and the table from 0, so unit 3 uses entry 2. Its 1000 units per
  // metre and a step of 0.5 give 2000 pixels per metre.
  const double factor = kUnitsPerMetre[unit - 1];
  calibrationUnit_ = unit;
  xValue_ = static_cast<float>(factor / calibration.stepX);
  yValue_ = static_cast<float>(factor / calibration.stepY);
}

std::unique_ptr<FileIO> MakeJpeg2000FileIO() { return std::make_unique<JPEG2000FileIO>(); }

}  // namespace qz
