// The source at the head of every write graph: the caller's thread hands it one frame after the other, and
// its stream delivers them as uncompressed 8-bit or 32-bit video, timed by the frame rate.
//
// One frame buffer circulates between a free and a filled queue, so that the caller is at most one frame
// ahead of the stream. The stream's clock reports the time of the frames delivered so far.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "avi/filters/movie_interfaces.h"
#include "avi/filters/sample_queue.h"
#include "media/graph/source.h"

namespace qz::avi {

class CImportStream;

class CImportStreamClock : public media::CBaseReferenceClock {
 public:
  explicit CImportStreamClock(CImportStream& stream) : stream_(&stream) {}
  int64_t GetPrivateTime() override;
  // The stream is going; the clock stays at its last time.
  void Detach();

 private:
  std::atomic<CImportStream*> stream_;
  std::atomic<int64_t> last_{0};
};

class CImportStream : public media::CSourceStream {
 public:
  explicit CImportStream(media::BaseFilter& filter);
  ~CImportStream() override;

  HRESULT PutFrame(const uint8_t* firstPixel, uint32_t sourceStride);
  HRESULT SetFormat(uint32_t width, uint32_t height, int32_t imageType, uint32_t framesPerSecond,
                    uint8_t compressed);
  HRESULT EndOfStream();
  HRESULT SetFlag(uint8_t compressed);
  media::CBaseReferenceClock* clock() const { return clock_.get(); }
  int64_t streamTime() const { return streamTime_.load(); }
  uint32_t lineWidth() const { return lineWidth_; }

  HRESULT GetMediaType(int32_t position, media::MediaType& type) override;
  HRESULT CheckMediaType(const media::MediaType& type) override;
  HRESULT DecideBufferSize(media::SampleAllocator& allocator,
                           media::AllocatorProperties& properties) override;

 protected:
  HRESULT OnThreadCreate() override;
  HRESULT FillBuffer(media::MediaSample& sample) override;
  void OnStopRequest() override { filled_.Abort(); }

 private:
  size_t FrameBytes() const { return size_t{height_} * lineWidth_ * bytesPerPixel_; }

  uint32_t height_ = 0;
  uint32_t width_ = 0;
  uint32_t lineWidth_ = 0;
  uint32_t bytesPerPixel_ = 0;
  int32_t imageType_ = -1;
  int32_t frameDuration_ = 0;
  bool compressed_ = false;
  std::unique_ptr<std::vector<uint8_t>> frame_;
  std::mutex stateLock_;
  std::mutex fillLock_;
  std::atomic<int64_t> streamTime_{0};
  int64_t framesDelivered_ = 0;
  ComPtr<CImportStreamClock> clock_;
  SampleQueue free_{2};
  SampleQueue filled_{2};
};

class CImport : public media::CSource, public IImport {
 public:
  CImport();
  ~CImport() override;

  // A new source with no reference yet, or null with E_OUTOFMEMORY in `result`. `outer` must be null.
  static CImport* CreateInstance(IUnknown* outer, HRESULT* result);

  static std::span<const InterfaceEntry<CImport>> InterfaceMap() {
    static constexpr InterfaceEntry<CImport> map[] = {
        Implements<CImport, media::BaseFilter>(media::IID_IBaseFilter),
        Implements<CImport, IImport>(IID_IImport)};
    return map;
  }

  HRESULT PutFrame(const uint8_t* firstPixel, uint32_t sourceStride) override {
    return stream_.PutFrame(firstPixel, sourceStride);
  }
  HRESULT SetFormat(uint32_t width, uint32_t height, int32_t imageType, uint32_t framesPerSecond,
                    uint8_t compressed) override {
    return stream_.SetFormat(width, height, imageType, framesPerSecond, compressed);
  }
  HRESULT EndOfStream() override { return stream_.EndOfStream(); }
  HRESULT SetFlag(uint8_t compressed) override { return stream_.SetFlag(compressed); }
  HRESULT GetClock(media::CBaseReferenceClock** clock) override;

  CImportStream& stream() { return stream_; }

 private:
  CImportStream stream_;
};

}  // namespace qz::avi
