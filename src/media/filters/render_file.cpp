// The chain that plays a movie file, built by the graph itself.
#include <vector>

#include "media/filters/avi_splitter.h"
#include "media/filters/file_source.h"
#include "media/filters/system_filters.h"
#include "media/graph/filter_graph.h"

namespace qz::media {
namespace {

// The filters added so far, removed again unless the chain is completed.
class AddedFilters {
 public:
  explicit AddedFilters(FilterGraph& graph) : graph_(graph) {}
  AddedFilters(const AddedFilters&) = delete;
  AddedFilters& operator=(const AddedFilters&) = delete;
  // Runs on each early return of RenderFile, so a chain that fails halfway leaves none of its
  // filters in the graph.
  ~AddedFilters() {
    for (BaseFilter* filter : added_) graph_.RemoveFilter(filter);
  }

  HRESULT Add(const ComPtr<BaseFilter>& filter, const char* name) {
    // A filter that could not be made arrives here as null, so callers need no test of their own.
    if (!filter) return E_OUTOFMEMORY;
    const HRESULT result = graph_.AddFilter(filter.get(), name);
    if (result >= 0) added_.push_back(filter.get());
    return result;
  }
  void Keep() { added_.clear(); }

 private:
  FilterGraph& graph_;
  // These pointers hold no reference. The ComPtr locals of RenderFile are destroyed before this
  // object, so the destructor relies on the graph's own references.
  std::vector<BaseFilter*> added_;
};

}  // namespace

HRESULT FilterGraph::RenderFile(const char* path) {
  AddedFilters added(*this);
  FileSource* source = nullptr;
  const ComPtr<BaseFilter> sourceFilter = MakeFilter<FileSource>(&source);
  if (!sourceFilter) return E_OUTOFMEMORY;
  // Loaded before anything is added, so a file that does not open leaves the graph untouched.
  if (const HRESULT loaded = source->Load(path); loaded < 0) return loaded;
  if (const HRESULT result = added.Add(sourceFilter, path); result < 0) return result;

  AviSplitter* splitter = nullptr;
  const ComPtr<BaseFilter> splitterFilter = MakeFilter<AviSplitter>(&splitter);
  if (const HRESULT result = added.Add(splitterFilter, "AVI Splitter"); result < 0) return result;
  // The splitter creates its output pins during this connection, so "Stream 00" can be looked up
  // only afterwards.
  if (const HRESULT result = Connect(*source->FindPin("Output"), *splitter->FindPin("Input")); result < 0)
    return result;

  Pin* upstream = splitter->FindPin("Stream 00");
  MediaType offered;
  upstream->GetMediaType(0, offered);
  if (const VideoInfoHeader* info = VideoInfoOf(offered); info && info->bitmap.compression != 0) {
    const ComPtr<BaseFilter> decompressor = CreateAviDecompressor();
    if (const HRESULT result = added.Add(decompressor, "AVI Decompressor"); result < 0) return result;
    // Whatever the reason for the refusal, the caller hears that there is no decompressor.
    if (Connect(*upstream, *decompressor->FindPin("XForm In")) < 0) return VFW_E_NO_DECOMPRESSOR;
    upstream = decompressor->FindPin("XForm Out");
  }
  MediaType frames;
  // Asks the last filter of the chain so far, which is the decompressor if one was added. Grey
  // video at 8 bits then gets a converter, while 32-bit frames go straight to the renderer.
  upstream->GetMediaType(0, frames);
  if (const VideoInfoHeader* info = VideoInfoOf(frames); !info || info->bitmap.bitCount != 32) {
    const ComPtr<BaseFilter> converter = CreateColourConverter();
    if (const HRESULT result = added.Add(converter, "Color Space Converter"); result < 0) return result;
    if (const HRESULT result = Connect(*upstream, *converter->FindPin("Input")); result < 0) return result;
    upstream = converter->FindPin("XForm Out");
  }
  const ComPtr<BaseFilter> renderer = CreateVideoRenderer();
  if (const HRESULT result = added.Add(renderer, "Video Renderer"); result < 0) return result;
  if (const HRESULT result = Connect(*upstream, *renderer->FindPin("In")); result < 0) return result;

  // The splitter has this pin only when the movie has a text stream; otherwise the chain is
  // complete without a sink.
  if (Pin* text = splitter->FindPin("Stream 01")) {
    const ComPtr<BaseFilter> sink = CreateTextSink();
    if (const HRESULT result = added.Add(sink, "Text Renderer"); result < 0) return result;
    if (const HRESULT result = Connect(*text, *sink->FindPin("In")); result < 0) return result;
  }
  // From here the filters stay: with the list empty, the destructor removes nothing.
  added.Keep();
  return S_OK;
}

}  // namespace qz::media
