// First-generation reading: a session renders the movie into a graph, rebuilds its ends around our own
// renderers, and reads frame after frame by seeking the graph and running it.
#include <cstring>
#include <memory>
#include <string>

#include "avi/filters/data_input.h"
#include "avi/filters/export_filter.h"
#include "avi/first_generation/graph_utilities.h"
#include "avi/first_generation/sessions.h"
#include "core/guard.h"
#include "core/image/pixel_types.h"
#include "media/filters/system_filters.h"
#include "qzocore/arrays.h"
#include "qzocore/memory.h"
#include "qzocore/movies.h"

namespace qz::avi {
namespace {

using media::BaseFilter;
using media::FilterGraph;
using media::Pin;

constexpr size_t kLongestCompressionName = 127;

// One open movie. Members are destroyed in reverse order of declaration, so the references to
// filters and interfaces are let go before the graph that joins them. The format fields hold
// nothing useful until FillFormat has run on the connected graph.
struct MovieReadSession {
  std::string compressionName;
  std::unique_ptr<FilterGraph> graph;
  ComPtr<BaseFilter> source;
  ComPtr<BaseFilter> insertedConverter;
  ComPtr<BaseFilter> renderer;
  ComPtr<IExport> rendererInterface;
  ComPtr<BaseFilter> textRenderer;
  ComPtr<IDataInput> textInterface;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t imageType = QZ_IMAGE_RGB32;
  uint32_t streamBytesPerPixel = 0;
  uint32_t imageBytesPerPixel = 0;
  uint32_t frameCount = 0;
  uint32_t framesPerSecond = 0;
  bool hasText = false;
  uint32_t largestTextSize = 0;
  std::string fileName;
  bool formatKnown = false;
};

// Never destroyed: a session left open at exit keeps its graph.
constinit MovieReadSession* readSessions[kSessionRecords]{};

// Compares the last four characters with ASCII letters lowered by hand, so the locale has no say:
// "CLIP.AVI" passes, "clip.av" does not.
bool EndsInAvi(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 4) return false;
  std::string tail(name + length - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".avi";
}

// The id is the index into the table. Id 5 reads slot 5, ids 32 to 63 get the status that asks for
// a read session, and 0 or 64 is no session id at all.
MovieReadSession& OpenRecord(int32_t session) {
  if (session < 1 || session > kLargestSessionId) throw QZ_ERROR_INVALID_AVI_SESSION;
  if (session >= kWriteSessionBit) throw QZ_ERROR_AVI_READ_SESSION_REQUIRED;
  return Required(readSessions[session], QZ_ERROR_AVI_SESSION_NOT_OPEN);
}

void ReleaseMovieSession(int32_t session) {
  delete readSessions[session];
  readSessions[session] = nullptr;
}

KPLIBError_enum RenderStatus(HRESULT result) {
  switch (result) {
    case media::VFW_E_NOT_FOUND:
      return QZ_ERROR_FILE_NOT_FOUND;
    case media::VFW_E_INVALID_FILE_FORMAT:
      return QZ_ERROR_INVALID_FILE_FORMAT;
    case media::VFW_E_UNKNOWN_FILE_TYPE:
      return QZ_ERROR_UNSUPPORTED_FILE_TYPE;
    case media::VFW_E_CANNOT_CONNECT:
    case media::VFW_E_NO_DECOMPRESSOR:
      return QZ_ERROR_DIRECTX_FILTER_NOT_FOUND;
    case media::REGDB_E_CLASSNOTREG:
      return QZ_ERROR_QUARTZ_NOT_FOUND;
    default:
      // A movie that another session is writing, a folder, a file that may not be read.
      return QZ_ERROR_FILE_IO;
  }
}

// 256 entries after the bitmap header with red, green and blue equal to their index.
bool IsGreyVideo(const media::MediaType& type) {
  const media::VideoInfoHeader* info = media::VideoInfoOf(type);
  if (type.majorType != media::MEDIATYPE_Video || type.subtype != media::MEDIASUBTYPE_RGB8 || !info)
    return false;
  // Zero colours used stands for a full table in a bitmap header, so it is accepted beside 256.
  if (info->bitmap.coloursUsed != 0 && info->bitmap.coloursUsed != media::kPaletteEntries) return false;
  const std::span<const uint8_t> palette = media::VideoTailOf(type);
  if (palette.size() < media::kPaletteEntries * 4) return false;
  for (uint32_t i = 0; i < media::kPaletteEntries; ++i) {
    // Entries are four bytes long. Entry 17 must start with 17, 17, 17; its fourth byte is not
    // compared.
    if (palette[i * 4] != i || palette[i * 4 + 1] != i || palette[i * 4 + 2] != i) return false;
  }
  return true;
}

// Takes the name of the filter fed by the splitter's video output. A renderer or colour converter
// right behind the splitter means that no decoder was needed, hence "None"; a name not singled out
// here is returned as it is, cut to 127 characters.
std::string CompressionName(const std::string& decoder) {
  if (decoder == "Video Renderer" || decoder == "Color Space Converter") return "None";
  if (decoder == "AVI Decompressor") return "Unknown compression type";
  return decoder.substr(0, kLongestCompressionName);
}

void Disconnect(FilterGraph& graph, Pin* pin) {
  if (pin) ThrowIfGraphFailed(graph.Disconnect(*pin));
}

// Replaces the ends of the rendered graph: the video goes into our renderer, grey video without a colour
// converter, and the text into our text renderer.
void BuildReadGraph(MovieReadSession& record) {
  FilterGraph& graph = *record.graph;
  BaseFilter& videoRenderer = Found(graph.FindFilterByName("Video Renderer"));
  // A reference of our own keeps the renderer and its input pin alive after RemoveFilter takes it
  // out of the graph below.
  const ComPtr<BaseFilter> keptRenderer = ComPtr<BaseFilter>::Share(&videoRenderer);
  BaseFilter* splitter = graph.FindFilterByName("AVI Splitter");
  BaseFilter* converter = graph.FindFilterByName("Color Space Converter");
  for (BaseFilter* filter : graph.Filters()) {
    ComPtr<IUnknown> fileSource;
    // The source is recognised by the interface it offers, not by name. CloseReadSession later
    // takes the graph apart starting from it.
    if (filter->QueryInterface(media::IID_IFileSourceFilter, fileSource.OutVoid()) == S_OK) {
      record.source = ComPtr<BaseFilter>::Share(filter);
      break;
    }
  }

  bool grey = false;
  Pin* greyUpstream = nullptr;
  if (!splitter) {
    record.compressionName = "Unknown compression type";
    record.hasText = false;
  } else {
    const Pin* video = FindConnectedOutputPin(splitter, media::MEDIATYPE_Video);
    record.compressionName = video ? CompressionName(video->ConnectedTo()->filter().name()) : "Unknown";

    if (converter) {
      const Pin* input = GetFirstPin(*converter, true);
      grey = input && input->ConnectedTo() && IsGreyVideo(input->mediaType());
      if (grey) {
        if (Pin* output = GetFirstPin(*converter, false)) {
          // Remembered before the disconnecting, after which the converter's input no longer leads
          // to it. Our renderer is connected straight to this pin at the end, so grey frames stay
          // 8 bits wide.
          greyUpstream = input->ConnectedTo();
          if (Pin* downstream = output->ConnectedTo()) {
            Disconnect(graph, GetFirstPin(*converter, true));
            Disconnect(graph, greyUpstream);
            Disconnect(graph, output);
            Disconnect(graph, downstream);
            ThrowIfGraphFailed(graph.RemoveFilter(converter));
          }
        }
      }
    }

    Pin* text = FindConnectedOutputPin(splitter, media::MEDIATYPE_Text);
    record.hasText = text != nullptr;
    if (text) {
      const ComPtr<BaseFilter> sink = ComPtr<BaseFilter>::Share(&text->ConnectedTo()->filter());
      // The far pin goes first, because it is reached through text, whose link is gone after the
      // next line.
      Disconnect(graph, text->ConnectedTo());
      Disconnect(graph, text);
      ThrowIfGraphFailed(graph.RemoveFilter(sink.get()));
      HRESULT created = S_OK;
      CDataInput* input = CDataInput::CreateInstance(nullptr, &created);
      ThrowIfGraphFailed(created);
      record.textRenderer = ComPtr<BaseFilter>::Share(static_cast<BaseFilter*>(&Found(input)));
      ThrowIfGraphFailed(record.textRenderer->QueryInterface(IID_IDataInput, record.textInterface.OutVoid()));
      ThrowIfGraphFailed(graph.AddFilter(input, ""));
      if (graph.Connect(*text, Found(input->FindPin("In"))) < 0) throw QZ_ERROR_AVI_FILE_TOO_NEW;
    }
  }

  Pin& rendererInput = Found(GetFirstPin(videoRenderer, true));
  Pin* upstream = nullptr;
  // With grey video the input of the old renderer was already parted from the converter above, so
  // Found would throw here; greyUpstream takes the place of upstream.
  if (!grey) {
    upstream = &Found(rendererInput.ConnectedTo());
    Disconnect(graph, &rendererInput);
    Disconnect(graph, upstream);
  }
  ThrowIfGraphFailed(graph.RemoveFilter(&videoRenderer));

  // A decoder that fed the renderer directly gets a converter in between, and upstream moves on to
  // the converter's output: the chain becomes decoder, converter, our renderer. When the rendered
  // graph already ends in a converter, that one is kept. Without a splitter nothing is inserted.
  if (!grey && upstream->filter().name() != "Color Space Converter" && splitter) {
    record.insertedConverter = media::CreateColourConverter();
    ThrowIfGraphFailed(graph.AddFilter(&Found(record.insertedConverter.get()), ""));
    ThrowIfGraphFailed(graph.Connect(*upstream, Found(record.insertedConverter->FindPin("Input"))));
    upstream = &Found(record.insertedConverter->FindPin("XForm Out"));
  }

  HRESULT created = S_OK;
  CExport* exporter = CExport::CreateInstance(nullptr, &created);
  // Tested first, since ThrowIfGraphFailed would report it as QZ_ERROR_DIRECTX_INTERNAL.
  if (created == E_OUTOFMEMORY) throw QZ_ERROR_OUT_OF_MEMORY;
  ThrowIfGraphFailed(created);
  record.renderer = ComPtr<BaseFilter>::Share(static_cast<BaseFilter*>(&Found(exporter)));
  ThrowIfGraphFailed(record.renderer->QueryInterface(IID_IExport, record.rendererInterface.OutVoid()));
  Found(record.rendererInterface.get()).SetFileName(record.fileName.c_str());
  ThrowIfGraphFailed(graph.AddFilter(exporter, ""));
  ThrowIfGraphFailed(graph.Connect(grey ? Found(greyUpstream) : *upstream, Found(exporter->FindPin("In"))));
}

void FillFormat(MovieReadSession& record) {
  if (record.formatKnown) return;
  record.rendererInterface->GetFormat(&record.width, &record.height, &record.streamBytesPerPixel,
                                      &record.framesPerSecond, &record.imageType);
  if (record.hasText) record.textInterface->GetDataSize(&record.largestTextSize);
  int64_t frames = 0;
  // The duration is taken as a count of frames, the same unit in which ReadMovieFrame gives its
  // start position.
  ThrowIfGraphFailed(record.graph->Duration(frames));
  record.frameCount = static_cast<uint32_t>(frames);
}

void OpenMovie(int32_t& session, const char* fileName) {
  session = 0;
  if (std::strlen(fileName) > kLongestFileName) throw QZ_ERROR_FILE_IO;
  int32_t id = 0;
  // Runs through the whole table even after a free slot is found, because a later slot may hold
  // the same file name. Slot 0 is never given out, which keeps 0 free to mean no session.
  for (int32_t i = 1; i < kSessionRecords; ++i) {
    if (readSessions[i] && readSessions[i]->fileName == fileName) throw QZ_ERROR_FILE_OPEN_FOR_WRITING;
    if (!readSessions[i] && !id) id = i;
  }
  if (!id) throw QZ_ERROR_TOO_MANY_AVI_SESSIONS;
  // The slot is filled before the steps that can fail, so that the handler below can release the
  // record by its id whichever of them throws.
  readSessions[id] = new MovieReadSession;
  try {
    MovieReadSession& record = *readSessions[id];
    record.graph = std::make_unique<FilterGraph>();
    record.fileName = fileName;
    if (!EndsInAvi(fileName)) throw QZ_ERROR_INVALID_FILE_FORMAT;
    if (const HRESULT rendered = record.graph->RenderFile(fileName); rendered < 0)
      throw RenderStatus(rendered);
    BuildReadGraph(record);
    FillFormat(record);
    record.imageBytesPerPixel =
        static_cast<uint32_t>(BytesPerPixel(static_cast<ImageType>(record.imageType)));
    record.formatKnown = true;
    // Comes last because the buffer's size follows from the format: width, height and the stream's
    // bytes per pixel, which are kept apart from those of the image.
    ThrowIfGraphFailed(record.rendererInterface->AllocateFrameBuffer(record.width, record.height,
                                                                     record.streamBytesPerPixel));
  } catch (...) {
    ReleaseMovieSession(id);
    throw;
  }
  session = id;
}

void ReadMovieFrame(int32_t session, uint32_t frame, uint32_t stopOffset, Array1D_struct* text, Image& image,
                    uint32_t& flag) {
  MovieReadSession& record = OpenRecord(session);
  // Frames count from 0, so a movie of 10 frames takes 0 to 9.
  if (frame >= record.frameCount) throw QZ_ERROR_INVALID_FRAME_NUMBER;
  ThrowIfFailed(ResizeImage(&image, static_cast<int32_t>(record.width), static_cast<int32_t>(record.height)));
  FilterGraph& graph = *record.graph;
  // Stopping joins the streaming thread, so nothing from an earlier read can still arrive; arming forgets
  // what an earlier read left unfetched.
  ThrowIfGraphFailed(graph.Stop());
  record.rendererInterface->Stop();
  if (record.hasText) record.textInterface->Stop();
  // Positions are set while the graph is stopped, and running it then delivers the wanted frame to
  // the renderer, where GetFrame waits for it.
  ThrowIfGraphFailed(graph.SetPositions(frame, stopOffset));
  ThrowIfGraphFailed(graph.Run());
  if (record.rendererInterface->GetFrame(&image) < 0) throw QZ_ERROR_DIRECTX_TIMED_OUT;
  if (record.hasText && text) {
    const HRESULT got = record.textInterface->GetData(text, &flag);
    if (got == E_OUTOFMEMORY) throw QZ_ERROR_BUFFER_TOO_SMALL;
    if (got < 0) throw QZ_ERROR_DIRECTX_TIMED_OUT;
  }
}

// The block comes from AllocateMemory and passes to the caller. Its size counts the closing zero:
// "None" takes 5 bytes.
char* CopyOfName(const std::string& name) {
  void* block = nullptr;
  ThrowIfFailed(AllocateMemory(&block, name.size() + 1));
  std::memcpy(block, name.c_str(), name.size() + 1);
  return static_cast<char*>(block);
}

}  // namespace

void CloseReadSession(int32_t session) {
  MovieReadSession& record = OpenRecord(session);
  if (record.graph) {
    // Filters are taken out only after the graph has stopped, as its streaming thread could still
    // be using them.
    if (record.graph->State() != media::FilterState::kStopped) ThrowIfGraphFailed(record.graph->Stop());
    if (record.source) RemoveDownstream(*record.source.get(), *record.graph);
  }
  ReleaseMovieSession(session);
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
    avi::MovieReadSession& record = avi::OpenRecord(session);
    avi::FillFormat(record);
    StoreIfWanted(width, record.width);
    StoreIfWanted(height, record.height);
    StoreIfWanted(imageType, record.imageType);
    StoreIfWanted(framesPerSecond, record.framesPerSecond);
    StoreIfWanted(frameCount, record.frameCount);
    // On success the caller owns this copy. A failed allocation throws here, with the values above
    // already stored and the two below not.
    if (compressionName) *compressionName = avi::CopyOfName(record.compressionName);
    StoreIfWanted(hasText, record.hasText ? 1 : 0);
    StoreIfWanted(largestTextSize, record.hasText ? record.largestTextSize : 0);
  });
}

int32_t imgDShowGetFrame(int32_t session, uint32_t frame, uint32_t stopOffset, Array1D_struct* text,
                         Image* image) {
  return Guarded([&] {
    uint32_t flag = 0;
    avi::ReadMovieFrame(session, frame, stopOffset, text, Required(image), flag);
    // The flag stays 0 when the movie has no text or the caller passed no array, so the array is
    // resized only after text was fetched.
    if (flag && text) ThrowIfFailed(ResizeArray1D(text, 1, 0));
  });
}
