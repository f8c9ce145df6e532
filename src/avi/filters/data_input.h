// The renderer of a read graph's text stream: it keeps one delivered text when asked to.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "avi/filters/movie_interfaces.h"
#include "media/graph/base_renderer.h"
#include "sbk/sync.h"

namespace qz::avi {

class CDataInput : public media::CBaseRenderer, public IDataInput {
 public:
  CDataInput();

  // A new renderer with no reference yet, or null with E_OUTOFMEMORY in `result`. `outer` must be null.
  static CDataInput* CreateInstance(IUnknown* outer, HRESULT* result);

  static std::span<const InterfaceEntry<CDataInput>> InterfaceMap() {
    static constexpr InterfaceEntry<CDataInput> map[] = {
        Implements<CDataInput, media::BaseFilter>(media::IID_IBaseFilter),
        Implements<CDataInput, IDataInput>(IID_IDataInput)};
    return map;
  }

  HRESULT Stop() override;
  // The text of the kept sample: its bytes after the first two. A sample shorter than those two bytes holds
  // an empty text with flag 0.
  HRESULT GetData(Array1D_struct* text, uint32_t* flag) override;
  HRESULT GetDataSize(uint32_t* size) override;

  // MEDIATYPE_Text, whatever its subtype and format; else E_FAIL.
  HRESULT CheckMediaType(const media::MediaType& type) override;
  // Reads the version and the sample size from the format block; E_FAIL for a version that is newer than
  // ours.
  HRESULT CompleteConnect(media::Pin& receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT DoRenderSample(media::MediaSample& sample) override;
  // A stream that ends while the renderer is still armed brings nothing more: the wait ends at once.
  void OnEndOfStream() override;

 private:
  uint32_t largestSampleSize_ = 0;
  std::vector<uint8_t> sample_;
  bool haveSample_ = false;
  uint32_t version_ = 0;
  std::mutex dataLock_;
  std::unique_ptr<sbk::Event> dataEvent_;
  bool armed_ = false;
  bool endedArmed_ = false;
};

}  // namespace qz::avi
