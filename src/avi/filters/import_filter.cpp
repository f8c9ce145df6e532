/*
 * Feeds frames from a caller's thread into a video stream through one circulating buffer.
 * SetFormat makes the buffer and puts it in `free_`; PutFrame takes it, fills it bottom row first
 * and queues it in `filled_`; FillBuffer passes it into a sample, advances the stream time and
 * returns a buffer to `free_`. A null entry in `filled_` ends the stream. SetFormat comes first:
 * without it there is no media type to offer and frames are dropped. The clock reads the stream
 * time and has to be detached before the stream goes.
 */
#include "avi/filters/import_filter.h"

#include <cstring>

#include "core/image/pixel_types.h"

namespace qz::avi {
namespace {

constexpr GUID kSourceClass = {0xFC1B10D1, 0x1219, 0x11D3, {0x9C, 0xD8, 0x00, 0x20, 0xAF, 0xA4, 0x3D, 0x95}};

using media::MediaType;

}  // namespace

int64_t CImportStreamClock::GetPrivateTime() {
  if (CImportStream* stream = stream_.load()) last_ = stream->streamTime();
  return last_.load();
}

void CImportStreamClock::Detach() {
  // Reads the stream a last time while the pointer is still set; otherwise the clock would stay at
  // the time of the last query.
  GetPrivateTime();
  stream_ = nullptr;
}

CImportStream::CImportStream(media::BaseFilter& filter) : media::CSourceStream(filter, "Output") {
  CQZComObject<CImportStreamClock>* clock = nullptr;
  // A constructor has no status to return: `clock_` stays null on failure, and CreateInstance
  // checks it.
  if (CQZComObject<CImportStreamClock>::Create(&clock, *this) >= 0)
    clock_ = ComPtr<CImportStreamClock>::Share(clock);
}

CImportStream::~CImportStream() {
  Inactive();
  // Other references may keep the clock alive longer than the stream, so its pointer to the stream
  // is cut here.
  if (clock_) clock_->Detach();
}

HRESULT CImportStream::SetFormat(uint32_t width, uint32_t height, int32_t imageType, uint32_t framesPerSecond,
                                 uint8_t compressed) {
  const std::scoped_lock lock(stateLock_);
  if (imageType < 0 || imageType > static_cast<int32_t>(QZ_IMAGE_U16) || framesPerSecond == 0)
    return media::E_INVALIDARG;
  if (frame_) {
    // The old buffer goes only from the free queue: anywhere else the stream may still be using it.
    void* entry = nullptr;
    if (!free_.TryTake(entry)) return media::VFW_E_WRONG_STATE;
    frame_.reset();
  }
  compressed_ = compressed != 0;
  imageType_ = imageType;
  width_ = width;
  height_ = height;
  bytesPerPixel_ = static_cast<uint32_t>(BytesPerPixel(static_cast<ImageType>(imageType)));
  // Counted in pixels, with the row rounded up to 4 bytes: 5 pixels of 1 byte give 8, 5 pixels of
  // 4 bytes stay 5.
  lineWidth_ =
      static_cast<uint32_t>(((uint64_t{bytesPerPixel_} * width + 3) & ~uint64_t{3}) / bytesPerPixel_);
  frameDuration_ = static_cast<int32_t>(1.0 / framesPerSecond * media::kUnitsPerSecond);
  try {
    frame_ = std::make_unique<std::vector<uint8_t>>(FrameBytes(), 0);
  } catch (const std::exception&) {
    // `frame_` is null and `free_` empty now, so PutFrame drops frames until a later SetFormat
    // succeeds.
    return E_OUTOFMEMORY;
  }
  free_.Put(frame_.get());
  return S_OK;
}

HRESULT CImportStream::PutFrame(const uint8_t* firstPixel, uint32_t sourceStride) {
  {
    // Without a format there is no buffer to wait for: the frame is dropped.
    const std::scoped_lock lock(stateLock_);
    if (!frame_) return S_OK;
  }
  // Waits without `stateLock_`, so that OnThreadCreate, SetFlag and CheckMediaType can go on
  // meanwhile.
  auto* buffer = static_cast<std::vector<uint8_t>*>(free_.Take());
  {
    const std::scoped_lock lock(stateLock_);
    const size_t rowBytes = size_t{width_} * bytesPerPixel_;
    const size_t bufferStride = size_t{lineWidth_} * bytesPerPixel_;
    for (uint32_t i = 0; i < height_; ++i) {
      // Flips the image: of 3 rows, source row 0 lands in row 2, which matches the positive height
      // in GetMediaType.
      std::memcpy(buffer->data() + (height_ - 1 - i) * bufferStride, firstPixel + size_t{i} * sourceStride,
                  rowBytes);
    }
  }
  filled_.Put(buffer);
  return S_OK;
}

HRESULT CImportStream::EndOfStream() {
  filled_.Put(nullptr);
  return S_OK;
}

HRESULT CImportStream::SetFlag(uint8_t compressed) {
  const std::scoped_lock lock(stateLock_);
  compressed_ = compressed != 0;
  return S_OK;
}

HRESULT CImportStream::OnThreadCreate() {
  const std::scoped_lock lock(stateLock_);
  // Each new streaming thread starts again at time 0, and `filled_` is reopened after the Abort of
  // OnStopRequest.
  streamTime_ = 0;
  filled_.Resume();
  return S_OK;
}

HRESULT CImportStream::FillBuffer(media::MediaSample& sample) {
  const std::scoped_lock lock(fillLock_);
  auto* buffer = static_cast<std::vector<uint8_t>*>(filled_.Take());
  if (!buffer) return media::S_FALSE;
  // The frame moves into the sample, and the sample's old buffer, of the same size, goes back for the next
  // frame: that overwrites every row, and the padding after the rows stays zero in every buffer.
  HRESULT sized = S_OK;
  if (!sample.ExchangeBuffer(*buffer)) {
    sized = sample.SetActualDataLength(buffer->size());
    if (sized >= 0) std::memcpy(sample.GetPointer(), buffer->data(), buffer->size());
  }
  // Given back even after a failure, since PutFrame would otherwise wait for a buffer that never
  // comes.
  free_.Put(buffer);
  if (sized < 0) return sized;
  const int64_t start = streamTime_.load();
  sample.SetTime(start, start + frameDuration_);
  streamTime_ = start + frameDuration_;
  sample.SetSyncPoint(true);
  ++framesDelivered_;
  return S_OK;
}

HRESULT CImportStream::GetMediaType(int32_t position, MediaType& type) {
  const std::scoped_lock lock(fillLock_);
  if (position < 0) return media::E_INVALIDARG;
  if (position > 0 || imageType_ < 0) return media::VFW_S_NO_MORE_ITEMS;
  media::BitmapHeader bitmap{};
  bitmap.size = sizeof bitmap;
  bitmap.width = static_cast<int32_t>(width_);
  bitmap.height = static_cast<int32_t>(height_);  // positive: the bottom row first
  bitmap.planes = 1;
  bitmap.bitCount = static_cast<uint16_t>(bytesPerPixel_ * 8);
  bitmap.imageSize = static_cast<uint32_t>(media::DibRowBytes(width_, bitmap.bitCount) * height_);
  // The format has room for a palette whatever the type; only 8 bits fill it.
  std::vector<uint8_t> palette(media::kPaletteEntries * 4, 0);
  if (imageType_ == QZ_IMAGE_U8) {
    bitmap.coloursUsed = media::kPaletteEntries;
    palette = media::GreyPalette();
  }
  GUID subtype = media::SubtypeOf(bitmap.bitCount, 0);
  // The flag picks between the two 32-bit subtypes: RGB32 when `compressed_` is set, ARGB32 when
  // not.
  if (subtype == media::MEDIASUBTYPE_RGB32 && !compressed_) subtype = media::MEDIASUBTYPE_ARGB32;
  type = media::VideoType(subtype, bitmap, 0, palette);
  type.temporalCompression = compressed_;
  return S_OK;
}

// Image types other than U8 and RGB32 can pass SetFormat but fit no subtype here. The height is
// compared with its sign, so a top-down type of the same size is refused.
HRESULT CImportStream::CheckMediaType(const MediaType& type) {
  const std::scoped_lock lock(stateLock_);
  if (type.majorType != media::MEDIATYPE_Video) return media::E_INVALIDARG;
  bool subtypeFits = false;
  if (imageType_ == QZ_IMAGE_RGB32)
    subtypeFits = type.subtype == media::MEDIASUBTYPE_RGB32 || type.subtype == media::MEDIASUBTYPE_ARGB32;
  if (imageType_ == QZ_IMAGE_U8) subtypeFits = type.subtype == media::MEDIASUBTYPE_RGB8;
  const media::VideoInfoHeader* info = media::VideoInfoOf(type);
  if (!subtypeFits || !info) return media::E_INVALIDARG;
  return info->bitmap.width == static_cast<int32_t>(width_) &&
                 info->bitmap.height == static_cast<int32_t>(height_)
             ? S_OK
             : media::E_INVALIDARG;
}

HRESULT CImportStream::DecideBufferSize(media::SampleAllocator& allocator, media::AllocatorProperties&) {
  // The sample size comes from the stream's media type, so that type must be settled before this
  // call.
  const media::AllocatorProperties request{1, mediaType().sampleSize};
  media::AllocatorProperties actual;
  if (const HRESULT result = allocator.SetProperties(request, actual); result < 0) return result;
  return actual.bufferSize < request.bufferSize ? E_FAIL : S_OK;
}

CImport::CImport() : media::CSource(kSourceClass), stream_(*this) { AddStream(stream_); }

CImport::~CImport() { StopStreaming(); }

CImport* CImport::CreateInstance(IUnknown* outer, HRESULT* result) {
  HRESULT ignored = S_OK;
  HRESULT& status = result ? *result : ignored;
  if (outer) {
    status = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  CQZComObject<CImport>* object = nullptr;
  status = CQZComObject<CImport>::Create(&object);
  // Nobody holds a reference yet, so the object is deleted directly.
  if (object && !object->stream_.clock()) {
    delete object;
    status = E_OUTOFMEMORY;
    return nullptr;
  }
  return object;
}

HRESULT CImport::GetClock(media::CBaseReferenceClock** clock) {
  if (!clock) return E_POINTER;
  *clock = stream_.clock();
  return S_OK;
}

}  // namespace qz::avi
