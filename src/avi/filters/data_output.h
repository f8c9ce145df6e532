// The source of a write graph's text stream: one text a frame, each sample the mark 0x43, a flag and the
// text. It hands texts to its stream like the video source, through one circulating buffer.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "avi/filters/movie_interfaces.h"
#include "avi/filters/sample_queue.h"
#include "media/graph/source.h"

namespace qz::avi {

class CDataOutputStream : public media::CSourceStream {
 public:
  explicit CDataOutputStream(media::BaseFilter& filter);
  ~CDataOutputStream() override { Inactive(); }

  HRESULT PutData(const void* text, uint32_t size, uint8_t flag);
  HRESULT SetMaxDataSize(uint32_t largestTextSize);
  HRESULT EndOfStream();
  HRESULT SetFrameRate(int32_t framesPerSecond);

  HRESULT GetMediaType(int32_t position, media::MediaType& type) override;
  HRESULT CheckMediaType(const media::MediaType& type) override;
  // Samples of 2 GiB or more are E_FAIL.
  HRESULT DecideBufferSize(media::SampleAllocator& allocator,
                           media::AllocatorProperties& properties) override;

 protected:
  HRESULT OnThreadCreate() override;
  HRESULT FillBuffer(media::MediaSample& sample) override;
  void OnStopRequest() override { filled_.Abort(); }

 private:
  struct TextHolder {
    std::vector<uint8_t> block;
    size_t size = 0;  // the sample's data length: text size + 2
  };

  TextHolder holder_;
  std::mutex stateLock_;
  std::mutex fillLock_;
  std::atomic<int64_t> streamTime_{0};
  int64_t samplesDelivered_ = 0;
  int64_t sampleBufferSize_ = 0;  // largest text + 2, in 64 bits so that no size wraps
  int32_t sampleDuration_ = 0;
  SampleQueue free_{2};
  SampleQueue filled_{2};
};

class CDataOutput : public media::CSource, public IDataOutput {
 public:
  CDataOutput();
  ~CDataOutput() override { StopStreaming(); }

  // A new source with no reference yet, or null with E_OUTOFMEMORY in `result`. `outer` must be null.
  static CDataOutput* CreateInstance(IUnknown* outer, HRESULT* result);

  static std::span<const InterfaceEntry<CDataOutput>> InterfaceMap() {
    static constexpr InterfaceEntry<CDataOutput> map[] = {
        Implements<CDataOutput, media::BaseFilter>(media::IID_IBaseFilter),
        Implements<CDataOutput, IDataOutput>(IID_IDataOutput)};
    return map;
  }

  HRESULT PutData(const void* text, uint32_t size, uint8_t flag) override {
    return stream_.PutData(text, size, flag);
  }
  HRESULT SetMaxDataSize(uint32_t largestTextSize) override {
    return stream_.SetMaxDataSize(largestTextSize);
  }
  HRESULT EndOfStream() override { return stream_.EndOfStream(); }
  HRESULT SetFrameRate(int32_t framesPerSecond) override { return stream_.SetFrameRate(framesPerSecond); }

  CDataOutputStream& stream() { return stream_; }

 private:
  CDataOutputStream stream_;
};

}  // namespace qz::avi
