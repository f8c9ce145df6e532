/*
 * Catches one text sample from a stream and hands it to a caller that waits for it. Stop arms the
 * filter; the next sample to reach DoRenderSample is stored, disarms it and sets the event on
 * which GetData waits. The end of the stream sets the same event while the filter is armed, so
 * that the caller fails at once and does not sit out the timeout. The event exists only between
 * CompleteConnect and BreakConnect, and `dataLock_` guards the sample and the flags.
 */
#include "avi/filters/data_input.h"

#include <cstring>

#include "media/avi_layout.h"

namespace qz::avi {
namespace {

constexpr GUID kDataInputClass = {
    0xF4EA7EB1, 0x50D7, 0x42DF, {0xAD, 0x48, 0xC7, 0xB3, 0x3C, 0x3C, 0x3A, 0x2B}};
constexpr uint32_t kDataWaitMilliseconds = 5000;
constexpr size_t kSampleHead = 2;  // the mark and the flag before the text

}  // namespace

CDataInput::CDataInput() : media::CBaseRenderer(kDataInputClass) {}

CDataInput* CDataInput::CreateInstance(IUnknown* outer, HRESULT* result) {
  HRESULT ignored = S_OK;
  HRESULT& status = result ? *result : ignored;
  if (outer) {
    status = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  CQZComObject<CDataInput>* object = nullptr;
  status = CQZComObject<CDataInput>::Create(&object);
  return object;
}

HRESULT CDataInput::CheckMediaType(const media::MediaType& type) {
  return type.majorType == media::MEDIATYPE_Text ? S_OK : E_FAIL;
}

HRESULT CDataInput::CompleteConnect(media::Pin& receivePin) {
  media::MediaType type;
  if (const HRESULT result = receivePin.ConnectionMediaType(type); result < 0) return result;
  // The format block holds the version at byte 0 and the largest sample size at byte 4. A shorter
  // block counts as the old version with no known size, for which GetDataSize reports 0.
  if (type.format.size() < 8) {
    version_ = media::kOldTextVersion;
    largestSampleSize_ = 0;
  } else {
    std::memcpy(&version_, type.format.data(), sizeof version_);
    std::memcpy(&largestSampleSize_, type.format.data() + 4, sizeof largestSampleSize_);
  }
  if (version_ > media::kTextVersion) return E_FAIL;
  try {
    dataEvent_ = std::make_unique<sbk::Event>(false, false);
  } catch (const std::exception&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CDataInput::BreakConnect() {
  const std::scoped_lock lock(dataLock_);
  sample_ = {};
  haveSample_ = false;
  dataEvent_.reset();
  return S_OK;
}

HRESULT CDataInput::DoRenderSample(media::MediaSample& sample) {
  const std::scoped_lock lock(dataLock_);
  // Samples that nobody asked for are dropped with success, so the stream runs on.
  if (!armed_) return S_OK;
  // Cleared before the checks below, so a sample that fails them uses up the request as well.
  armed_ = false;
  const uint8_t* data = sample.GetPointer();
  if (!data && sample.GetSize()) return E_POINTER;
  // The data length, not the capacity: the caller gets exactly the text that was written.
  const size_t length = sample.GetActualDataLength();
  try {
    sample_.assign(data, data + length);
  } catch (const std::exception&) {
    haveSample_ = false;
    return E_OUTOFMEMORY;
  }
  haveSample_ = true;
  if (!dataEvent_) return E_FAIL;
  dataEvent_->Set();
  return S_OK;
}

void CDataInput::OnEndOfStream() {
  const std::scoped_lock lock(dataLock_);
  if (!armed_ || !dataEvent_) return;
  endedArmed_ = true;
  dataEvent_->Set();
}

HRESULT CDataInput::Stop() {
  const std::scoped_lock lock(dataLock_);
  // A text kept for an earlier request is not the one that the next request wants.
  if (dataEvent_) dataEvent_->Reset();
  armed_ = true;
  endedArmed_ = false;
  return S_OK;
}

HRESULT CDataInput::GetData(Array1D_struct* text, uint32_t* flag) {
  if (!text) return E_POINTER;
  // Waits without the lock, since DoRenderSample needs it to store the sample and set the event.
  if (!dataEvent_ || !dataEvent_->Wait(kDataWaitMilliseconds)) return E_FAIL;
  const std::scoped_lock lock(dataLock_);
  if (endedArmed_) return E_FAIL;
  if (!haveSample_) return E_POINTER;
  // A sample of 7 bytes gives 5 of text; one shorter than the head gives an empty text and flag 0.
  const bool headed = sample_.size() >= kSampleHead;
  const size_t size = headed ? sample_.size() - kSampleHead : 0;
  if (size > UINT32_MAX) return E_OUTOFMEMORY;
  void* bytes = nullptr;
  if (ResizeArray1D(text, 1, static_cast<uint32_t>(size)) != QZ_OK || GetArray1DPtr(text, &bytes) != QZ_OK)
    return E_OUTOFMEMORY;
  // An empty array may have no data at all.
  if (size && !bytes) return E_POINTER;
  if (flag) *flag = headed ? sample_[1] : 0;
  if (size) std::memcpy(bytes, sample_.data() + kSampleHead, size);
  return S_OK;
}

HRESULT CDataInput::GetDataSize(uint32_t* size) {
  // The comparison keeps the unsigned subtraction from wrapping: 100 gives 98, 1 gives 0.
  if (size) *size = largestSampleSize_ >= kSampleHead ? largestSampleSize_ - uint32_t{kSampleHead} : 0;
  return S_OK;
}

}  // namespace qz::avi
