/*
 * Gives pins their default behaviour and lets an output pin push samples and the end of the stream
 * straight into its connected input, on the caller's thread.
 */
#include "media/graph/pin.h"

namespace qz::media {

HRESULT Pin::ConnectionMediaType(MediaType& type) const {
  if (!peer_) return VFW_E_NOT_CONNECTED;
  type = type_;
  return S_OK;
}

HRESULT Pin::GetMediaType(int32_t position, MediaType&) {
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT Pin::SetMediaType(const MediaType& type) {
  type_ = type;
  return S_OK;
}

HRESULT Pin::CompleteConnect(Pin&) { return S_OK; }

HRESULT Pin::BreakConnect() { return S_OK; }

HRESULT OutputPin::DecideBufferSize(SampleAllocator& allocator, AllocatorProperties&) {
  AllocatorProperties actual;
  return allocator.SetProperties({1, mediaType().sampleSize}, actual);
}

HRESULT OutputPin::Deliver(MediaSample& sample) {
  // The cast is unchecked, so the peer of an output pin must be an InputPin. A null peer stays
  // null and is answered below.
  auto* input = static_cast<InputPin*>(ConnectedTo());
  return input ? input->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndOfStream() {
  auto* input = static_cast<InputPin*>(ConnectedTo());
  return input ? input->EndOfStream() : VFW_E_NOT_CONNECTED;
}

}  // namespace qz::media
