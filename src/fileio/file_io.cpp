/*
 * Runs every read and write as a fixed sequence of steps and leaves what differs between formats
 * to virtual hooks. A read passes from the header hook to sizing the image and then to moving
 * rows; a header-only read stops after the header. A write copies the image's geometry into
 * members, lets the header hook choose the row layout, moves the rows and then delivers the
 * result. The later steps work from the size, data format and row bytes that the header hook left
 * in members, so the header has to come first. Scope guards release what was held, also when a
 * step throws.
 */
#include "fileio/file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/array.h"
#include "core/errors/file_errors.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/layout.h"
#include "core/image/resize.h"
#include "fileio/convert/converter.h"
#include "sbk/scope_exit.h"

namespace qz {
namespace {

// Stands in `bitsPerFilePixel_` before a write's header hook runs. If it is still there
// afterwards, the hook chose no layout and the write fails.
constexpr int32_t kNoBitsPerFilePixel = -1;

// The bytes of the first `width` pixels of a row.
uint64_t RowBytesOfPixels(uint32_t format, int32_t width) {
  return PackedRowBytes(BitsPerFileDataPixel(format), static_cast<uint64_t>(width));
}

}  // namespace

uint64_t GetFileSize(FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) throw FileErrorStatus(errno);
  return static_cast<uint64_t>(status.st_size);
}

FILE* OpenFileForReading(const char* path) { return std::fopen(path, "rbe"); }

// Uses errno only when the stream's error flag is set. Reaching the end of the file does not set
// that flag, so a file that is merely too short yields `otherwise`.
KPLIBError_enum FileIO::FileFailure(KPLIBError_enum otherwise) const {
  return file_ && std::ferror(file_) && errno != 0 ? FileErrorStatus(errno) : otherwise;
}

void FileIO::ReadBytes(void* data, size_t size, KPLIBError_enum whenShort) {
  if (readingFromStream_) {
    // The position is moved on here by the full `size`, so consecutive calls take consecutive
    // bytes. `whenShort` plays no part for a stream.
    stream_->Read(data, size);
    stream_->SetPosition(stream_->GetPosition() + size);
    return;
  }
  if (!file_) throw QZ_ERROR_INTERNAL;
  // Cleared so that an error left by some earlier call is not reported as the reason for this
  // short read.
  errno = 0;
  if (std::fread(data, 1, size, file_) != size) throw FileFailure(whenShort);
}

bool FileIO::ReadFile(const char* path, FILE* file, Image& image, const ReadRequest& request) {
  fileName_ = path;
  file_ = file;
  // The path and the file belong to the caller and are not closed here; the members only drop
  // their pointers, also when the read throws.
  const ScopeExit forget([&] {
    fileName_ = nullptr;
    file_ = nullptr;
  });
  if (!ReadImage(image, request)) return false;
  StoreIfWanted(request.dataFormat, dataFormat_);
  if (request.typeName) FileTypeNameToArray(typeCode_, *request.typeName);
  return true;
}

bool FileIO::ReadImage(Image& image, const ReadRequest& request) {
  const uint32_t* readOptions = request.rawDescriptor;
  imageType_ = image.pixelType;
  image_ = &image;
  imageFlags_ = image.molestationFlags;
  Palette palette;
  // A header that failed half-way holds as much as one that succeeded.
  ScopeExit endRead([&] { EndRead(); });
  // Reset before the header hook, which may set it; a value left from an earlier read would make
  // this one fail.
  missingRows_ = QZ_OK;
  if (!ReadHeader(true, &palette, readOptions)) return false;
  // A 32-bit header field above 2147483647 arrives here as a negative number once cast: 0x80000000
  // becomes -2147483648.
  if (width_ < 0 || height_ < 0) throw QZ_ERROR_INVALID_FILE_HEADER;

  // A nonzero first option word leaves the image at the size it came with. `resized` then stays
  // false, so a later failure does not empty the image either.
  const bool sizedByFormat = readOptions && readOptions[0] != 0;
  bool resized = false;
  try {
    // Resized first, so that a failure leaves the image as it was.
    if (!sizedByFormat) {
      const bool rows = missingRows_ == QZ_OK;
      Resize(image, rows ? width_ : 0, rows ? height_ : 0);
      resized = true;
    }
    const Calibration calibration = GetCalibration();
    image.infoWord = calibration.unit;
    image.infoFactorX = calibration.stepX;
    image.infoFactorY = calibration.stepY;
    uint32_t significantBits = 0;
    GetSignificantBits(significantBits);
    if (significantBits != 0) {
      try {
        ChangeBitDepth(image, significantBits);
      } catch (KPLIBError_enum) {
        // A depth that the image cannot carry is only not kept.
      }
    }
    if (!request.keepExtraInfo) DeleteExtraInfo(image);
    if (missingRows_ != QZ_OK) throw missingRows_;
    // Comes before `ReadRows` because a format may still change its row layout and `rowBytes_`
    // here, and `ReadRows` picks its converter from those.
    BeginRead();
    if (request.paletteWanted && request.palette) DeliverPalette(palette, *request.palette);
    ReadRows(image, palette);
  } catch (...) {
    // Once resized, the old pixels are gone, so a failed read leaves a 0 by 0 image instead of
    // half-filled rows. A failure of this second resize is dropped, so that the caller gets the
    // first error.
    if (resized) {
      try {
        Resize(image, 0, 0);
      } catch (KPLIBError_enum) {
      }
    }
    throw;
  }
  // The guard is dismissed and `EndRead` called by hand so that it runs once, and before
  // `AfterRead`.
  endRead.Dismiss();
  EndRead();
  AfterRead(image);
  return true;
}

void FileIO::ReadRows(Image& image, std::span<const PaletteEntry> palette) {
  uint32_t significantBits = 0;
  GetSignificantBits(significantBits);
  const uint32_t format = RowDataFormat();
  if (width_ == 0 || height_ == 0) return;
  FileConverter converter = CreateFromFileDataConverter(image, palette, rowBytes_, format, significantBits);
  // A row must hold the pixels that are taken from it, and no more than the image row that it goes into.
  const uint64_t pixelBytes = RowBytesOfPixels(format, image.width);
  // With 24 bits per pixel and a width of 10, 30 bytes are needed. A file row padded to 32 is fine
  // with a converter, which has its own row buffer, but without one the 2 extra bytes would land
  // beyond the pixels of the image row.
  if (rowBytes_ < pixelBytes || (!converter && rowBytes_ > pixelBytes)) throw QZ_ERROR_INVALID_FILE_HEADER;
  if (converter) {
    uint8_t* buffer = converter->GetRowBuffer();
    // The buffer is fetched once and refilled for each row, so every row must be converted before
    // the next is read. `MapRowIndex` turns the file's row number into the image's.
    for (int row = 0; row < height_; ++row) {
      ReadRow(buffer);
      converter->ConvertRow(static_cast<uint32_t>(MapRowIndex(row)));
    }
    converter->Finish();
  } else {
    // The base row pointer hooks do not consult `MapRowIndex`, so a format that stores rows in
    // another order has to override them as well.
    for (int row = 0; row < height_; ++row) ReadRow(GetReadRowPointer(image, row));
  }
}

bool FileIO::ReadFileInfo(const char* path, FILE* file, const FileInfoOutputs& outputs) {
  if (!readingFromStream_ && (!path || !*path)) throw QZ_ERROR_CANNOT_READ_OCULON_INFO;
  fileName_ = readingFromStream_ ? nullptr : path;
  file_ = file;
  image_ = nullptr;
  // `EndRead` comes before the pointers are cleared, so the hook still finds the file. The guard
  // also covers data of another format and a header that throws.
  const ScopeExit forget([&] {
    EndRead();
    fileName_ = nullptr;
    file_ = nullptr;
  });
  if (!ReadHeader(false, nullptr, nullptr)) return false;
  StoreIfWanted(outputs.width, static_cast<uint32_t>(width_));
  StoreIfWanted(outputs.height, static_cast<uint32_t>(height_));
  if (outputs.calibration) {
    const Calibration calibration = GetCalibration();
    *outputs.calibration = {calibration.stepX, calibration.stepY, calibration.unit};
  }
  if (outputs.typeName) FileTypeNameToArray(typeCode_, *outputs.typeName);
  StoreIfWanted(outputs.dataFormat, dataFormat_);
  // The other outputs are written even when the data format has no image type.
  if (outputs.imageType) *outputs.imageType = ImageTypeOfFileData(dataFormat_);
  return true;
}

void FileIO::WriteImage(const char* path, const Image& image, WriteOptions options,
                        std::span<const PaletteEntry> palette) {
  width_ = image.width;
  height_ = image.height;
  imageType_ = image.pixelType;
  imageFlags_ = image.molestationFlags;
  image_ = &image;
  // An empty path is an error, whereas a null path asks for delivery into the host output array.
  if (path && !*path) throw QZ_ERROR_FILE_NOT_FOUND;
  fileName_ = path;
  dataFormat_ = kNoFileDataFormat;
  bitsPerFilePixel_ = kNoBitsPerFilePixel;
  file_ = nullptr;
  retry_ = false;
  // Also runs after a successful `EndWrite`. `Close` switches memory mode off, so each write
  // starts in file mode until its header hook chooses otherwise.
  const ScopeExit release([&] {
    Close();
    fileName_ = nullptr;
  });
  // Has to precede the header, since a format may write the resolution there.
  SetCalibration({image.infoWord, image.infoFactorX, image.infoFactorY});
  WriteHeader(options, palette);
  if (dataFormat_ == kNoFileDataFormat || bitsPerFilePixel_ == kNoBitsPerFilePixel)
    throw QZ_ERROR_INVALID_FILE_HEADER;
  WriteRows(image);
  EndWrite();
}

void FileIO::WriteRows(const Image& image) {
  FileConverter converter = CreateToFileDataConverter(image, rowBytes_, dataFormat_);
  if (converter) {
    const uint8_t* buffer = converter->GetRowBuffer();
    for (int row = 0; row < height_; ++row) {
      converter->ConvertRow(static_cast<uint32_t>(MapRowIndex(row)));
      WriteRow(buffer);
    }
    converter->Finish();
  } else {
    for (int row = 0; row < height_; ++row) WriteRow(GetWriteRowPointer(image, row));
  }
}

void FileIO::WriteHeader(WriteOptions, std::span<const PaletteEntry>) {
  // A format that builds its file in memory must set `memoryMode_` before it calls this. Calling
  // again is harmless: an existing vector or open file is kept.
  if (memoryMode_) {
    if (!memoryOutput_) memoryOutput_.emplace();
    return;
  }
  if (output_.isOpen()) return;
  // A format that writes as it goes has nowhere to go without a path.
  if (!fileName_) throw QZ_ERROR_FILE_IO;
  if (const int error = output_.Open(fileName_)) throw FileErrorStatus(error);
}

void FileIO::Close() noexcept {
  memoryOutput_.reset();
  output_.Abandon();
  memoryMode_ = false;
}

void FileIO::WriteBytes(const void* data, size_t size) {
  // Depends on the vector being there, not on `memoryMode_`, so `WriteHeader` must have run; with
  // neither vector nor open file this is an internal error.
  if (memoryOutput_) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    memoryOutput_->insert(memoryOutput_->end(), bytes, bytes + size);
    return;
  }
  if (!output_.isOpen()) throw QZ_ERROR_INTERNAL;
  if (const int error = output_.Write(data, size)) throw FileErrorStatus(error);
}

void FileIO::WriteRow(const uint8_t* row) { WriteBytes(row, rowBytes_); }

void FileIO::DeliverToHostArray() {
  try {
    // The largest size accepted is 2147483647 bytes. On any failure the host array is emptied, and
    // the first error is the one that goes on.
    if (memoryOutput_->size() >= 0x80000000u) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
    AssignArray<uint8_t>(*hostOutput_, *memoryOutput_);
  } catch (...) {
    try {
      ResizeArray(*hostOutput_, 1, 0);
    } catch (KPLIBError_enum) {
    }
    throw;
  }
}

void FileIO::EndWrite() {
  if (memoryMode_) {
    if (!fileName_) {
      if (!hostOutput_) throw QZ_ERROR_FILE_IO;
      DeliverToHostArray();
      return;
    }
    // With a path, the output is opened only now that all bytes exist, so an encoder that fails
    // earlier has not opened it.
    if (memoryOutput_->size() >= 0x80000000u) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
    if (const int error = output_.Open(fileName_)) throw FileErrorStatus(error);
    if (const int error = output_.Write(memoryOutput_->data(), memoryOutput_->size()))
      throw FileErrorStatus(error);
  }
  if (const int error = output_.Commit()) throw FileErrorStatus(error);
}

void FileIO::ReadRow(uint8_t* row) { ReadBytes(row, rowBytes_); }

uint8_t* FileIO::GetWriteRowPointer(const Image& image, int row) {
  return static_cast<uint8_t*>(PixelAddress(image, 0, row));
}

uint8_t* FileIO::GetReadRowPointer(Image& image, int row) {
  return static_cast<uint8_t*>(PixelAddress(image, 0, row));
}

}  // namespace qz
