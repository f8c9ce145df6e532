// What the first generation's sessions need of a graph, with the one rule that turns graph results into
// statuses.
#pragma once

#include <string_view>

#include "media/graph/filter_graph.h"

namespace qz::avi {

// A failed graph call: REGDB_E_CLASSNOTREG is QZ_ERROR_QUARTZ_NOT_FOUND, anything else
// QZ_ERROR_DIRECTX_INTERNAL.
void ThrowIfGraphFailed(HRESULT result);
// What a graph call must find: null is QZ_ERROR_DIRECTX_INTERNAL.
template <class T>
T& Found(T* found) {
  if (!found) throw QZ_ERROR_DIRECTX_INTERNAL;
  return *found;
}

// The first input (or output) pin of the filter, or null.
media::Pin* GetFirstPin(const media::BaseFilter& filter, bool input);
// The first connected output whose connection carries `majorType`, or null. A null filter has none.
media::Pin* FindConnectedOutputPin(const media::BaseFilter* filter, const GUID& majorType);
// Removes from the graph every filter downstream of `filter`, the farthest first, parting their connections.
void RemoveDownstream(media::BaseFilter& filter, media::FilterGraph& graph);

}  // namespace qz::avi
