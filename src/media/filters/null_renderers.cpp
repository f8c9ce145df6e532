// The sinks that end a freshly rendered read graph; the first generation replaces them with its own.
#include "media/filters/system_filters.h"
#include "media/graph/base_renderer.h"

namespace qz::media {
namespace {

constexpr GUID kVideoRendererClass = {
    0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x05}};
constexpr GUID kTextSinkClass = {
    0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x06}};

// Ends the video branch: it takes part in the connection and the run, but drops the frames it
// receives.
class VideoRenderer : public CBaseRenderer {
 public:
  VideoRenderer() : CBaseRenderer(kVideoRendererClass) {}
  HRESULT CheckMediaType(const MediaType& type) override {
    const VideoInfoHeader* info = VideoInfoOf(type);
    const bool thirtyTwo = type.subtype == MEDIASUBTYPE_RGB32 || type.subtype == MEDIASUBTYPE_ARGB32;
    // The subtype and the bit count of the format block must both say 32 bits. An 8-bit or 24-bit
    // frame is refused, which is why RenderFile puts the colour converter in front. The info is
    // tested before it is read, since a type may have none.
    return type.majorType == MEDIATYPE_Video && thirtyTwo && info && info->bitmap.bitCount == 32 ? S_OK
                                                                                                 : E_FAIL;
  }
  HRESULT DoRenderSample(MediaSample&) override { return S_OK; }
};

// Ends the text branch in the same way. Any text type will do, because its format block is not
// looked at.
class TextSink : public CBaseRenderer {
 public:
  TextSink() : CBaseRenderer(kTextSinkClass) {}
  HRESULT CheckMediaType(const MediaType& type) override {
    return type.majorType == MEDIATYPE_Text ? S_OK : E_FAIL;
  }
  HRESULT DoRenderSample(MediaSample&) override { return S_OK; }
};

}  // namespace

ComPtr<BaseFilter> CreateVideoRenderer() { return MakeFilter<VideoRenderer>(nullptr); }

ComPtr<BaseFilter> CreateTextSink() { return MakeFilter<TextSink>(nullptr); }

}  // namespace qz::media
