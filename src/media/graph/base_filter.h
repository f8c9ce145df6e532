// A filter: a reference-counted object with named pins, which a graph runs and stops.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/com/object.h"
#include "media/graph/pin.h"

namespace qz::media {

enum class FilterState { kStopped, kRunning };

class BaseFilter : public IUnknown, public virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS> {
 public:
  explicit BaseFilter(const GUID& classId) : classId_(classId) {}
  BaseFilter(const BaseFilter&) = delete;
  BaseFilter& operator=(const BaseFilter&) = delete;
  virtual ~BaseFilter() = default;

  const GUID& classId() const { return classId_; }
  // The name under which the graph lists the filter.
  const std::string& name() const { return name_; }
  FilterGraph* graph() const { return graph_; }
  std::span<Pin* const> pins() const { return pins_; }
  // The first pin of that exact name, or null.
  Pin* FindPin(std::string_view name) const;
  // The first pin of that direction, or null.
  Pin* FirstPin(PinDirection direction) const;
  FilterState state() const { return state_.load(); }
  // A renderer ends streams: the graph has completed when every running renderer has seen the end of its
  // stream.
  virtual bool IsRenderer() const { return false; }

  // The graph runs its filters downstream first; a filter with threads returns once they have started.
  virtual HRESULT StartStreaming();
  // The graph stops its filters upstream first; a filter with threads returns once they have ended.
  virtual HRESULT StopStreaming();

  static std::span<const InterfaceEntry<BaseFilter>> InterfaceMap() {
    static constexpr InterfaceEntry<BaseFilter> map[] = {Implements<BaseFilter, BaseFilter>(IID_IBaseFilter)};
    return map;
  }

 protected:
  // Pins belong to the filter, which lists them here in order.
  void AddPin(Pin& pin) { pins_.push_back(&pin); }
  void ReportError(HRESULT result) const;
  void NotifyEndOfStream() const;

 private:
  friend class FilterGraph;

  const GUID& classId_;
  std::string name_;
  FilterGraph* graph_ = nullptr;
  std::vector<Pin*> pins_;
  std::atomic<FilterState> state_{FilterState::kStopped};
};

}  // namespace qz::media

namespace qz::media {

// A new filter with the caller's reference, or null when it cannot be made. `typed`, when given, receives
// the filter's own class, which the reference keeps alive.
template <class Filter, class... Arguments>
ComPtr<BaseFilter> MakeFilter(Filter** typed, Arguments&&... arguments) {
  CQZComObject<Filter>* object = nullptr;
  if (CQZComObject<Filter>::Create(&object, std::forward<Arguments>(arguments)...) < 0) return {};
  if (typed) *typed = object;
  return ComPtr<BaseFilter>::Share(static_cast<BaseFilter*>(object));
}

}  // namespace qz::media
