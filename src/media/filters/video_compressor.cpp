// The installed video compressors: one-in, one-out filters over the encoders of the movie module.
#include <cmath>
#include <cstring>
#include <vector>

#include "media/filters/system_filters.h"
#include "media/filters/transform_filter.h"
#include "media/movie_module.h"

namespace qz::media {
namespace {

constexpr GUID kCompressorClass = {
    0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x08}};

// Their FOURCCs differ from the codecs that the later generation offers as its own.
constexpr int32_t kDefaultQuantiser = 0;  // the codec's own
constexpr int32_t kCoarsestQuantiser = 31;

class VideoCompressor : public TransformFilter, public IAMVideoCompression {
 public:
  explicit VideoCompressor(const InstalledCompressor& compressor)
      : TransformFilter(kCompressorClass, "Input", "Output"), compressor_(compressor) {}
  ~VideoCompressor() override { CloseEncoder(); }

  static std::span<const InterfaceEntry<VideoCompressor>> InterfaceMap() {
    static constexpr InterfaceEntry<VideoCompressor> map[] = {
        Implements<VideoCompressor, BaseFilter>(IID_IBaseFilter),
        Implements<VideoCompressor, IAMVideoCompression>(IID_IAMVideoCompression)};
    return map;
  }

  HRESULT GetInfo(int32_t* capabilities) override {
    if (!capabilities) return E_POINTER;
    *capabilities = kCanQuality;
    return S_OK;
  }

  // Quality 0..1 maps to the quantiser 31..1.
  HRESULT put_Quality(double quality) override {
    if (!(quality >= 0.0 && quality <= 1.0)) return E_INVALIDARG;
    const int32_t quantiser = kCoarsestQuantiser - static_cast<int32_t>(quality * 30.0 + 0.5);
    if (quantiser == quantiser_) return S_OK;
    quantiser_ = quantiser;
    return encoder_ ? OpenEncoder() : S_OK;
  }

 protected:
  HRESULT CheckInputType(const MediaType& type) override {
    const VideoInfoHeader* info = VideoInfoOf(type);
    if (type.majorType != MEDIATYPE_Video || !info || info->bitmap.compression != 0) return E_INVALIDARG;
    return info->bitmap.bitCount == 8 || info->bitmap.bitCount == 32 ? S_OK : E_INVALIDARG;
  }

  HRESULT CompleteInput(Pin&) override {
    const BitmapHeader& bitmap = VideoInfoOf(input().mediaType())->bitmap;
    width_ = bitmap.width;
    height_ = bitmap.height < 0 ? -bitmap.height : bitmap.height;
    frameTime_ = VideoInfoOf(input().mediaType())->avgTimePerFrame;
    started_ = false;
    bottomUp_ = bitmap.height > 0;
    grey_ = bitmap.bitCount == 8;
    return OpenEncoder();
  }

  void BreakInput() override { CloseEncoder(); }

  HRESULT OutputType(MediaType& type) override {
    if (!encoder_) return VFW_E_NOT_CONNECTED;
    BitmapHeader bitmap{};
    bitmap.size = sizeof bitmap;
    bitmap.width = width_;
    bitmap.height = height_;
    bitmap.planes = 1;
    bitmap.bitCount = grey_ ? 8 : 24;
    bitmap.compression = compressor_.handler;
    bitmap.imageSize = static_cast<uint32_t>(int64_t{width_} * height_ * 4);
    const uint8_t* extradata = nullptr;
    size_t size = 0;
    Module().encoderExtradata(encoder_, &extradata, &size);
    type = VideoType(FourCCType(compressor_.handler), bitmap,
                     VideoInfoOf(input().mediaType())->avgTimePerFrame, {extradata, size});
    return S_OK;
  }

  // The encoder takes rows top first, without padding.
  HRESULT Transform(MediaSample& in, MediaSample& out) override {
    // The source gives no frame time in its media type, only in its samples: the first one sets the clock
    // of the codecs that carry one, as the multiplexer sets the stream's rate from it.
    if (!started_ && in.end() > in.start() && in.end() - in.start() != frameTime_) {
      frameTime_ = in.end() - in.start();
      if (const HRESULT reopened = OpenEncoder(); reopened < 0) return reopened;
    }
    started_ = true;
    const size_t rowBytes = size_t(width_) * (grey_ ? 1 : 4);
    const size_t inStride = (rowBytes + 3) & ~size_t{3};
    if (in.GetActualDataLength() < inStride * size_t(height_)) return E_UNEXPECTED;
    rows_.resize(rowBytes * size_t(height_));
    for (int32_t y = 0; y < height_; ++y) {
      const int32_t from = bottomUp_ ? height_ - 1 - y : y;
      std::memcpy(rows_.data() + size_t(y) * rowBytes, in.data() + size_t(from) * inStride, rowBytes);
    }
    const uint8_t* packet = nullptr;
    size_t size = 0;
    if (Module().encodeFrame(encoder_, rows_.data(), rowBytes, &packet, &size) != MovieResult::kOk)
      return QZ_ERROR_WRITING_AVI_FRAME;
    if (out.Reserve(size) < 0) return E_OUTOFMEMORY;
    if (size) std::memcpy(out.GetPointer(), packet, size);
    return out.SetActualDataLength(size);
  }

 private:
  static const MovieModuleTable& Module() { return MovieModule(QZ_ERROR_QUARTZ_NOT_FOUND); }

  HRESULT OpenEncoder() {
    CloseEncoder();
    try {
      // The multiplexer writes the rate as kUnitsPerSecond over the time of a frame.
      const uint32_t scale =
          frameTime_ > 0 && frameTime_ <= UINT32_MAX ? static_cast<uint32_t>(frameTime_) : 0;
      if (Module().openEncoder(
              compressor_.handler, width_, height_, grey_ ? MoviePixels::kGrey8 : MoviePixels::kBgra32,
              quantiser_, static_cast<uint32_t>(kUnitsPerSecond), scale, &encoder_) != MovieResult::kOk) {
        encoder_ = nullptr;
        return E_FAIL;
      }
    } catch (KPLIBError_enum status) {
      return status;
    }
    return S_OK;
  }

  void CloseEncoder() {
    if (encoder_) Module().closeEncoder(encoder_);
    encoder_ = nullptr;
  }

  const InstalledCompressor compressor_;
  MovieEncoder* encoder_ = nullptr;
  int32_t quantiser_ = kDefaultQuantiser;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool bottomUp_ = true;
  bool grey_ = false;
  int64_t frameTime_ = 0;  // 100-ns units; 0 while unknown.
  bool started_ = false;   // A frame has been encoded since the input was connected.
  std::vector<uint8_t> rows_;
};

}  // namespace

ComPtr<BaseFilter> CreateVideoCompressor(const InstalledCompressor& compressor) {
  return MakeFilter<VideoCompressor>(nullptr, compressor);
}

}  // namespace qz::media
