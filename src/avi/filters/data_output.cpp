/*
 * Turns texts from a caller's thread into timed samples of a text stream. PutData writes two
 * leading bytes and the text into the single holder taken from `free_` and queues it in `filled_`;
 * FillBuffer copies it into a sample, stamps the time and puts the holder back. A null entry in
 * `filled_` ends the stream. SetMaxDataSize belongs before the connection and SetFrameRate before
 * the first sample, since the buffer size and the duration are read there.
 */
#include "avi/filters/data_output.h"

#include <cstring>

#include "media/avi_layout.h"

namespace qz::avi {
namespace {

constexpr GUID kSourceClass = {0xFC1B10D1, 0x1219, 0x11D3, {0x9C, 0xD8, 0x00, 0x20, 0xAF, 0xA4, 0x3D, 0x95}};
constexpr size_t kSampleHead = 2;
constexpr int64_t kLargestSample = int64_t{1} << 31;

}  // namespace

CDataOutputStream::CDataOutputStream(media::BaseFilter& filter) : media::CSourceStream(filter, "Output") {
  free_.Put(&holder_);
}

// A null `text` is accepted with size 0 and gives a sample of just the two leading bytes.
HRESULT CDataOutputStream::PutData(const void* text, uint32_t size, uint8_t flag) {
  if (!text && size) return E_POINTER;
  const std::scoped_lock lock(stateLock_);
  auto* holder = static_cast<TextHolder*>(free_.Take());
  if (!holder) return S_OK;
  try {
    holder->block.resize(size_t{size} + kSampleHead);
  } catch (const std::exception&) {
    // The only holder has to go back, or the next PutData would find no buffer to take.
    free_.Put(holder);
    return E_OUTOFMEMORY;
  }
  holder->block[0] = media::kTextMark;
  holder->block[1] = flag;
  if (size) std::memcpy(holder->block.data() + kSampleHead, text, size);
  holder->size = size_t{size} + kSampleHead;
  filled_.Put(holder);
  return S_OK;
}

HRESULT CDataOutputStream::SetMaxDataSize(uint32_t largestTextSize) {
  // Widened before the addition: 4,294,967,295 + 2 stays 4,294,967,297 instead of wrapping to 1,
  // and DecideBufferSize can then refuse it.
  sampleBufferSize_ = int64_t{largestTextSize} + int64_t{kSampleHead};
  return S_OK;
}

HRESULT CDataOutputStream::EndOfStream() {
  filled_.Put(nullptr);
  return S_OK;
}

HRESULT CDataOutputStream::SetFrameRate(int32_t framesPerSecond) {
  if (framesPerSecond <= 0) return media::E_INVALIDARG;
  // Truncated to whole units: 30 frames a second give 333,333.
  sampleDuration_ = static_cast<int32_t>(1.0 / framesPerSecond * media::kUnitsPerSecond);
  return S_OK;
}

HRESULT CDataOutputStream::OnThreadCreate() {
  const std::scoped_lock lock(stateLock_);
  streamTime_ = 0;
  filled_.Resume();
  return S_OK;
}

HRESULT CDataOutputStream::FillBuffer(media::MediaSample& sample) {
  const std::scoped_lock lock(fillLock_);
  auto* holder = static_cast<TextHolder*>(filled_.Take());
  if (!holder) return media::S_FALSE;
  const HRESULT sized = sample.SetActualDataLength(holder->size);
  if (sized >= 0) std::memcpy(sample.GetPointer(), holder->block.data(), holder->size);
  // The holder returns before `sized` is looked at, so that a failed sample does not take the only
  // buffer out of circulation.
  free_.Put(holder);
  if (sized < 0) return sized;
  const int64_t start = streamTime_.load();
  sample.SetTime(start, start + sampleDuration_);
  streamTime_ = start + sampleDuration_;
  sample.SetSyncPoint(true);
  ++samplesDelivered_;
  return S_OK;
}

HRESULT CDataOutputStream::GetMediaType(int32_t position, media::MediaType& type) {
  const std::scoped_lock lock(fillLock_);
  if (position < 0) return media::E_INVALIDARG;
  if (position > 0) return media::VFW_S_NO_MORE_ITEMS;
  type = media::MediaType{};
  type.majorType = media::MEDIATYPE_Text;
  type.formatType = media::FORMAT_None;
  const media::TextFormat format{media::kTextVersion, static_cast<uint32_t>(sampleBufferSize_), 0};
  type.format.resize(sizeof format);
  std::memcpy(type.format.data(), &format, sizeof format);
  return S_OK;
}

HRESULT CDataOutputStream::CheckMediaType(const media::MediaType& type) {
  return type.majorType == media::MEDIATYPE_Text ? S_OK : media::E_INVALIDARG;
}

HRESULT CDataOutputStream::DecideBufferSize(media::SampleAllocator& allocator, media::AllocatorProperties&) {
  if (sampleBufferSize_ >= kLargestSample) return E_FAIL;
  const media::AllocatorProperties request{1, sampleBufferSize_};
  media::AllocatorProperties actual;
  if (const HRESULT result = allocator.SetProperties(request, actual); result < 0) return result;
  // An allocator may grant less than asked for; a smaller buffer could not take the largest text.
  return actual.bufferSize < request.bufferSize ? E_FAIL : S_OK;
}

CDataOutput::CDataOutput() : media::CSource(kSourceClass), stream_(*this) { AddStream(stream_); }

CDataOutput* CDataOutput::CreateInstance(IUnknown* outer, HRESULT* result) {
  HRESULT ignored = S_OK;
  HRESULT& status = result ? *result : ignored;
  if (outer) {
    status = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  CQZComObject<CDataOutput>* object = nullptr;
  status = CQZComObject<CDataOutput>::Create(&object);
  return object;
}

}  // namespace qz::avi
