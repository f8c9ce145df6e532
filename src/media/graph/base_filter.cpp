/*
 * Searches the pins in the order they were added, keeps the default run state, and passes reports
 * to the graph, dropping them while the filter belongs to none.
 */
#include "media/graph/base_filter.h"

#include "media/graph/filter_graph.h"

namespace qz::media {

Pin* BaseFilter::FindPin(std::string_view name) const {
  for (Pin* pin : pins_) {
    if (pin->name() == name) return pin;
  }
  return nullptr;
}

Pin* BaseFilter::FirstPin(PinDirection direction) const {
  for (Pin* pin : pins_) {
    if (pin->direction() == direction) return pin;
  }
  return nullptr;
}

HRESULT BaseFilter::StartStreaming() {
  // TransformFilter and the renderer pin refuse samples until this is set.
  state_ = FilterState::kRunning;
  return S_OK;
}

HRESULT BaseFilter::StopStreaming() {
  state_ = FilterState::kStopped;
  return S_OK;
}

void BaseFilter::ReportError(HRESULT result) const {
  if (graph_) graph_->ReportError(result);
}

void BaseFilter::NotifyEndOfStream() const {
  if (graph_) graph_->NotifyEndOfStream();
}

}  // namespace qz::media
