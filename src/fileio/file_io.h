// The reader and writer of every file format: two template methods that own the order of a read and of a
// write, and the hooks that each format fills in.
//
// Rows move one at a time, through a converter's row buffer or straight between file and image rows.
// Inside, failures are thrown; a template method cleans up and lets them go on to the entry point.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "core/memory.h"
#include "fileio/convert/file_data_format.h"
#include "fileio/file_types.h"
#include "fileio/palette.h"
#include "fileio/read_stream.h"
#include "platform/replacement_file.h"
#include "qzocore/image_files.h"

namespace qz {

// The most words that a format reads from options.
inline constexpr int kWriteOptionWords = 7;

// Option words of a write: word 0 and on, as a format reads them through `GetWriteOption`. None when null.
class WriteOptions {
 public:
  // The caller's words, as they are written.
  WriteOptions(const uint32_t* words = nullptr) : words_(words) {}  // NOLINT: words convert

  // The record that a write by type name makes of the caller's words 1 to 3, whose words from
  // `givenWords` on hold no caller's value. No caller's words can pass for it.
  static WriteOptions Record(const uint32_t* words, uint32_t givenWords) {
    WriteOptions options(words);
    options.givenWords_ = givenWords;
    return options;
  }

  explicit operator bool() const { return words_ != nullptr; }
  uint32_t operator[](size_t word) const { return words_[word]; }
  // Whether `word` holds a value that the caller gave.
  bool Gives(uint32_t word) const { return words_ && word < givenWords_; }

 private:
  const uint32_t* words_;
  uint32_t givenWords_ = kWriteOptionWords;
};

struct Calibration {
  uint32_t unit = 0;
  float stepX = 1.0f;
  float stepY = 1.0f;
};

// What a header-only read reports. Any output may be null.
struct FileInfoOutputs {
  Array1D_struct* typeName = nullptr;
  uint32_t* dataFormat = nullptr;
  uint32_t* imageType = nullptr;
  uint32_t* width = nullptr;
  uint32_t* height = nullptr;
  QzFileCalibration* calibration = nullptr;
};

// The inputs and outputs of one read.
struct ReadRequest {
  const uint32_t* rawDescriptor = nullptr;  // the read options
  bool paletteWanted = false;
  Array1D_struct* typeName = nullptr;
  uint32_t* dataFormat = nullptr;
  Array1D_struct* palette = nullptr;
  bool keepExtraInfo = false;  // the image keeps the extra information that it had
};

class FileIO {
 public:
  FileIO(FileTypeCode code, FileTypeIndex index) : typeCode_(code), typeIndex_(index) {}
  FileIO(const FileIO&) = delete;
  FileIO& operator=(const FileIO&) = delete;
  virtual ~FileIO() = default;

  FileTypeCode typeCode() const { return typeCode_; }
  FileTypeIndex typeIndex() const { return typeIndex_; }
  bool canReadFromStream() const { return canReadFromStream_; }

  // Reads from `file` (or the lent stream) into `image`, and reports the outputs of `request`. Returns
  // whether the data was of this format; the image is untouched when it was not.
  virtual bool ReadFile(const char* path, FILE* file, Image& image, const ReadRequest& request);

  // Reads only the header. Returns whether the data was of this format.
  bool ReadFileInfo(const char* path, FILE* file, const FileInfoOutputs& outputs);

  // Writes `image` to `path`, or with no path into the host output array.
  virtual void WriteImage(const char* path, const Image& image, WriteOptions options,
                          std::span<const PaletteEntry> palette);

  // The source of the next read, when it is memory. Only formats that can read from memory take it.
  void LendStream(Oculon::ReadStream* stream) {
    stream_ = stream;
    readingFromStream_ = stream != nullptr;
  }

  // Where a write without a path delivers the file's bytes.
  void SetHostOutput(Array1D_struct* array) { hostOutput_ = array; }

  // For formats that must try a write again, larger: set during an attempt that wants another.
  bool retry() const { return retry_; }
  void SetAttemptIndex(uint32_t index) { attemptIndex_ = index; }

 protected:
  // Identifies the data and reads its header: sets width, height, data format, bits per file pixel and row
  // bytes, and fills `palette` when pixels are to be read. Returns false, having changed nothing, when the
  // data is not of this format.
  virtual bool ReadHeader(bool readPixels, Palette* palette, const uint32_t* readOptions) = 0;
  // Opens the output; a format's header writer calls it after it has accepted the image.
  virtual void WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette);
  virtual void BeginRead() {}
  // Releases what a read holds. Runs after every header that was tried, also when it failed.
  virtual void EndRead() noexcept {}
  // Releases what a write holds, whether it succeeded or not. The output is abandoned unless it was
  // delivered.
  virtual void Close() noexcept;
  // Delivers the finished file.
  virtual void EndWrite();
  virtual void ReadRow(uint8_t* row);
  virtual void WriteRow(const uint8_t* row);
  virtual int MapRowIndex(int row) const { return row; }
  virtual uint8_t* GetWriteRowPointer(const Image& image, int row);
  virtual uint8_t* GetReadRowPointer(Image& image, int row);
  virtual Calibration GetCalibration() const { return {}; }
  virtual void SetCalibration(const Calibration&) {}
  virtual void AfterRead(Image&) {}
  // Leaves `value` as it is when the format has no such option.
  virtual void GetWriteOption(WriteOptions, uint32_t, uint32_t&) const {}
  // Leaves `bits` as it is when the file states none.
  virtual void GetSignificantBits(uint32_t&) const {}
  // The layout in which rows are handed out, where it differs from the data format that the file reports.
  virtual uint32_t RowDataFormat() const { return dataFormat_; }

  // Reads exactly `size` bytes of the file; fewer is QZ_ERROR_UNABLE_TO_READ_DATA, or the error of a
  // failed read.
  void ReadBytes(void* data, size_t size, KPLIBError_enum whenShort = QZ_ERROR_UNABLE_TO_READ_DATA);
  // The status of a file operation that failed: the error of a failed system call, else `otherwise`.
  KPLIBError_enum FileFailure(KPLIBError_enum otherwise = QZ_ERROR_FILE_IO) const;

  // Appends to the memory output in memory mode, else to the output file.
  void WriteBytes(const void* data, size_t size);

  // The bytes that the file has been built of so far, in memory mode.
  Vector<uint8_t>& memoryOutput() { return *memoryOutput_; }

  // Filled by the header code.
  // Set by a header that finds the file too short for its rows: the read then fails with it where the first
  // missing row would fail it, without room made for rows that cannot come.
  KPLIBError_enum missingRows_ = QZ_OK;
  uint32_t dataFormat_ = kNoFileDataFormat;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerFilePixel_ = 0;
  uint32_t rowBytes_ = 0;

  FILE* file_ = nullptr;
  const char* fileName_ = nullptr;
  Oculon::ReadStream* stream_ = nullptr;
  bool readingFromStream_ = false;
  bool canReadFromStream_ = false;
  bool memoryMode_ = false;  // the whole file is built in memory and delivered at the end
  bool retry_ = false;
  uint32_t attemptIndex_ = 0;
  const Image* image_ = nullptr;
  ImageType imageType_ = QZ_IMAGE_U8;
  uint32_t imageFlags_ = 0;

 private:
  bool ReadImage(Image& image, const ReadRequest& request);
  void ReadRows(Image& image, std::span<const PaletteEntry> palette);
  void WriteRows(const Image& image);
  void DeliverToHostArray();

  std::optional<Vector<uint8_t>> memoryOutput_;
  ReplacementFile output_;
  Array1D_struct* hostOutput_ = nullptr;
  const FileTypeCode typeCode_;
  const FileTypeIndex typeIndex_;
};

// Size of an open file, with the position kept.
uint64_t GetFileSize(FILE* file);

// The file at `path` for binary reading, closed on exec; null with errno on failure.
FILE* OpenFileForReading(const char* path);

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace qz
