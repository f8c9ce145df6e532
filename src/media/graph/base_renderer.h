// The base of a renderer: one input pin "In", whose samples are rendered at once on the delivering thread.
#pragma once

#include "media/graph/base_filter.h"

namespace qz::media {

class CBaseRenderer;

class CRendererInputPin : public InputPin {
 public:
  explicit CRendererInputPin(CBaseRenderer& renderer);

  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT CompleteConnect(Pin& receivePin) override;
  HRESULT BreakConnect() override;
  // Renders the sample while the filter runs; VFW_E_WRONG_STATE otherwise. A failure goes to the graph.
  HRESULT Receive(MediaSample& sample) override;
  // Tells the graph that this renderer's stream has ended.
  HRESULT EndOfStream() override;

 private:
  CBaseRenderer& renderer_;
};

class CBaseRenderer : public BaseFilter {
 public:
  explicit CBaseRenderer(const GUID& classId) : BaseFilter(classId), pin_(*this) { AddPin(pin_); }

  bool IsRenderer() const override { return true; }
  CRendererInputPin& inputPin() { return pin_; }

  virtual HRESULT CheckMediaType(const MediaType& type) = 0;
  virtual HRESULT CompleteConnect(Pin&) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual HRESULT DoRenderSample(MediaSample& sample) = 0;
  // The stream has ended; the graph hears of it next.
  virtual void OnEndOfStream() {}

 private:
  friend class CRendererInputPin;

  CRendererInputPin pin_;
};

}  // namespace qz::media
