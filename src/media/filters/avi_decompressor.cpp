// "AVI Decompressor": turns the splitter's frame numbers into pictures through the splitter's reader.
#include <cstring>

#include "media/filters/avi_splitter.h"
#include "media/filters/system_filters.h"
#include "media/filters/transform_filter.h"

namespace qz::media {
namespace {

constexpr GUID kDecompressorClass = {
    0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x03}};

// The input samples hold a frame number instead of compressed data, so this filter works only
// directly behind an `AviSplitter`, whose reader it borrows while connected.
class AviDecompressor : public TransformFilter {
 public:
  AviDecompressor() : TransformFilter(kDecompressorClass, "XForm In", "XForm Out") {}

 protected:
  // Uncompressed video is refused, as is a type without a video info block, which `OutputType`
  // needs for the frame time.
  HRESULT CheckInputType(const MediaType& type) override {
    const VideoInfoHeader* info = VideoInfoOf(type);
    return type.majorType == MEDIATYPE_Video && info && info->bitmap.compression != 0 ? S_OK : E_INVALIDARG;
  }

  HRESULT CompleteInput(Pin& upstream) override {
    auto* splitter = dynamic_cast<AviSplitter*>(&upstream.filter());
    // Another kind of filter upstream, or a splitter that has no reader, cannot supply pictures
    // for frame numbers, so the connection fails.
    if (!splitter || !splitter->reader()) return VFW_E_NO_DECOMPRESSOR;
    reader_ = splitter->reader();
    return S_OK;
  }

  void BreakInput() override { reader_ = nullptr; }

  HRESULT OutputType(MediaType& type) override {
    if (!reader_) return VFW_E_NOT_CONNECTED;
    const AviHeaders& headers = reader_->headers();
    BitmapHeader bitmap{};
    bitmap.size = sizeof bitmap;
    bitmap.width = static_cast<int32_t>(headers.width);
    bitmap.height = -static_cast<int32_t>(headers.height);  // top row first
    bitmap.planes = 1;
    // Grey movies go out as 8-bit indexes into a grey palette, others as 32-bit RGB. `Transform`
    // makes the same choice, and the two must agree or the pictures would not match the type
    // announced here.
    bitmap.bitCount = reader_->grey() ? 8 : 32;
    bitmap.imageSize = static_cast<uint32_t>(DibRowBytes(headers.width, bitmap.bitCount) * headers.height);
    const int64_t frameTime = VideoInfoOf(input().mediaType())->avgTimePerFrame;
    if (!reader_->grey()) {
      type = VideoType(MEDIASUBTYPE_RGB32, bitmap, frameTime);
      return S_OK;
    }
    bitmap.coloursUsed = kPaletteEntries;
    type = VideoType(MEDIASUBTYPE_RGB8, bitmap, frameTime, GreyPalette());
    return S_OK;
  }

  HRESULT Transform(MediaSample& in, MediaSample& out) override {
    AviSplitter::FrameNumber frame = 0;
    // Any other length means that the sample is not a frame number. The bytes are then copied out,
    // which makes no demand on the alignment of the buffer.
    if (in.GetActualDataLength() != sizeof frame) return E_UNEXPECTED;
    std::memcpy(&frame, in.data(), sizeof frame);
    const AviHeaders& headers = reader_->headers();
    const uint16_t bitCount = reader_->grey() ? 8 : 32;
    const size_t stride = DibRowBytes(headers.width, bitCount);
    // The reader writes straight into the sample, so the room for all rows must be there first.
    if (out.Reserve(stride * headers.height) < 0) return E_OUTOFMEMORY;
    try {
      reader_->ReadFrame(static_cast<uint32_t>(frame), out.GetPointer(), stride);
    } catch (KPLIBError_enum status) {
      // The reader reports failure by throwing. The status is passed on as the return value, and
      // the sample's length is left unset.
      return status;
    }
    return out.SetActualDataLength(stride * headers.height);
  }

 private:
  // Null while the input is not connected. Not owned: `BreakInput` only forgets it.
  MovieReader* reader_ = nullptr;
};

}  // namespace

ComPtr<BaseFilter> CreateAviDecompressor() { return MakeFilter<AviDecompressor>(nullptr); }

}  // namespace qz::media
