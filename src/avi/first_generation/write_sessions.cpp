// First-generation writing: a session feeds frames of one size and type, with an optional text beside each,
// into a graph of our source, a compressor or converter, and the multiplexer, and completes the file when
// it is closed.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avi/filters/data_output.h"
#include "avi/filters/import_filter.h"
#include "avi/first_generation/graph_utilities.h"
#include "avi/first_generation/sessions.h"
#include "core/guard.h"
#include "core/image/pixel_types.h"
#include "media/filters/system_filters.h"
#include "media/shared_file.h"
#include "qzocore/environment.h"
#include "qzocore/memory.h"
#include "qzocore/movies.h"

namespace qz::avi {
namespace {

using media::BaseFilter;
using media::FilterGraph;
using media::Pin;

constexpr uint32_t kLargestFramesPerSecond = 99'999;
// Callers give quality in thousandths, 0 to 1000, or -1 to keep the compressor's own setting.
constexpr int32_t kLargestQuality = 1000;
constexpr int32_t kDefaultQuality = -1;
constexpr size_t kLongestCompressorName = 127;
constexpr uint32_t kCompletionMilliseconds = 5000;

// One movie being written. CreateMovie fills in the settings, the graph and the multiplexer;
// sources, converter and compressor come with the first frame, since its size and type decide the
// format. frameWidth, frameHeight and frameType mean nothing until started is true.
struct MovieWriteSession {
  bool started = false;
  std::string compressorName;  // Empty for uncompressed frames.
  std::unique_ptr<FilterGraph> graph;
  ComPtr<BaseFilter> multiplexer;
  ComPtr<BaseFilter> colourConverter;
  ComPtr<BaseFilter> compressor;
  ComPtr<BaseFilter> source;
  ComPtr<IImport> sourceInterface;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  ImageType frameType = QZ_IMAGE_U8;
  uint32_t largestTextSize = 0;
  uint32_t framesPerSecond = 0;
  bool hasText = false;
  ComPtr<BaseFilter> textSource;
  ComPtr<IDataOutput> textInterface;
  double quality = -1.0;
  std::string fileName;
};

// Never destroyed: a session left open at exit keeps its graph and its threads.
constinit MovieWriteSession* writeSessions[kSessionRecords]{};

bool EndsInAvi(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 4) return false;
  std::string tail(name + length - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".avi";
}

bool NamesNoCompressor(const char* name) { return !name || !*name || std::strcmp(name, "None") == 0; }

// The low five bits of the id are the slot: 35 & 31 is 3. Id 32 passes the range checks but leads
// to slot 0, which is never filled, so it counts as not open. The 64-bit parameter takes signed
// and unsigned ids without changing their value.
MovieWriteSession& OpenRecord(int64_t session) {
  if (session < 1 || session > kLargestSessionId) throw QZ_ERROR_INVALID_AVI_SESSION;
  if (session < kWriteSessionBit) throw QZ_ERROR_AVI_WRITE_SESSION_REQUIRED;
  return Required(writeSessions[session & (kWriteSessionBit - 1)], QZ_ERROR_AVI_SESSION_NOT_OPEN);
}

// A failed write of the file: a full disk, or any other failure of input and output.
KPLIBError_enum WriteFailure(HRESULT error) {
  return error == QZ_ERROR_DISK_FULL ? QZ_ERROR_DISK_FULL : QZ_ERROR_FILE_IO;
}

// The graph keeps the first write failure, so it can be asked for here even when it happened after
// an earlier call had returned.
void ThrowIfWriteFailed(const MovieWriteSession& record) {
  if (const HRESULT error = record.graph->FirstError(); error < 0) throw WriteFailure(error);
}

void CreateMovie(int32_t& session, const char* fileName, const char* filterName, int32_t quality,
                 uint32_t framesPerSecond, bool hasText, uint32_t largestTextSize, bool checkFilter) {
  session = 0;
  // The argument checks come before the file is touched, because the probe further down destroys a
  // movie already there under that name.
  if (!EndsInAvi(fileName)) throw QZ_ERROR_INVALID_FILE_FORMAT;
  // The trial in FilterUsableCompressors creates its movie with checkFilter off; otherwise this
  // function and that one would call each other without end.
  if (checkFilter && !NamesNoCompressor(filterName) && !FilterUsableCompressors(filterName)) {
    throw QZ_ERROR_UNKNOWN_CODEC;
  }
  if (quality < kDefaultQuality || quality > kLargestQuality) throw QZ_ERROR_INVALID_FILTER_QUALITY;
  if (framesPerSecond < 1 || framesPerSecond > kLargestFramesPerSecond)
    throw QZ_ERROR_INVALID_FRAMES_PER_SECOND;
  if (std::strlen(fileName) > kLongestFileName) throw QZ_ERROR_FILE_IO;
  if (!NamesNoCompressor(filterName) && std::strlen(filterName) > kLongestCompressorName)
    throw QZ_ERROR_FILE_IO;
  int32_t index = 0;
  for (int32_t i = 1; i < kSessionRecords; ++i) {
    if (writeSessions[i] && writeSessions[i]->fileName == fileName) throw QZ_ERROR_FILE_OPEN_FOR_WRITING;
    if (!writeSessions[i] && !index) index = i;
  }
  if (!index) throw QZ_ERROR_TOO_MANY_AVI_SESSIONS;

  // Owned here until the last step, so a throw on the way frees the record and takes no slot.
  auto record = std::make_unique<MovieWriteSession>();
  record->graph = std::make_unique<FilterGraph>();
  record->fileName = fileName;
  if (!NamesNoCompressor(filterName)) record->compressorName = filterName;
  record->framesPerSecond = framesPerSecond;
  record->hasText = hasText;
  record->largestTextSize = largestTextSize;
  // 750 becomes 0.75. The default becomes -1.0, which BuildWriteGraph compares exactly to leave
  // the compressor's quality alone.
  record->quality = quality == kDefaultQuality ? -1.0 : quality / 1000.0;

  // The name must be writable now, by us alone; a movie that was there is gone from here on.
  try {
    const media::SharedFile probe = media::SharedFile::CreateForWriting(fileName);
  } catch (KPLIBError_enum) {
    throw QZ_ERROR_FILE_ACCESS_DENIED;
  }
  // Removes what the probe left; a file that is already gone counts as done. The access check
  // after it refuses a name that still exists.
  if (unlink(fileName) != 0 && errno != ENOENT) throw media::MovieFileError(errno);
  if (access(fileName, F_OK) == 0) throw QZ_ERROR_FILE_ACCESS_DENIED;

  record->multiplexer = media::CreateAviMux(fileName);
  if (!record->multiplexer || record->graph->AddFilter(record->multiplexer.get(), "AVI Mux") < 0)
    throw QZ_ERROR_FILE_IO;
  // Nothing after this can fail, so the slot and the id are given out together: index 3 becomes id
  // 35.
  writeSessions[index] = record.release();
  session = index | kWriteSessionBit;
}

// The sources of the first frame, or of a trial graph without one (320 x 240 RGB32 at 20 frames a second).
void CreateWriteSources(MovieWriteSession& record, const Image* image) {
  // U8 and RGB32 are the only frame types written. The test comes before anything is created.
  if (image && image->pixelType != QZ_IMAGE_U8 && image->pixelType != QZ_IMAGE_RGB32)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  HRESULT created = S_OK;
  CImport* import = CImport::CreateInstance(nullptr, &created);
  ThrowIfGraphFailed(created);
  record.source = ComPtr<BaseFilter>::Share(static_cast<BaseFilter*>(&Found(import)));
  if (record.hasText) {
    CDataOutput* text = CDataOutput::CreateInstance(nullptr, &created);
    ThrowIfGraphFailed(created);
    record.textSource = ComPtr<BaseFilter>::Share(static_cast<BaseFilter*>(&Found(text)));
  }
  ThrowIfGraphFailed(record.source->QueryInterface(IID_IImport, record.sourceInterface.OutVoid()));
  if (record.textSource)
    ThrowIfGraphFailed(record.textSource->QueryInterface(IID_IDataOutput, record.textInterface.OutVoid()));
  const uint8_t compressed = !image || !record.compressorName.empty() ? 1 : 0;
  HRESULT formatted = S_OK;
  if (image) {
    formatted = record.sourceInterface->SetFormat(static_cast<uint32_t>(image->width),
                                                  static_cast<uint32_t>(image->height), image->pixelType,
                                                  record.framesPerSecond, compressed);
    if (record.hasText) {
      record.textInterface->SetFrameRate(static_cast<int32_t>(record.framesPerSecond));
      record.textInterface->SetMaxDataSize(record.largestTextSize);
    }
  } else {
    formatted = record.sourceInterface->SetFormat(320, 240, QZ_IMAGE_RGB32, 20, compressed);
  }
  if (formatted == E_OUTOFMEMORY) throw QZ_ERROR_OUT_OF_MEMORY;
  ThrowIfGraphFailed(formatted);
}

const media::InstalledCompressor* FindCompressor(const std::string& name) {
  for (const media::InstalledCompressor& compressor : media::InstalledVideoCompressors()) {
    if (name == compressor.description) return &compressor;
  }
  return nullptr;
}

// Lays one of three chains. With a compressor: source, compressor, multiplexer. Uncompressed
// RGB32: source, colour converter, multiplexer. Uncompressed U8: source straight into the
// multiplexer. CreateWriteSources must have run, since the source and its format have to exist
// before the pins are connected.
void BuildWriteGraph(MovieWriteSession& record, const Image* image) {
  FilterGraph& graph = *record.graph;
  if (!record.compressorName.empty()) {
    const media::InstalledCompressor* installed = FindCompressor(record.compressorName);
    if (!installed) throw QZ_ERROR_UNKNOWN_CODEC;
    record.compressor = media::CreateVideoCompressor(*installed);
    if (!record.compressor) throw QZ_ERROR_INCOMPATIBLE_COMPRESSION_FILTER;
    ThrowIfGraphFailed(graph.AddFilter(record.compressor.get(), ""));
  } else if (image && image->pixelType != QZ_IMAGE_U8) {
    record.colourConverter = media::CreateColourConverter();
    ThrowIfGraphFailed(graph.AddFilter(&Found(record.colourConverter.get()), ""));
  }
  Pin& videoInput = Found(record.multiplexer->FindPin("Input 01"));
  ThrowIfGraphFailed(graph.AddFilter(record.source.get(), ""));
  Pin& output = Found(record.source->FindPin("Output"));
  if (record.compressor) {
    Pin& in = Found(GetFirstPin(*record.compressor.get(), true));
    Pin& out = Found(GetFirstPin(*record.compressor.get(), false));
    // Connecting is where the compressor accepts or refuses the frame format, so a refusal is
    // reported as a matter of the compressor rather than of the graph. For a trial this is the
    // answer sought.
    if (graph.Connect(output, in) < 0 || graph.Connect(out, videoInput) < 0)
      throw QZ_ERROR_INCOMPATIBLE_COMPRESSION_FILTER;
  } else if (record.colourConverter) {
    ThrowIfGraphFailed(graph.Connect(output, Found(record.colourConverter->FindPin("Input"))));
    ThrowIfGraphFailed(graph.Connect(Found(record.colourConverter->FindPin("XForm Out")), videoInput));
  } else {
    ThrowIfGraphFailed(graph.Connect(output, videoInput));
  }
  if (record.compressor && record.quality != -1.0) {
    ComPtr<media::IAMVideoCompression> compression;
    if (record.compressor->QueryInterface(media::IID_IAMVideoCompression, compression.OutVoid()) == S_OK) {
      int32_t capabilities = 0;
      // Quality is only a wish: a compressor without the interface or the capability keeps its own
      // setting, and the movie is written all the same.
      if (compression->GetInfo(&capabilities) == S_OK &&
          capabilities & media::IAMVideoCompression::kCanQuality)
        compression->put_Quality(record.quality);
    }
  }
  if (record.hasText) {
    ThrowIfGraphFailed(graph.AddFilter(record.textSource.get(), ""));
    ThrowIfGraphFailed(graph.Connect(Found(record.textSource->FindPin("Output")),
                                     Found(record.multiplexer->FindPin("Input 02"))));
  }
}

// Builds the graph of the first frame. A failure takes out what it added, so that the next frame can try
// again.
void SetUpWriteGraph(MovieWriteSession& record, const Image* image) {
  try {
    CreateWriteSources(record, image);
    BuildWriteGraph(record, image);
  } catch (...) {
    // The multiplexer and the graph stay, as they belong to the session from CreateMovie on. A
    // failure half way leaves some of these references empty, hence the test. Results of
    // RemoveFilter are not looked at, so the first error is the one thrown on.
    for (ComPtr<BaseFilter>* filter :
         {&record.source, &record.textSource, &record.colourConverter, &record.compressor}) {
      if (*filter) record.graph->RemoveFilter(filter->get());
      filter->Reset();
    }
    record.sourceInterface.Reset();
    record.textInterface.Reset();
    throw;
  }
}

void WriteMovieFrame(uint32_t session, const void* text, uint32_t textSize, const Image& image,
                     uint8_t textFlag) {
  if (image.width == 0 || image.height == 0) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  MovieWriteSession& record = OpenRecord(session);
  // Text is checked before the first frame builds anything, so a refused call leaves the session
  // as it was. In a session without text the three text arguments are ignored.
  if (record.hasText) {
    if (textSize > record.largestTextSize) throw QZ_ERROR_FRAME_DATA_TOO_LARGE;
    if (textSize && !text) throw QZ_ERROR_NULL_POINTER;
  }
  if (!record.started) {
    SetUpWriteGraph(record, &image);
    media::CBaseReferenceClock* clock = nullptr;
    record.sourceInterface->GetClock(&clock);
    record.graph->SetSyncSource(clock);
    if (record.graph->Run() < 0) {
      // A graph that will not run ends the session. Closing deletes the record, so the reference
      // to it must not be used again, and StatusOf keeps an error of the closing from taking the
      // place of the one thrown next.
      StatusOf([&] { CloseWriteSession(static_cast<int32_t>(session)); });
      throw QZ_ERROR_INCOMPATIBLE_COMPRESSION_FILTER;
    }
    // From here on size and type are fixed; the two comparisons below pass by themselves for the
    // frame that set them.
    record.started = true;
    record.frameWidth = image.width;
    record.frameHeight = image.height;
    record.frameType = image.pixelType;
  }
  if (image.width != record.frameWidth || image.height != record.frameHeight)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  if (image.pixelType != record.frameType) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  // After a failed write the file cannot be trusted: every later frame reports that failure.
  ThrowIfWriteFailed(record);
  // lineWidth counts pixels, while the source is given bytes: an RGB32 line of 328 pixels is 1312
  // bytes.
  record.sourceInterface->PutFrame(static_cast<const uint8_t*>(image.pixels),
                                   static_cast<uint32_t>(image.lineWidth * BytesPerPixel(image.pixelType)));
  if (record.hasText && record.textInterface->PutData(text, textSize, textFlag) == E_OUTOFMEMORY)
    throw QZ_ERROR_OUT_OF_MEMORY;
  // Asked again, so that a failure already known by now is reported with this frame; a later one
  // shows at the next frame or at closing.
  ThrowIfWriteFailed(record);
}

constexpr const char* kExcludedCompressors[] = {"Matrox DVCPRO",
                                                "Matrox DVCPRO50",
                                                "Matrox DV/DVCAM",
                                                "Matrox M-JPEG",
                                                "Matrox MPEG-2 I-frame",
                                                "XviD MPEG-4 Codec",
                                                "Roxio MPEG1 Video Encoder",
                                                "Roxio MPEG2 Video Encoder",
                                                "RemotelyAnywhere Video Encoder"};

bool Excluded(const char* name) {
  // The name below is excluded only when GetThreadCore succeeds and stores 0. A failed call lets
  // it through to the list.
  uint32_t core = 1;
  if (std::strcmp(name, "Intel Indeo(R) Video R3.2") == 0 && GetThreadCore(&core) == QZ_OK && core == 0)
    return true;
  for (const char* excluded : kExcludedCompressors) {
    if (std::strcmp(name, excluded) == 0) return true;
  }
  return false;
}

}  // namespace

void CloseWriteSession(int32_t session) {
  OpenRecord(session);
  // From here the record dies with this function, and its slot is cleared before any later step
  // can throw.
  const std::unique_ptr<MovieWriteSession> record(writeSessions[session & (kWriteSessionBit - 1)]);
  writeSessions[session & (kWriteSessionBit - 1)] = nullptr;
  // Both streams are ended before the wait, as the multiplexer can complete only when no input
  // expects more.
  if (record->sourceInterface) record->sourceInterface->EndOfStream();
  if (record->textInterface) record->textInterface->EndOfStream();
  KPLIBError_enum result = QZ_OK;
  if (record->started) {
    // The wait is for the writing; stopping then syncs the file, without a time limit.
    const HRESULT completed = record->graph->WaitForCompletion(kCompletionMilliseconds);
    record->graph->Stop();
    // Read after Stop, so failures of the final sync count too. A write failure outranks a
    // timeout: a full disk that also stalls the wait is reported as QZ_ERROR_DISK_FULL.
    if (const HRESULT error = record->graph->FirstError(); error < 0) {
      result = WriteFailure(error);
    } else if (completed < 0) {
      result = QZ_ERROR_DIRECTX_TIMED_OUT;
    }
  }
  if (record->source) RemoveDownstream(*record->source.get(), *record->graph);
  // Thrown last, when the graph has been taken apart.
  if (result != QZ_OK) throw result;
}

bool IsWriteSessionOpen(int32_t session) {
  return session > kWriteSessionBit && session <= kLargestSessionId &&
         writeSessions[session & (kWriteSessionBit - 1)] != nullptr;
}

// Finds out by trying: it creates a movie with this compressor and connects a graph for it without
// running it. A failure on the way, such as a folder that cannot be made or no free session slot,
// gives false.
bool FilterUsableCompressors(const char* name) {
  if (!name || Excluded(name)) return false;
  // A trial movie in a folder of our own, which nobody else can have prepared.
  std::string folder = "/tmp/AVIXXXXXX";
  if (const char* temporary = std::getenv("TMPDIR"); temporary && *temporary) {
    folder = std::string(temporary) + "/AVIXXXXXX";
  }
  // mkdtemp writes the chosen name over the six X characters, so the folder string holds the real
  // path afterwards.
  if (!mkdtemp(folder.data())) return false;
  const std::string path = folder + "/trial.avi";
  bool usable = false;
  int32_t session = 0;
  if (imgDShowOutMovieCreate(&session, path.c_str(), name, -1, 100, 0, 4, 0) == QZ_OK) {
    usable = StatusOf([&] { SetUpWriteGraph(*writeSessions[session & (kWriteSessionBit - 1)], nullptr); }) ==
             QZ_OK;
    // Closed before the clean-up, since rmdir needs an empty folder and the session may still hold
    // the file.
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
  return Guarded([&] { avi::WriteMovieFrame(session, text, textSize, Required(image), 0); });
}

int32_t GetCompressionFilterNames(char*** names, int32_t* count) {
  return Guarded([&] {
    NonNull(names);
    std::vector<const char*> usable;
    for (const media::InstalledCompressor& compressor : media::InstalledVideoCompressors()) {
      // Each name that is not excluded costs a temporary folder and a trial graph, so this is no
      // cheap call.
      if (avi::FilterUsableCompressors(compressor.description)) usable.push_back(compressor.description);
    }
    StoreIfWanted(count, static_cast<int32_t>(usable.size()));
    void* list = nullptr;
    // One place more than the names need keeps the request above zero when no compressor is
    // usable.
    ThrowIfFailed(AllocateMemory(&list, (usable.size() + 1) * sizeof(char*)));
    auto* strings = static_cast<char**>(list);
    for (size_t i = 0; i < usable.size(); ++i) {
      void* copy = nullptr;
      if (AllocateMemory(&copy, std::strlen(usable[i]) + 1) != QZ_OK) {
        // Undoes the copies made so far: if the third name fails, the first two and the list are
        // freed, and the caller's pointer is not changed.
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
