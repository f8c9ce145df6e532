// The multiplexer of write graphs, over our own AVI writer.
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "media/avi_writer.h"
#include "media/filters/system_filters.h"
#include "media/shared_file.h"

namespace qz::media {
namespace {

constexpr GUID kMuxClass = {0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x07}};

// The stream format of the file from the video pin's type: a palette for 8 bits and fewer, else the codec's
// data.
AviVideoStream VideoStreamOf(const MediaType& type) {
  const VideoInfoHeader& info = *VideoInfoOf(type);
  const BitmapHeader& bitmap = info.bitmap;
  AviVideoStream stream;
  stream.width = static_cast<uint32_t>(bitmap.width);
  // The sign is dropped in 64 bits because the lowest int32 value has no positive counterpart: a
  // top-down height of -480 becomes 480.
  stream.height = static_cast<uint32_t>(bitmap.height < 0 ? -int64_t{bitmap.height} : bitmap.height);
  stream.bitCount = bitmap.bitCount;
  stream.compression = bitmap.compression;
  stream.handler = bitmap.compression ? bitmap.compression : kUncompressedHandler;
  const std::span<const uint8_t> tail = VideoTailOf(type);
  size_t kept = tail.size();
  // Without compression the tail counts only as a palette of four-byte entries: 8 bits with
  // coloursUsed 0 give 256 entries, so 1024 bytes stay, and 24 bits give none. The smaller of that
  // and the tail's real size is taken, so the copy below stays inside a short tail.
  if (bitmap.compression == 0) {
    const uint64_t entries = bitmap.bitCount > 8  ? 0
                             : bitmap.coloursUsed ? bitmap.coloursUsed
                                                  : uint64_t{1} << bitmap.bitCount;
    kept = static_cast<size_t>(std::min<uint64_t>(entries * 4, tail.size()));
  }
  stream.formatTail.assign(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(kept));
  return stream;
}

class AviMux : public BaseFilter {
 public:
  explicit AviMux(const char* path)
      : BaseFilter(kMuxClass), path_(path), video_(*this, "Input 01", true), text_(*this, "Input 02", false) {
    AddPin(video_);
    AddPin(text_);
  }

  bool IsRenderer() const override { return true; }

  // Opens the file and clears what the last run left. The writer is not built yet, because its
  // frame time comes from the first sample; Write builds it.
  HRESULT StartStreaming() override {
    {
      const std::scoped_lock lock(lock_);
      try {
        file_ = SharedFile::CreateForWriting(path_.c_str());
      } catch (KPLIBError_enum status) {
        return status;
      }
      writer_.reset();
      failure_ = S_OK;
      videoEnded_ = textEnded_ = finished_ = false;
    }
    return BaseFilter::StartStreaming();
  }

  // A completed file is synced here, on the thread that stops the graph: the graph's completion is the
  // writing alone, and the storage may take as long as it needs. A failure is the graph's error.
  HRESULT StopStreaming() override {
    {
      const std::scoped_lock lock(lock_);
      // A graph stopped before its streams ended, a failed run or one without a sample has no
      // completed file to sync.
      if (finished_ && failure_ >= 0 && writer_) {
        try {
          writer_->Sync();
        } catch (KPLIBError_enum status) {
          failure_ = status;
          ReportError(failure_);
        }
      }
      // The writer was built on the descriptor of file_, so it goes before the file is closed.
      writer_.reset();
      file_.Close();
    }
    return BaseFilter::StopStreaming();
  }

 private:
  class Input : public InputPin {
   public:
    Input(AviMux& mux, std::string name, bool video)
        : InputPin(mux, std::move(name)), mux_(mux), video_(video) {}
    HRESULT CheckMediaType(const MediaType& type) override {
      if (!video_) return type.majorType == MEDIATYPE_Text ? S_OK : E_INVALIDARG;
      // VideoStreamOf dereferences the video info without a test, so a type without one must be
      // refused here.
      return type.majorType == MEDIATYPE_Video && VideoInfoOf(type) ? S_OK : E_INVALIDARG;
    }
    HRESULT Receive(MediaSample& sample) override { return mux_.Write(sample, video_); }
    HRESULT EndOfStream() override { return mux_.End(video_); }

   private:
    AviMux& mux_;
    const bool video_;
  };

  // Called by Write with the lock held. The first sample may come from either pin and gives only
  // the frame time; the picture format is read from the video pin.
  void StartWriter(const MediaSample& first) {
    AviVideoStream stream = VideoStreamOf(video_.mediaType());
    const int64_t duration = first.end() - first.start();
    // Rate over scale is the frame rate: a duration of 333,333 against 10,000,000 units a second
    // gives about 30 frames. A duration that is zero, negative or too large for 32 bits falls back
    // to a scale of 1.
    stream.scale = duration > 0 && duration <= UINT32_MAX ? static_cast<uint32_t>(duration) : 1;
    stream.rate = static_cast<uint32_t>(kUnitsPerSecond);
    const bool hasText = text_.ConnectedTo() != nullptr;
    uint32_t textSampleSize = 0;
    // Bytes 4 to 7 of the text format hold the sample size. A shorter format block leaves it 0.
    if (hasText && text_.mediaType().format.size() >= 8)
      std::memcpy(&textSampleSize, text_.mediaType().format.data() + 4, sizeof textSampleSize);
    writer_.emplace(file_.fd(), std::move(stream), hasText, textSampleSize);
  }

  HRESULT Write(const MediaSample& sample, bool video) {
    const std::scoped_lock lock(lock_);
    if (state() != FilterState::kRunning) return VFW_E_WRONG_STATE;
    // The first failure sticks until the next run, so nothing more is written to a file that
    // already missed a sample.
    if (failure_ < 0) return failure_;
    try {
      if (!writer_) StartWriter(sample);
      const std::span<const uint8_t> data(sample.data(), sample.GetActualDataLength());
      video ? writer_->WriteVideo(data) : writer_->WriteText(data);
    } catch (KPLIBError_enum status) {
      failure_ = status;
    } catch (const std::exception&) {
      failure_ = QZ_ERROR_OUT_OF_MEMORY;
    }
    return failure_;
  }

  // Both pins report their end here. The error of a failed run goes to the graph through
  // ReportError, not through the result, which is S_OK in either case.
  HRESULT End(bool video) {
    bool complete = false;
    {
      const std::scoped_lock lock(lock_);
      (video ? videoEnded_ : textEnded_) = true;
      // A pin that is not connected counts as ended, so with video alone its end completes the
      // file at once. The test of finished_ keeps a repeated end from completing it twice.
      complete = !finished_ && (videoEnded_ || !video_.ConnectedTo()) && (textEnded_ || !text_.ConnectedTo());
      if (complete) {
        finished_ = true;
        if (failure_ >= 0 && writer_) {
          try {
            writer_->Complete();
          } catch (KPLIBError_enum status) {
            failure_ = status;
          }
        }
        if (failure_ < 0) ReportError(failure_);
      }
    }
    // Sent after the lock is released, because StopStreaming takes the same lock and must not have
    // to wait for this notification.
    if (complete) NotifyEndOfStream();
    return S_OK;
  }

  const std::string path_;
  Input video_;
  Input text_;
  // Guards the file, the writer, the failure and the three flags, which both pins and the start
  // and stop of the graph use.
  std::mutex lock_;
  SharedFile file_;
  // Empty until the first sample of a run arrives, and again after the stop.
  std::optional<AviWriter> writer_;
  HRESULT failure_ = S_OK;
  bool videoEnded_ = false;
  bool textEnded_ = false;
  bool finished_ = false;
};

}  // namespace

ComPtr<BaseFilter> CreateAviMux(const char* path) { return MakeFilter<AviMux>(nullptr, path); }

}  // namespace qz::media
