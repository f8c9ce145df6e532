#include "fileio/entry_points.h"

#include <cerrno>

#include "core/array.h"
#include "core/errors/file_errors.h"
#include "core/guard.h"
#include "fileio/format_set.h"
#include "sbk/scope_exit.h"

namespace qz {
namespace {

constexpr uint32_t kMaxWriteAttempts = 15;

// The record that stands for a caller's option words: its size in bytes, then words 1 to 3.
constexpr uint32_t kOptionRecordBytes = 20;
constexpr uint32_t kRecordGivenWords = 4;
// A type name of 8 characters and its terminator.
constexpr size_t kTypeNameField = 9;

// Lends `stream` to `format` for one call.
template <class Work>
auto WithStream(FileIO& format, Oculon::ReadStream* stream, Work&& work) {
  format.LendStream(stream);
  const ScopeExit takeBack([&] { format.LendStream(nullptr); });
  return work();
}

// Runs `read` on each format in probe order until one claims the data; returns whether one did.
template <class Read>
bool Probe(const FileIOFormatSet& set, FILE* file, Oculon::ReadStream* stream, Read&& read) {
  for (FileIO* format : set.ProbeOrder()) {
    if (file) {
      std::rewind(file);
    } else {
      stream->SetPosition(0);
      if (!format->canReadFromStream()) continue;
    }
    if (WithStream(*format, file ? nullptr : stream, [&] { return read(*format); })) return true;
  }
  return false;
}

FilePtr OpenForProbe(const char* path) {
  FilePtr file(OpenFileForReading(path));
  if (!file) throw FileErrorStatus(errno);
  return file;
}

}  // namespace

void ReadImageFromSource(const char* path, Oculon::ReadStream* stream, Image& image,
                         const ReadRequest& request) {
  const FileIOFormatSet set;
  FilePtr file;
  if (!stream) {
    if (!path || !*path) throw QZ_ERROR_UNABLE_TO_READ_DATA;
    file = OpenForProbe(path);
  }
  if (request.rawDescriptor && request.rawDescriptor[0] != 0) {
    // Raw data is read from files only.
    const RawReader raw = GetRawReader();
    if (!raw || !file) throw QZ_ERROR_UNSUPPORTED_FILE_TYPE;
    raw(path, file.get(), image, request);
    return;
  }
  const bool claimed = Probe(set, file.get(), stream, [&](FileIO& format) {
    return format.ReadFile(path, file.get(), image, request);
  });
  if (claimed) return;
  if (request.typeName) {
    try {
      AssignArray<char>(*request.typeName, std::span("xxx", 3));
    } catch (KPLIBError_enum) {
    }
  }
  throw QZ_ERROR_UNSUPPORTED_FILE_TYPE;
}

void ProbeFileInfo(const char* path, Oculon::ReadStream* stream, const FileInfoOutputs& outputs) {
  if (path && !*path) throw QZ_ERROR_FILE_NOT_FOUND;
  if (!path && !stream) throw QZ_ERROR_CANNOT_READ_OCULON_INFO;
  const FileIOFormatSet set;
  FilePtr file;
  if (!stream) file = OpenForProbe(path);
  const bool claimed = Probe(set, file.get(), stream,
                             [&](FileIO& format) { return format.ReadFileInfo(path, file.get(), outputs); });
  if (claimed) return;
  if (outputs.typeName) {
    try {
      AssignArray<char>(*outputs.typeName, std::span("xxx", 3));
    } catch (KPLIBError_enum) {
    }
  }
  throw QZ_ERROR_UNSUPPORTED_FILE_TYPE;
}

void WriteWithAttempts(FileIO& format, const char* path, const Image& image, WriteOptions options,
                       std::span<const PaletteEntry> palette) {
  for (uint32_t attempt = 0;; ++attempt) {
    format.SetAttemptIndex(attempt);
    try {
      format.WriteImage(path, image, options, palette);
      return;
    } catch (KPLIBError_enum) {
      if (!format.retry() || attempt + 1 == kMaxWriteAttempts) throw;
    }
  }
}

void WriteImageByTypeIndex(const char* path, Array1D_struct* hostOutput, const Image& image,
                           WriteOptions options, uint32_t index, std::span<const PaletteEntry> palette) {
  const FileIOFormatSet set;
  FileIO* format = set.ByIndex(index);
  if (!format) throw QZ_ERROR_UNSUPPORTED_FILE_TYPE;
  format->SetHostOutput(path ? nullptr : hostOutput);
  WriteWithAttempts(*format, path, image, options, palette);
}

void WriteImageByTypeName(const char* path, const Image& image, const uint32_t* options, const char* typeName,
                          std::span<const PaletteEntry> palette) {
  if (!path || !*path) throw QZ_ERROR_INVALID_PARAMETER;
  // Both names are padded with blanks to the 8 characters that count, so that blanks after a name do not
  // matter and a ninth character is not seen.
  char wanted[kTypeNameField];
  TrimFileTypeName(NonNull(typeName), wanted, sizeof wanted);
  // The caller's word 0 only says that options are present.
  uint32_t record[kWriteOptionWords] = {};
  WriteOptions recordOptions;
  if (options && options[0] != 0) {
    record[0] = kOptionRecordBytes;
    for (uint32_t i = 1; i < kRecordGivenWords; ++i) record[i] = options[i];
    recordOptions = WriteOptions::Record(record, kRecordGivenWords);
  }
  const FileIOFormatSet set;
  for (FileIO* format : set.ProbeOrder()) {
    char own[kTypeNameField];
    FileTypeCodeToName(format->typeCode(), own, sizeof own);
    if (SameTypeName(wanted, own)) {
      WriteImageByTypeIndex(path, nullptr, image, recordOptions, format->typeIndex(), palette);
      return;
    }
  }
  throw QZ_ERROR_UNSUPPORTED_FILE_TYPE;
}

}  // namespace qz
