// The renderer at the end of every read graph: it keeps one delivered frame when asked to, and copies it
// into an image of any type.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avi/filters/movie_interfaces.h"
#include "media/graph/base_renderer.h"
#include "sbk/sync.h"

namespace qz::avi {

class CExport : public media::CBaseRenderer, public IExport {
 public:
  CExport();
  ~CExport() override;

  // A new renderer with no reference yet, or null with E_OUTOFMEMORY in `result`. `outer` must be null.
  static CExport* CreateInstance(IUnknown* outer, HRESULT* result);

  static std::span<const InterfaceEntry<CExport>> InterfaceMap() {
    static constexpr InterfaceEntry<CExport> map[] = {
        Implements<CExport, media::BaseFilter>(media::IID_IBaseFilter),
        Implements<CExport, IExport>(IID_IExport)};
    return map;
  }

  HRESULT Stop() override;
  HRESULT GetFrame(Image* image) override;
  HRESULT GetFormat(uint32_t* width, uint32_t* height, uint32_t* bytesPerPixel, uint32_t* framesPerSecond,
                    int32_t* imageType) override;
  HRESULT AllocateFrameBuffer(uint32_t width, uint32_t height, uint32_t bytesPerPixel) override;
  HRESULT SetFileName(const char* name) override;

  // Uncompressed video of 8 bits (RGB8) or 32 bits (RGB32, ARGB32) in FORMAT_VideoInfo: E_INVALIDARG for
  // another format type, E_FAIL for anything else.
  HRESULT CheckMediaType(const media::MediaType& type) override;
  HRESULT CompleteConnect(media::Pin& receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT DoRenderSample(media::MediaSample& sample) override;
  // A stream that ends while the renderer is still armed brings nothing more: the wait ends at once.
  void OnEndOfStream() override;

 private:
  uint32_t width_ = 0;
  size_t stride_ = 0;
  uint32_t height_ = 0;
  uint32_t bytesPerPixel_ = 0;
  uint32_t framesPerSecond_ = 0;
  bool bottomUp_ = false;
  std::string fileName_;
  std::vector<uint8_t> frameBuffer_;
  bool haveBuffer_ = false;
  std::mutex frameLock_;
  bool armed_ = false;
  bool endedArmed_ = false;
  std::unique_ptr<sbk::Event> frameEvent_;
};

}  // namespace qz::avi
