// The graph: the filters of one movie, their connections, and the commands that run, stop and seek them.
//
// Commands come from one thread at a time. The streaming threads of the filters report into the graph:
// the first error, and the end of each renderer's stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "media/graph/base_filter.h"
#include "media/graph/reference_clock.h"

namespace qz::media {

// A filter whose streams can start at any frame: the graph seeks through it.
class SeekableSource {
 public:
  // The frames from `first` to `first + following`, clamped to the stream, at least one, are delivered at
  // the next run. Called only while the filter is stopped.
  virtual HRESULT SetPositions(int64_t first, int64_t following) = 0;
  virtual int64_t FrameCount() const = 0;

 protected:
  ~SeekableSource() = default;
};

class FilterGraph {
 public:
  FilterGraph() = default;
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;
  // Stops the graph, parts every connection and releases every filter.
  ~FilterGraph();

  // Keeps a reference to the filter. VFW_E_WRONG_STATE while running.
  HRESULT AddFilter(BaseFilter* filter, std::string_view name);
  // Parts the filter's connections and drops the graph's reference. VFW_E_NOT_FOUND for a stranger.
  HRESULT RemoveFilter(BaseFilter* filter);
  // The filters in the order in which they were added.
  std::vector<BaseFilter*> Filters() const;
  // The first filter of exactly that name, or null.
  BaseFilter* FindFilterByName(std::string_view name) const;

  // Connects an output to an input with the first type that the output offers and both take, then sizes the
  // output's sample and completes both ends. Never inserts a filter.
  HRESULT Connect(Pin& output, Pin& input);
  // Parts the pin from its peer, calling BreakConnect on both. S_FALSE when it was not connected.
  HRESULT Disconnect(Pin& pin);
  // Adds the chain that plays a movie file: source, "AVI Splitter", "AVI Decompressor" for compressed video,
  // "Color Space Converter" unless the frames have 32 bits, "Video Renderer", and a sink for the text.
  // VFW_E_NOT_FOUND, VFW_E_UNKNOWN_FILE_TYPE, VFW_E_INVALID_FILE_FORMAT or VFW_E_NO_DECOMPRESSOR, or the
  // file's own status (such as one that another holds); nothing is added then.
  HRESULT RenderFile(const char* path);

  // Runs the filters downstream first and returns when every streaming thread has started. A failure stops
  // what had started.
  HRESULT Run();
  // Stops the filters upstream first and returns when every streaming thread has ended.
  HRESULT Stop();
  FilterState State() const { return state_; }
  // Sets the frames of the next run. A running graph is stopped first and runs again, so that when this
  // returns no sample from before can still arrive.
  HRESULT SetPositions(int64_t first, int64_t following);
  // The number of frames; E_NOTIMPL for a graph that cannot seek.
  HRESULT Duration(int64_t& frames) const;
  // Waits until every running renderer has seen the end of its stream; VFW_E_TIMEOUT if time runs out.
  HRESULT WaitForCompletion(uint32_t milliseconds);
  // The first failure that a filter reported since the graph was made, or S_OK.
  HRESULT FirstError() const { return firstError_.load(); }

  void SetSyncSource(CBaseReferenceClock* clock) { clock_ = ComPtr<CBaseReferenceClock>::Share(clock); }
  CBaseReferenceClock* SyncSource() const { return clock_.get(); }

  // For the filters' streaming threads.
  void ReportError(HRESULT result);
  void NotifyEndOfStream();

 private:
  std::vector<BaseFilter*> DownstreamFirst() const;
  void StopFilters(const std::vector<BaseFilter*>& upstreamFirst);
  SeekableSource* Seekable() const;

  std::vector<ComPtr<BaseFilter>> filters_;
  FilterState state_ = FilterState::kStopped;
  ComPtr<CBaseReferenceClock> clock_;
  std::atomic<HRESULT> firstError_{S_OK};
  std::mutex completionLock_;
  std::condition_variable completed_;
  int32_t runningRenderers_ = 0;
  int32_t endedStreams_ = 0;
};

}  // namespace qz::media
