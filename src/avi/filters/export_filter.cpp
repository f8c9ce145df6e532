/*
 * Keeps single frames from a running video stream for a caller on another thread. CompleteConnect
 * records the format, AllocateFrameBuffer makes the buffer for it, Stop arms the renderer,
 * DoRenderSample copies the next sample and sets the event, and GetFrame waits for that event and
 * writes the rows into the image. `frameLock_` guards the buffer contents and the two arming flags
 * between the streaming side and the caller. SetFileName has to come before the connection to
 * affect the frame rate, and the buffer must exist before the awaited sample arrives.
 */
#include "avi/filters/export_filter.h"

#include <algorithm>
#include <cstring>

#include "core/image/pixel_types.h"
#include "fileio/convert/converter.h"
#include "media/filters/media_detector.h"

namespace qz::avi {
namespace {

constexpr GUID kExportClass = {0xF58A15B5, 0x6C75, 0x4A54, {0xBA, 0x9F, 0xCE, 0xE4, 0x17, 0x43, 0xBE, 0x3F}};
constexpr uint32_t kFrameWaitMilliseconds = 5000;
constexpr size_t kLongestFileName = 511;

using media::MediaType;
using media::VideoInfoOf;

}  // namespace

CExport::CExport() : media::CBaseRenderer(kExportClass) {}

CExport::~CExport() = default;

CExport* CExport::CreateInstance(IUnknown* outer, HRESULT* result) {
  HRESULT ignored = S_OK;
  HRESULT& status = result ? *result : ignored;
  if (outer) {
    status = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  CQZComObject<CExport>* object = nullptr;
  status = CQZComObject<CExport>::Create(&object);
  return object;
}

HRESULT CExport::CheckMediaType(const MediaType& type) {
  if (type.formatType != media::FORMAT_VideoInfo) return media::E_INVALIDARG;
  const media::VideoInfoHeader* info = VideoInfoOf(type);
  if (type.majorType != media::MEDIATYPE_Video || !info) return E_FAIL;
  // The subtype and the bit count must agree, because CompleteConnect derives the pixel size from
  // the bit count alone.
  const uint16_t bits = info->bitmap.bitCount;
  if (type.subtype == media::MEDIASUBTYPE_RGB8) return bits == 8 ? S_OK : E_FAIL;
  if (type.subtype == media::MEDIASUBTYPE_RGB32 || type.subtype == media::MEDIASUBTYPE_ARGB32)
    return bits == 32 ? S_OK : E_FAIL;
  return E_FAIL;
}

HRESULT CExport::CompleteConnect(media::Pin& receivePin) {
  MediaType type;
  if (const HRESULT result = receivePin.ConnectionMediaType(type); result < 0) return result;
  const media::VideoInfoHeader& info = *VideoInfoOf(type);
  width_ = static_cast<uint32_t>(info.bitmap.width);
  bottomUp_ = info.bitmap.height > 0;
  // A negative height means top row first; the 64-bit negation holds even for the lowest 32-bit
  // value.
  height_ = static_cast<uint32_t>(bottomUp_ ? info.bitmap.height : -int64_t{info.bitmap.height});
  bytesPerPixel_ = info.bitmap.bitCount / 8u;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 1 byte take (5 + 3) & ~3 = 8.
  stride_ = (size_t{width_} * bytesPerPixel_ + 3) & ~size_t{3};
  // Truncated: 333,333 gives 30 and 333,667 gives 29.
  framesPerSecond_ =
      info.avgTimePerFrame ? static_cast<uint32_t>(media::kUnitsPerSecond / info.avgTimePerFrame) : 0;
  // Zero also comes from a frame time above one second. The rate found from the file is rounded,
  // not truncated: 29.97 gives 30.
  if (framesPerSecond_ == 0) {
    const double rate = media::DetectFrameRate(fileName_.c_str());
    framesPerSecond_ = rate > 0 && rate < UINT32_MAX ? static_cast<uint32_t>(rate + 0.5) : 0;
  }
  try {
    frameEvent_ = std::make_unique<sbk::Event>(false, false);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CExport::BreakConnect() {
  const std::scoped_lock lock(frameLock_);
  frameBuffer_ = {};
  haveBuffer_ = false;
  frameEvent_.reset();
  return S_OK;
}

HRESULT CExport::DoRenderSample(media::MediaSample& sample) {
  const std::scoped_lock lock(frameLock_);
  if (!armed_) return S_OK;
  // One request takes one sample: it is used up even when there is no buffer, and later samples
  // pass by until Stop arms again.
  armed_ = false;
  const uint8_t* data = sample.GetPointer();
  if (!data) return E_POINTER;
  if (haveBuffer_) {
    // A short sample replaces just the start of the buffer; a longer one is cut to the buffer's
    // size.
    std::memcpy(frameBuffer_.data(), data, std::min(sample.GetSize(), frameBuffer_.size()));
    if (!frameEvent_) return E_FAIL;
    frameEvent_->Set();
  }
  return S_OK;
}

void CExport::OnEndOfStream() {
  const std::scoped_lock lock(frameLock_);
  if (!armed_ || !frameEvent_) return;
  endedArmed_ = true;
  frameEvent_->Set();
}

HRESULT CExport::Stop() {
  const std::scoped_lock lock(frameLock_);
  // A frame kept for an earlier request is not the one that the next request wants.
  if (frameEvent_) frameEvent_->Reset();
  armed_ = true;
  endedArmed_ = false;
  return S_OK;
}

HRESULT CExport::GetFrame(Image* image) {
  if (!image) return E_POINTER;
  // The wait runs without `frameLock_`, which DoRenderSample and OnEndOfStream need in order to
  // set the event.
  if (!frameEvent_ || !frameEvent_->Wait(kFrameWaitMilliseconds)) return E_FAIL;
  const std::scoped_lock lock(frameLock_);
  if (endedArmed_) return E_FAIL;
  if (!haveBuffer_) return E_POINTER;
  const uint32_t rowBytes = bytesPerPixel_ * width_;
  const ImageType frameType = bytesPerPixel_ == 1 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32;
  try {
    FileConverter converter;
    if (image->pixelType != frameType) {
      converter = frameType == QZ_IMAGE_U8 ? CreateFromU8FileDataConverterForFrames(*image, rowBytes)
                                           : CreateFromRGB32FileDataConverterForFrames(*image, rowBytes);
    }
    const size_t imageRowBytes = size_t(image->lineWidth) * BytesPerPixel(image->pixelType);
    for (uint32_t r = 0; r < height_; ++r) {
      // Image rows run from the top: with 480 rows stored bottom up, r = 0 reads stored row 479.
      const uint8_t* row = frameBuffer_.data() + size_t(bottomUp_ ? height_ - 1 - r : r) * stride_;
      if (converter) {
        std::memcpy(converter->GetRowBuffer(), row, rowBytes);
        converter->ConvertRow(r);
      } else {
        std::memcpy(static_cast<uint8_t*>(image->pixels) + r * imageRowBytes, row, rowBytes);
      }
    }
    if (converter) converter->Finish();
  } catch (KPLIBError_enum status) {
    return status;
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CExport::GetFormat(uint32_t* width, uint32_t* height, uint32_t* bytesPerPixel,
                           uint32_t* framesPerSecond, int32_t* imageType) {
  if (width) *width = width_;
  if (height) *height = height_;
  if (bytesPerPixel) *bytesPerPixel = bytesPerPixel_;
  if (framesPerSecond) *framesPerSecond = framesPerSecond_;
  if (imageType) *imageType = bytesPerPixel_ == 1 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32;
  return S_OK;
}

HRESULT CExport::AllocateFrameBuffer(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
  // GetFrame walks the buffer by the connection's stride and height, so no other shape is
  // accepted.
  if (width != width_ || height != height_ || bytesPerPixel != bytesPerPixel_) return media::E_INVALIDARG;
  const std::scoped_lock lock(frameLock_);
  try {
    frameBuffer_.assign(stride_ * height_, 0);
  } catch (const std::exception&) {
    haveBuffer_ = false;
    return E_OUTOFMEMORY;
  }
  haveBuffer_ = true;
  return S_OK;
}

HRESULT CExport::SetFileName(const char* name) {
  if (!name) return E_POINTER;
  // Reads at most 511 characters, so a longer name is cut there.
  fileName_.assign(name, strnlen(name, kLongestFileName));
  return S_OK;
}

}  // namespace qz::avi
