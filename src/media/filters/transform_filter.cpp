/*
 * Passes each sample from the input pin through the derived class's Transform and hands the result
 * to the output pin, all within one call. The output offers a single type derived from the
 * input's, so the input has to be connected first.
 */
#include "media/filters/transform_filter.h"

namespace qz::media {

TransformFilter::TransformFilter(const GUID& classId, std::string inputName, std::string outputName)
    : BaseFilter(classId), input_(*this, std::move(inputName)), output_(*this, std::move(outputName)) {
  AddPin(input_);
  AddPin(output_);
}

HRESULT TransformFilter::Output::GetMediaType(int32_t position, MediaType& type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!owner_.input_.ConnectedTo()) return VFW_E_NOT_CONNECTED;
  return owner_.OutputType(type);
}

HRESULT TransformFilter::Output::CheckMediaType(const MediaType& type) {
  MediaType own;
  if (!owner_.input_.ConnectedTo() || owner_.OutputType(own) < 0) return VFW_E_NOT_CONNECTED;
  return type.majorType == own.majorType && type.subtype == own.subtype && type.format == own.format
             ? S_OK
             : E_INVALIDARG;
}

HRESULT TransformFilter::Receive(MediaSample& sample) {
  if (state() != FilterState::kRunning) return VFW_E_WRONG_STATE;
  MediaSample& out = output_.allocator().sample();
  const HRESULT transformed = Transform(sample, out);
  // S_FALSE leaves here as well as a failure, so a transform that yields nothing skips delivery
  // and its code goes back to the caller.
  if (transformed != S_OK) return transformed;
  out.SetTime(sample.start(), sample.end());
  out.SetSyncPoint(sample.IsSyncPoint());
  return output_.Deliver(out);
}

}  // namespace qz::media
