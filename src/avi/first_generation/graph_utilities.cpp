/*
 * Helps sessions find pins and take graphs apart, and turns failed graph results into thrown
 * statuses. The finders give null when nothing fits, while the removal walks the connections
 * recursively from one filter.
 */
#include "avi/first_generation/graph_utilities.h"

#include <vector>

namespace qz::avi {

void ThrowIfGraphFailed(HRESULT result) {
  if (result >= 0) return;
  throw result == media::REGDB_E_CLASSNOTREG ? QZ_ERROR_QUARTZ_NOT_FOUND : QZ_ERROR_DIRECTX_INTERNAL;
}

media::Pin* GetFirstPin(const media::BaseFilter& filter, bool input) {
  return filter.FirstPin(input ? media::PinDirection::kInput : media::PinDirection::kOutput);
}

media::Pin* FindConnectedOutputPin(const media::BaseFilter* filter, const GUID& majorType) {
  if (!filter) return nullptr;
  for (media::Pin* pin : filter->pins()) {
    if (pin->direction() == media::PinDirection::kOutput && pin->ConnectedTo() &&
        pin->mediaType().majorType == majorType) {
      return pin;
    }
  }
  return nullptr;
}

void RemoveDownstream(media::BaseFilter& filter, media::FilterGraph& graph) {
  const std::vector<media::Pin*> pins(filter.pins().begin(), filter.pins().end());
  for (media::Pin* pin : pins) {
    media::Pin* input = pin->ConnectedTo();
    if (!input || input->direction() != media::PinDirection::kInput) continue;
    const ComPtr<media::BaseFilter> downstream = ComPtr<media::BaseFilter>::Share(&input->filter());
    // Depth first: in a chain of source, splitter and renderer, started at the source, the
    // renderer goes before the splitter and the source stays. The shared reference above keeps the
    // filter usable until RemoveFilter returns.
    RemoveDownstream(*downstream.get(), graph);
    graph.Disconnect(*pin);
    graph.RemoveFilter(downstream.get());
  }
}

}  // namespace qz::avi
