/*
 * Holds the filters, connects their pins, and runs, stops and seeks them as one. Run and Stop both
 * take their order from DownstreamFirst, so receivers start before the filters that feed them and
 * stop after them. Ends of streams are counted under completionLock_, where WaitForCompletion
 * waits for the count, while the first error sits in an atomic that needs no lock.
 */
#include "media/graph/filter_graph.h"

#include <algorithm>
#include <chrono>

namespace qz::media {

FilterGraph::~FilterGraph() {
  Stop();
  for (const ComPtr<BaseFilter>& filter : filters_) {
    // Connections are parted while filters_ still holds its references, since Disconnect calls
    // into the peer as well. When the loop reaches the other end, its peer is already null and
    // nothing happens.
    for (Pin* pin : filter->pins()) Disconnect(*pin);
    // A filter can outlive the graph through another reference; its later reports then find no
    // graph.
    filter->graph_ = nullptr;
  }
  filters_.clear();
}

HRESULT FilterGraph::AddFilter(BaseFilter* filter, std::string_view name) {
  if (!filter) return E_POINTER;
  if (state_ != FilterState::kStopped) return VFW_E_WRONG_STATE;
  filter->name_ = name;
  filter->graph_ = this;
  filters_.push_back(ComPtr<BaseFilter>::Share(filter));
  return S_OK;
}

HRESULT FilterGraph::RemoveFilter(BaseFilter* filter) {
  const auto found = std::find_if(filters_.begin(), filters_.end(),
                                  [filter](const ComPtr<BaseFilter>& held) { return held.get() == filter; });
  if (found == filters_.end()) return VFW_E_NOT_FOUND;
  if (filter->state() != FilterState::kStopped) filter->StopStreaming();
  for (Pin* pin : filter->pins()) Disconnect(*pin);
  filter->graph_ = nullptr;
  // Erasing comes last because it may drop the last reference and destroy the filter.
  filters_.erase(found);
  return S_OK;
}

std::vector<BaseFilter*> FilterGraph::Filters() const {
  std::vector<BaseFilter*> filters;
  for (const ComPtr<BaseFilter>& filter : filters_) filters.push_back(filter.get());
  return filters;
}

BaseFilter* FilterGraph::FindFilterByName(std::string_view name) const {
  for (const ComPtr<BaseFilter>& filter : filters_) {
    if (filter->name() == name) return filter.get();
  }
  return nullptr;
}

HRESULT FilterGraph::Connect(Pin& output, Pin& input) {
  if (output.direction() != PinDirection::kOutput || input.direction() != PinDirection::kInput)
    return E_INVALIDARG;
  if (output.peer_ || input.peer_) return VFW_E_ALREADY_CONNECTED;
  HRESULT failure = VFW_E_CANNOT_CONNECT;
  MediaType type;
  for (int32_t position = 0; output.GetMediaType(position, type) == S_OK; ++position) {
    // Any result other than S_OK, S_FALSE included, refuses the type and moves on to the next.
    if (output.CheckMediaType(type) != S_OK || input.CheckMediaType(type) != S_OK) continue;
    // Types and peers are set before the steps below, which may read them: VideoCompressor opens
    // its encoder from the input's media type in CompleteConnect.
    output.SetMediaType(type);
    input.SetMediaType(type);
    output.peer_ = &input;
    input.peer_ = &output;
    auto& out = static_cast<OutputPin&>(output);
    AllocatorProperties properties;
    HRESULT result = out.DecideBufferSize(out.allocator(), properties);
    if (result >= 0) result = output.CompleteConnect(input);
    if (result >= 0) result = input.CompleteConnect(output);
    if (result >= 0) return S_OK;
    // Clears both ends so that the next type starts from unconnected pins. The caller gets the
    // result of the last attempt, or VFW_E_CANNOT_CONNECT when no type suited both.
    Disconnect(output);
    failure = result;
  }
  return failure;
}

HRESULT FilterGraph::Disconnect(Pin& pin) {
  Pin* peer = pin.peer_;
  if (!peer) return S_FALSE;
  // Both pins hear of the break before the links and types are cleared, so an override can still
  // read them.
  pin.BreakConnect();
  peer->BreakConnect();
  pin.peer_ = peer->peer_ = nullptr;
  pin.type_ = peer->type_ = MediaType{};
  return S_OK;
}

// Post-order over the connections: each filter comes after every filter that its outputs feed.
std::vector<BaseFilter*> FilterGraph::DownstreamFirst() const {
  std::vector<BaseFilter*> order;
  std::vector<BaseFilter*> visited;
  auto visit = [&](auto& self, BaseFilter* filter) -> void {
    if (std::find(visited.begin(), visited.end(), filter) != visited.end()) return;
    // Marking before the recursion lists a filter reached by two paths only once and ends any
    // cycle. A source feeding a splitter feeding a renderer gives renderer, splitter, source.
    visited.push_back(filter);
    for (Pin* pin : filter->pins()) {
      if (pin->direction() == PinDirection::kOutput && pin->ConnectedTo())
        self(self, &pin->ConnectedTo()->filter());
    }
    order.push_back(filter);
  };
  for (const ComPtr<BaseFilter>& filter : filters_) visit(visit, filter.get());
  return order;
}

HRESULT FilterGraph::Run() {
  if (state_ == FilterState::kRunning) return S_OK;
  const std::vector<BaseFilter*> order = DownstreamFirst();
  {
    // The counts are set before any filter starts, because a stream may end before Run returns. A
    // renderer with no connected pin is left out, as no end would reach it.
    const std::scoped_lock lock(completionLock_);
    endedStreams_ = 0;
    runningRenderers_ = static_cast<int32_t>(std::count_if(order.begin(), order.end(), [](BaseFilter* f) {
      return f->IsRenderer() && std::any_of(f->pins().begin(), f->pins().end(),
                                            [](Pin* pin) { return pin->ConnectedTo() != nullptr; });
    }));
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (const HRESULT result = order[i]->StartStreaming(); result < 0) {
      // Holds the filters before index i, reversed: a failure at index 2 stops order[1], then
      // order[0]. state_ is still kStopped.
      std::vector<BaseFilter*> started(order.begin(), order.begin() + static_cast<ptrdiff_t>(i));
      std::reverse(started.begin(), started.end());
      StopFilters(started);
      return result;
    }
  }
  state_ = FilterState::kRunning;
  return S_OK;
}

void FilterGraph::StopFilters(const std::vector<BaseFilter*>& upstreamFirst) {
  for (BaseFilter* filter : upstreamFirst) filter->StopStreaming();
}

HRESULT FilterGraph::Stop() {
  if (state_ == FilterState::kStopped) return S_OK;
  std::vector<BaseFilter*> order = DownstreamFirst();
  std::reverse(order.begin(), order.end());
  StopFilters(order);
  state_ = FilterState::kStopped;
  return S_OK;
}

SeekableSource* FilterGraph::Seekable() const {
  for (const ComPtr<BaseFilter>& filter : filters_) {
    if (auto* seekable = dynamic_cast<SeekableSource*>(filter.get())) return seekable;
  }
  return nullptr;
}

HRESULT FilterGraph::SetPositions(int64_t first, int64_t following) {
  SeekableSource* seekable = Seekable();
  if (!seekable) return E_NOTIMPL;
  // Read before Stop changes state_, so only a graph that was running runs again.
  const bool running = state_ == FilterState::kRunning;
  // Stopping joins every streaming thread, so nothing delivered for the old positions can follow.
  if (running) Stop();
  const HRESULT result = seekable->SetPositions(first, following);
  if (result < 0) return result;
  return running ? Run() : S_OK;
}

HRESULT FilterGraph::Duration(int64_t& frames) const {
  const SeekableSource* seekable = Seekable();
  if (!seekable) return E_NOTIMPL;
  frames = seekable->FrameCount();
  return S_OK;
}

HRESULT FilterGraph::WaitForCompletion(uint32_t milliseconds) {
  std::unique_lock lock(completionLock_);
  // The condition is tested before waiting, so ends that came earlier count; with no connected
  // renderer, 0 >= 0 returns S_OK at once.
  const bool done = completed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                        [this] { return endedStreams_ >= runningRenderers_; });
  return done ? S_OK : VFW_E_TIMEOUT;
}

void FilterGraph::ReportError(HRESULT result) {
  HRESULT none = S_OK;
  // The exchange succeeds only while the stored value is S_OK, so later failures leave the first
  // in place.
  if (result < 0) firstError_.compare_exchange_strong(none, result);
}

void FilterGraph::NotifyEndOfStream() {
  {
    const std::scoped_lock lock(completionLock_);
    ++endedStreams_;
  }
  completed_.notify_all();
}

}  // namespace qz::media
