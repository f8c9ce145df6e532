// First-generation reading: a session opens the movie, reports its format and copies frame after frame
// into images of any pixel type.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avi/first_generation/sessions.h"
#include "core/guard.h"
#include "core/image/pixel_types.h"
#include "core/memory.h"
#include "fileio/convert/converter.h"
#include "media/avi_layout.h"
#include "media/movie_reader.h"
#include "qzocore/arrays.h"
#include "qzocore/memory.h"
#include "qzocore/movies.h"

namespace qz::avi {
namespace {

using media::MovieOpenError;
using media::MovieOpenFailure;
using media::MovieReader;

constexpr int64_t kTicksPerSecond = 10'000'000;

struct ReadSession {
  std::string fileName;
  std::unique_ptr<MovieReader> reader;
  uint32_t width = 0;
  uint32_t height = 0;
  ImageType type = QZ_IMAGE_RGB32;
  uint32_t frameCount = 0;
  uint32_t framesPerSecond = 0;
  bool hasText = false;
  uint32_t largestTextSize = 0;
  std::vector<uint8_t> frame;
};

constinit ReadSession* readSessions[kSessionRecords]{};

// The frame rate as a whole number: through the frame time in 100-ns units, each step truncated.
uint32_t WholeFrameRate(uint32_t scale, uint32_t rate) {
  const int64_t frameTime = kTicksPerSecond * scale / rate;
  return frameTime ? static_cast<uint32_t>(kTicksPerSecond / frameTime) : 0;
}

KPLIBError_enum OpenStatus(const MovieOpenError& error) {
  switch (error.failure) {
    case MovieOpenFailure::kNotFound:
      return QZ_ERROR_FILE_NOT_FOUND;
    case MovieOpenFailure::kNotAvi:
      return QZ_ERROR_UNSUPPORTED_FILE_TYPE;
    case MovieOpenFailure::kDamaged:
      return QZ_ERROR_INVALID_FILE_FORMAT;
    case MovieOpenFailure::kNoDecoder:
      return QZ_ERROR_DIRECTX_FILTER_NOT_FOUND;
    case MovieOpenFailure::kModuleMissing:
      return QZ_ERROR_QUARTZ_NOT_FOUND;
    case MovieOpenFailure::kOther:
      // A file that another session holds is refused as such; other failures are input and output errors.
      if (error.fileStatus == QZ_ERROR_FILE_ACCESS_DENIED) return QZ_ERROR_FILE_ACCESS_DENIED;
      break;
  }
  return QZ_ERROR_FILE_IO;
}

bool EndsInAvi(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 4) return false;
  std::string tail(name + length - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".avi";
}

ReadSession& OpenRecord(int32_t session) {
  if (session < 1 || session > kLargestSessionId) throw QZ_ERROR_INVALID_AVI_SESSION;
  if (session >= kWriteSessionBit) throw QZ_ERROR_AVI_READ_SESSION_REQUIRED;
  return Required(readSessions[session], QZ_ERROR_AVI_SESSION_NOT_OPEN);
}

void OpenMovie(int32_t& session, const char* fileName) {
  session = 0;
  if (std::strlen(fileName) > kLongestFileName) throw QZ_ERROR_FILE_IO;
  int32_t id = 0;
  for (int32_t i = 1; i < kSessionRecords; ++i) {
    if (readSessions[i] && readSessions[i]->fileName == fileName) throw QZ_ERROR_FILE_OPEN_FOR_WRITING;
    if (!readSessions[i] && !id) id = i;
  }
  if (!id) throw QZ_ERROR_TOO_MANY_AVI_SESSIONS;
  if (!EndsInAvi(fileName)) throw QZ_ERROR_INVALID_FILE_FORMAT;

  auto record = std::make_unique<ReadSession>();
  record->fileName = fileName;
  try {
    record->reader = std::make_unique<MovieReader>(fileName);
  } catch (const MovieOpenError& error) {
    throw OpenStatus(error);
  }
  const media::AviHeaders& headers = record->reader->headers();
  if (headers.textStream >= 0 && headers.textVersion > media::kTextVersion) throw QZ_ERROR_AVI_FILE_TOO_NEW;
  record->width = headers.width;
  record->height = headers.height;
  record->type = record->reader->grey() ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32;
  record->frameCount = headers.frameCount;
  record->framesPerSecond = WholeFrameRate(headers.scale, headers.rate);
  record->hasText = headers.textStream >= 0;
  // A sample holds the text after two bytes; a format without room for them allows no text.
  record->largestTextSize = record->hasText && headers.textSampleSize >= 2 ? headers.textSampleSize - 2 : 0;
  const uint64_t frameBytes =
      uint64_t{record->width} * record->height * (record->type == QZ_IMAGE_U8 ? 1u : 4u);
  record->frame.resize(frameBytes);
  readSessions[id] = record.release();
  session = id;
}

// Copies the decoded frame into the image, converting into the image's type where it differs.
void CopyFrame(const ReadSession& record, Image& image) {
  const uint32_t frameBytesPerPixel = record.type == QZ_IMAGE_U8 ? 1 : 4;
  const uint32_t rowBytes = record.width * frameBytesPerPixel;
  if (image.pixelType == record.type) {
    const size_t imageRowBytes = static_cast<size_t>(image.lineWidth) * BytesPerPixel(image.pixelType);
    for (uint32_t y = 0; y < record.height; ++y) {
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * imageRowBytes, record.frame.data() + y * rowBytes,
                  rowBytes);
    }
    return;
  }
  FileConverter converter = record.type == QZ_IMAGE_U8
                                ? CreateFromU8FileDataConverterForFrames(image, rowBytes)
                                : CreateFromRGB32FileDataConverterForFrames(image, rowBytes);
  for (uint32_t y = 0; y < record.height; ++y) {
    std::memcpy(converter->GetRowBuffer(), record.frame.data() + y * rowBytes, rowBytes);
    converter->ConvertRow(y);
  }
  converter->Finish();
}

void CopyText(ReadSession& record, uint32_t frame, Array1D_struct& text) {
  const std::span<const uint8_t> sample = record.reader->Text(frame);
  // A sample shorter than its two-byte head, or one whose flag is set, holds no text.
  const bool empty = sample.size() < 2 || sample[0] != media::kTextMark || sample[1] != 0;
  const auto size = empty ? 0u : static_cast<uint32_t>(sample.size() - 2);
  ThrowIfFailed(ResizeArray1D(&text, 1, size));
  if (!size) return;
  void* bytes = nullptr;
  ThrowIfFailed(GetArray1DPtr(&text, &bytes));
  std::memcpy(NonNull(bytes), sample.data() + 2, size);
}

void ReadFrame(int32_t session, uint32_t frame, Array1D_struct* text, Image& image) {
  ReadSession& record = OpenRecord(session);
  if (frame >= record.frameCount) throw QZ_ERROR_INVALID_FRAME_NUMBER;
  ThrowIfFailed(ResizeImage(&image, static_cast<int32_t>(record.width), static_cast<int32_t>(record.height)));
  const uint32_t bytesPerPixel = record.type == QZ_IMAGE_U8 ? 1 : 4;
  record.reader->ReadFrame(frame, record.frame.data(), record.width * bytesPerPixel);
  CopyFrame(record, image);
  if (record.hasText && text) CopyText(record, frame, *text);
}

char* CopyOfName(const char* name) {
  void* block = nullptr;
  ThrowIfFailed(AllocateMemory(&block, std::strlen(name) + 1));
  std::memcpy(block, name, std::strlen(name) + 1);
  return static_cast<char*>(block);
}

}  // namespace

void CloseReadSession(int32_t session) {
  OpenRecord(session);
  delete readSessions[session];
  readSessions[session] = nullptr;
}

}  // namespace qz::avi

using namespace qz;

int32_t imgDShowMovieOpen(int32_t* session, const char* fileName) {
  return Guarded([&] {
    if (!session || !fileName) throw QZ_ERROR_NULL_POINTER;
    avi::OpenMovie(*session, fileName);
  });
}

int32_t imgDShowGetInfo(int32_t session, uint32_t* width, uint32_t* height, int32_t* imageType,
                        uint32_t* frameCount, uint32_t* framesPerSecond, char** compressionName,
                        int32_t* hasText, uint32_t* largestTextSize) {
  return Guarded([&] {
    const avi::ReadSession& record = avi::OpenRecord(session);
    StoreIfWanted(width, record.width);
    StoreIfWanted(height, record.height);
    StoreIfWanted(imageType, static_cast<int32_t>(record.type));
    StoreIfWanted(framesPerSecond, record.framesPerSecond);
    StoreIfWanted(frameCount, record.frameCount);
    if (compressionName) {
      const bool uncompressed = record.reader->headers().compression == 0;
      *compressionName = avi::CopyOfName(uncompressed ? "None" : "Unknown compression type");
    }
    StoreIfWanted(hasText, record.hasText ? 1 : 0);
    StoreIfWanted(largestTextSize, record.largestTextSize);
  });
}

int32_t imgDShowGetFrame(int32_t session, uint32_t frame, uint32_t, Array1D_struct* text, Image* image) {
  return Guarded([&] { avi::ReadFrame(session, frame, text, Required(image)); });
}
