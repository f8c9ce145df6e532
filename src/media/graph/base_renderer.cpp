/*
 * Forwards the calls on a renderer's input pin to the renderer, and passes its failures and the
 * end of its stream to the graph when there is one.
 */
#include "media/graph/base_renderer.h"

#include "media/graph/filter_graph.h"

namespace qz::media {

CRendererInputPin::CRendererInputPin(CBaseRenderer& renderer)
    : InputPin(renderer, "In"), renderer_(renderer) {}

HRESULT CRendererInputPin::CheckMediaType(const MediaType& type) { return renderer_.CheckMediaType(type); }

HRESULT CRendererInputPin::CompleteConnect(Pin& receivePin) { return renderer_.CompleteConnect(receivePin); }

HRESULT CRendererInputPin::BreakConnect() { return renderer_.BreakConnect(); }

HRESULT CRendererInputPin::Receive(MediaSample& sample) {
  if (renderer_.state() != FilterState::kRunning) return VFW_E_WRONG_STATE;
  const HRESULT rendered = renderer_.DoRenderSample(sample);
  if (rendered < 0 && renderer_.graph()) renderer_.graph()->ReportError(rendered);
  return rendered;
}

HRESULT CRendererInputPin::EndOfStream() {
  // The renderer handles the end first, because the notice to the graph can wake a thread in
  // WaitForCompletion.
  renderer_.OnEndOfStream();
  if (renderer_.graph()) renderer_.graph()->NotifyEndOfStream();
  return S_OK;
}

}  // namespace qz::media
