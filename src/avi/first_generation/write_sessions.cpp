// First-generation writing: a session takes frames of one size and type, uncompressed or through a
// compressor, with an optional text beside each, and completes the file when it is closed.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avi/first_generation/sessions.h"
#include "core/guard.h"
#include "core/image/pixel_types.h"
#include "media/avi_writer.h"
#include "media/movie_module.h"
#include "media/shared_file.h"
#include "qzocore/memory.h"
#include "qzocore/movies.h"

namespace qz::avi {
namespace {

using media::AviVideoStream;
using media::AviWriter;
using media::FourCC;
using media::MovieEncoder;
using media::MoviePixels;
using media::MovieResult;
using media::SharedFile;

constexpr double kTicksPerSecond = 10'000'000.0;
constexpr uint32_t kLargestFramesPerSecond = 99'999;
constexpr int32_t kLargestQuality = 1000;
constexpr int32_t kDefaultQuality = -1;
constexpr int32_t kCoarsestQuantiser = 31;
constexpr uint64_t kLargestTextSample = (uint64_t{1} << 31) - 1;

// The installed compressors, by the names that users pick them by.
struct Compressor {
  const char* name;
  uint32_t fourcc;
};
constexpr Compressor kCompressors[] = {{"MPEG-4 Part 2", FourCC("FMP4")}, {"PNG Lossless", FourCC("MPNG")}};

const Compressor* FindCompressor(const std::string& name) {
  for (const Compressor& compressor : kCompressors) {
    if (name == compressor.name) return &compressor;
  }
  return nullptr;
}

struct WriteSession {
  std::string fileName;
  std::string compressorName;  // Empty for uncompressed frames.
  uint32_t framesPerSecond = 0;
  bool hasText = false;
  uint32_t largestTextSize = 0;
  double quality = -1.0;
  bool started = false;
  int32_t width = 0;
  int32_t height = 0;
  ImageType type = QZ_IMAGE_U8;
  SharedFile file;
  std::optional<AviWriter> writer;
  MovieEncoder* encoder = nullptr;
  std::vector<uint8_t> frameBytes;
  std::vector<uint8_t> textSample;
  KPLIBError_enum firstError = QZ_OK;
  bool runFailed = false;  // The file could not be started: the session ends.

  ~WriteSession() {
    if (encoder) media::MovieModule(QZ_ERROR_QUARTZ_NOT_FOUND).closeEncoder(encoder);
  }
};

constinit WriteSession* writeSessions[kSessionRecords]{};

bool EndsInAvi(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 4) return false;
  std::string tail(name + length - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".avi";
}

bool NamesNoCompressor(const char* name) { return !name || !*name || std::strcmp(name, "None") == 0; }

WriteSession& OpenRecord(int64_t session) {
  if (session < 1 || session > kLargestSessionId) throw QZ_ERROR_INVALID_AVI_SESSION;
  if (session < kWriteSessionBit) throw QZ_ERROR_AVI_WRITE_SESSION_REQUIRED;
  return Required(writeSessions[session & (kWriteSessionBit - 1)], QZ_ERROR_AVI_SESSION_NOT_OPEN);
}

void CreateMovie(int32_t& session, const char* fileName, const char* filterName, int32_t quality,
                 uint32_t framesPerSecond, bool hasText, uint32_t largestTextSize, bool checkFilter) {
  session = 0;
  if (!EndsInAvi(fileName)) throw QZ_ERROR_INVALID_FILE_FORMAT;
  if (checkFilter && !NamesNoCompressor(filterName) && !FilterUsableCompressors(filterName)) {
    throw QZ_ERROR_UNKNOWN_CODEC;
  }
  if (quality < kDefaultQuality || quality > kLargestQuality) throw QZ_ERROR_INVALID_FILTER_QUALITY;
  if (framesPerSecond < 1 || framesPerSecond > kLargestFramesPerSecond)
    throw QZ_ERROR_INVALID_FRAMES_PER_SECOND;
  if (std::strlen(fileName) > kLongestFileName) throw QZ_ERROR_FILE_IO;
  if (!NamesNoCompressor(filterName) && std::strlen(filterName) > 127) throw QZ_ERROR_FILE_IO;
  int32_t index = 0;
  for (int32_t i = 1; i < kSessionRecords; ++i) {
    if (writeSessions[i] && writeSessions[i]->fileName == fileName) throw QZ_ERROR_FILE_OPEN_FOR_WRITING;
    if (!writeSessions[i] && !index) index = i;
  }
  if (!index) throw QZ_ERROR_TOO_MANY_AVI_SESSIONS;

  auto record = std::make_unique<WriteSession>();
  record->fileName = fileName;
  if (!NamesNoCompressor(filterName)) record->compressorName = filterName;
  record->framesPerSecond = framesPerSecond;
  record->hasText = hasText;
  record->largestTextSize = largestTextSize;
  record->quality = quality == kDefaultQuality ? -1.0 : quality / 1000.0;

  // The name must be writable now; a movie that was there is gone from here on.
  { const SharedFile probe = SharedFile::CreateForWriting(fileName); }
  if (unlink(fileName) != 0 && errno != ENOENT) throw media::MovieFileError(errno);
  if (access(fileName, F_OK) == 0) throw QZ_ERROR_FILE_ACCESS_DENIED;

  writeSessions[index] = record.release();
  session = index | kWriteSessionBit;
}

// Builds the writer for the first frame. A failure leaves the session open and not started.
void StartWriting(WriteSession& record, const Image& image) {
  if (image.pixelType != QZ_IMAGE_U8 && image.pixelType != QZ_IMAGE_RGB32)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  // A text sample holds two bytes before the text; the stream refuses samples from 2 GiB on.
  const uint64_t textSampleSize = uint64_t{record.largestTextSize} + 2;
  if (record.hasText && textSampleSize > kLargestTextSample) throw QZ_ERROR_DIRECTX_INTERNAL;
  const bool grey = image.pixelType == QZ_IMAGE_U8;
  AviVideoStream stream;
  stream.width = static_cast<uint32_t>(image.width);
  stream.height = static_cast<uint32_t>(image.height);
  // One sample lasts this many 100-ns units, and the file counts time in them.
  stream.scale = static_cast<uint32_t>(1.0 / record.framesPerSecond * kTicksPerSecond);
  stream.rate = static_cast<uint32_t>(kTicksPerSecond);
  MovieEncoder* encoder = nullptr;
  if (record.compressorName.empty()) {
    stream.bitCount = grey ? 8 : 32;
    if (grey) {
      for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t entry[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                  0};
        stream.formatTail.insert(stream.formatTail.end(), entry, entry + 4);
      }
    }
  } else {
    const Compressor* compressor = FindCompressor(record.compressorName);
    if (!compressor) throw QZ_ERROR_UNKNOWN_CODEC;
    const media::MovieModuleTable& module = media::MovieModule(QZ_ERROR_QUARTZ_NOT_FOUND);
    const int32_t quantiser =
        record.quality < 0 ? 0 : kCoarsestQuantiser - static_cast<int32_t>(record.quality * 30.0 + 0.5);
    if (module.openEncoder(compressor->fourcc, image.width, image.height,
                           grey ? MoviePixels::kGrey8 : MoviePixels::kBgra32, quantiser,
                           &encoder) != MovieResult::kOk) {
      throw QZ_ERROR_INCOMPATIBLE_COMPRESSION_FILTER;
    }
    const uint8_t* extradata = nullptr;
    size_t extradataSize = 0;
    module.encoderExtradata(encoder, &extradata, &extradataSize);
    stream.formatTail.assign(extradata, extradata + extradataSize);
    stream.bitCount = grey ? 8 : 24;
    stream.compression = compressor->fourcc;
    stream.handler = compressor->fourcc;
  }
  record.encoder = encoder;
  try {
    record.file = SharedFile::CreateForWriting(record.fileName.c_str());
    record.writer.emplace(record.file.fd(), std::move(stream), record.hasText,
                          static_cast<uint32_t>(textSampleSize));
  } catch (KPLIBError_enum) {
    record.file.Close();
    unlink(record.fileName.c_str());
    record.runFailed = true;
    throw QZ_ERROR_INCOMPATIBLE_COMPRESSION_FILTER;
  }
  record.width = image.width;
  record.height = image.height;
  record.type = image.pixelType;
  record.started = true;
}

// The frame as the file holds it: bottom row first with rows padded to 4 bytes when uncompressed, else the
// compressor's packet.
std::span<const uint8_t> FrameBytes(WriteSession& record, const Image& image) {
  const size_t bytesPerPixel = BytesPerPixel(image.pixelType);
  const size_t rowBytes = static_cast<size_t>(image.width) * bytesPerPixel;
  const size_t imageRowBytes = static_cast<size_t>(image.lineWidth) * bytesPerPixel;
  const auto* pixels = static_cast<const uint8_t*>(image.pixels);
  const bool compressed = record.encoder != nullptr;
  const size_t stride = compressed ? rowBytes : (rowBytes + 3) & ~size_t{3};
  record.frameBytes.assign(stride * static_cast<size_t>(image.height), 0);
  for (int32_t y = 0; y < image.height; ++y) {
    const int32_t row = compressed ? y : image.height - 1 - y;
    std::memcpy(record.frameBytes.data() + static_cast<size_t>(row) * stride, pixels + y * imageRowBytes,
                rowBytes);
  }
  if (!compressed) return record.frameBytes;
  const uint8_t* packet = nullptr;
  size_t size = 0;
  if (media::MovieModule(QZ_ERROR_QUARTZ_NOT_FOUND)
          .encodeFrame(record.encoder, record.frameBytes.data(), stride, &packet, &size) !=
      MovieResult::kOk) {
    throw QZ_ERROR_WRITING_AVI_FRAME;
  }
  return {packet, size};
}

void WriteFrame(uint32_t session, const void* text, uint32_t textSize, const Image& image) {
  if (image.width == 0 || image.height == 0) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  WriteSession& record = OpenRecord(session);
  if (record.hasText) {
    if (textSize > record.largestTextSize) throw QZ_ERROR_FRAME_DATA_TOO_LARGE;
    if (textSize && !text) throw QZ_ERROR_NULL_POINTER;
  }
  if (!record.started) {
    try {
      StartWriting(record, image);
    } catch (KPLIBError_enum) {
      if (record.runFailed) StatusOf([&] { CloseWriteSession(static_cast<int32_t>(session)); });
      throw;
    }
  }
  if (image.width != record.width || image.height != record.height) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  if (image.pixelType != record.type) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  // After a failed write the file cannot be trusted: every later frame reports that failure.
  if (record.firstError != QZ_OK) throw record.firstError;
  try {
    record.writer->WriteVideo(FrameBytes(record, image));
    if (record.hasText) {
      record.textSample.assign({media::kTextMark, 0});
      const auto* bytes = static_cast<const uint8_t*>(text);
      if (textSize) record.textSample.insert(record.textSample.end(), bytes, bytes + textSize);
      record.writer->WriteText(record.textSample);
    }
  } catch (KPLIBError_enum error) {
    record.firstError = error;
    throw;
  }
}

}  // namespace

void CloseWriteSession(int32_t session) {
  OpenRecord(session);
  const std::unique_ptr<WriteSession> record(writeSessions[session & (kWriteSessionBit - 1)]);
  writeSessions[session & (kWriteSessionBit - 1)] = nullptr;
  if (record->firstError != QZ_OK) throw record->firstError;
  if (record->started) record->writer->Finish();
}

bool IsWriteSessionOpen(int32_t session) {
  return session > kWriteSessionBit && session <= kLargestSessionId &&
         writeSessions[session & (kWriteSessionBit - 1)] != nullptr;
}

bool FilterUsableCompressors(const char* name) {
  if (!name || !FindCompressor(name)) return false;
  // A trial movie in a folder of our own, which nobody else can have prepared.
  std::string folder = "/tmp/AVIXXXXXX";
  if (const char* temporary = std::getenv("TMPDIR"); temporary && *temporary) {
    folder = std::string(temporary) + "/AVIXXXXXX";
  }
  if (!mkdtemp(folder.data())) return false;
  const std::string path = folder + "/trial.avi";
  bool usable = false;
  int32_t session = 0;
  if (imgDShowOutMovieCreate(&session, path.c_str(), name, -1, 100, 0, 4, 0) == QZ_OK) {
    usable = StatusOf([&] {
               std::vector<uint8_t> pixels(320 * 240 * 4);
               Image image{};
               image.pixelType = QZ_IMAGE_RGB32;
               image.width = 320;
               image.height = 240;
               image.lineWidth = 320;
               image.pixels = pixels.data();
               StartWriting(*writeSessions[session & (kWriteSessionBit - 1)], image);
             }) == QZ_OK;
    imgDShowClose(session, 0);
  }
  unlink(path.c_str());
  rmdir(folder.c_str());
  return usable;
}

}  // namespace qz::avi

using namespace qz;

int32_t imgDShowOutMovieCreate(int32_t* session, const char* fileName, const char* filterName,
                               int32_t quality, uint32_t framesPerSecond, int32_t hasText,
                               uint32_t largestTextSize, int32_t checkFilter) {
  return Guarded([&] {
    if (!session || !fileName) throw QZ_ERROR_NULL_POINTER;
    avi::CreateMovie(*session, fileName, filterName, quality, framesPerSecond, hasText != 0, largestTextSize,
                     checkFilter != 0);
  });
}

int32_t imgDShowOutMoviePutFrame(uint32_t session, uint32_t, const void* text, uint32_t textSize,
                                 Image* image) {
  return Guarded([&] { avi::WriteFrame(session, text, textSize, Required(image)); });
}

int32_t GetCompressionFilterNames(char*** names, int32_t* count) {
  return Guarded([&] {
    NonNull(names);
    std::vector<const char*> usable;
    for (const avi::Compressor& compressor : avi::kCompressors) {
      if (avi::FilterUsableCompressors(compressor.name)) usable.push_back(compressor.name);
    }
    StoreIfWanted(count, static_cast<int32_t>(usable.size()));
    void* list = nullptr;
    ThrowIfFailed(AllocateMemory(&list, (usable.size() + 1) * sizeof(char*)));
    auto* strings = static_cast<char**>(list);
    for (size_t i = 0; i < usable.size(); ++i) {
      void* copy = nullptr;
      if (AllocateMemory(&copy, std::strlen(usable[i]) + 1) != QZ_OK) {
        for (size_t j = 0; j < i; ++j) DisposeMemory(strings[j]);
        DisposeMemory(list);
        throw QZ_ERROR_OUT_OF_MEMORY;
      }
      std::memcpy(copy, usable[i], std::strlen(usable[i]) + 1);
      strings[i] = static_cast<char*>(copy);
    }
    *names = strings;
  });
}
