// Both capture back ends read through our own movie reader. The system back end takes only what the
// system's own services decode (uncompressed frames and the installed compressors) and refuses 24 bits for
// grey video, so that grey arrives as one channel.
#include <atomic>
#include <cmath>
#include <mutex>

#include "avi/video_layer/video_layer.h"
#include "media/avi_layout.h"
#include "media/movie_module.h"
#include "media/movie_reader.h"
#include "media/shared_file.h"

namespace qz::avi {
namespace {

using media::FourCC;
using media::MovieReader;

constexpr int32_t kSystemCaptureDomain = 200;

// Plays one movie as a sequence of grabs: `position_` names the frame that the next grab decodes,
// and a good grab leaves its picture in `frame_` for `RetrieveFrame`. Setting a property only
// moves the position and decodes nothing.
class MovieCapture final : public VideoCapture {
 public:
  // `reader` is null for a movie without frames, which opens but gives none.
  MovieCapture(std::unique_ptr<MovieReader> reader, const media::AviHeaders& headers)
      : reader_(std::move(reader)), headers_(headers) {
    // Without a reader the end is 0 whatever the headers count. `GrabFrame` then returns before it
    // uses `reader_`, which is what makes the null pointer allowed.
    end_ = reader_ ? headers.frameCount : 0;
    // The rate is a fraction: 30000 over 1001 gives about 29.97. A scale of 0 gives a rate of 0,
    // which the time properties must allow for.
    framesPerSecond_ = headers.scale ? static_cast<double>(headers.rate) / headers.scale : 0.0;
    if (reader_) decoded_.resize(static_cast<size_t>(headers.width) * headers.height * 4);
  }

  // The stream's codec. Uncompressed rows are "DIB " whatever the header's handler says, and a handler
  // left 0 by the writer is the bitmap's compression.
  uint32_t fourcc() const {
    const media::AviHeaders& headers = headers_;
    if (headers.compression == 0) return media::kUncompressedHandler;
    return headers.handler ? headers.handler : headers.compression;
  }

  // These are the same codecs that `CreateSystemWriter` accepts, so a change to one list concerns
  // the other.
  bool systemReadable() const {
    const uint32_t handler = headers_.handler;
    const uint32_t compression = headers_.compression;
    return compression == 0 || handler == media::kUncompressedHandler || compression == FourCC("FMP4") ||
           compression == FourCC("MPNG");
  }

  double GetProperty(int32_t id) override {
    switch (static_cast<CaptureProperty>(id)) {
      case CaptureProperty::kPositionMilliseconds:
        return framesPerSecond_ > 0 ? std::round(position_ * 1000.0 / framesPerSecond_) : 0.0;
      case CaptureProperty::kPositionFrames:
        return position_;
      case CaptureProperty::kRelativePosition:
        // The tiny addend keeps an empty movie from dividing 0 by 0; it reports 0.
        return position_ / (end_ + 1e-10);
      case CaptureProperty::kFrameWidth:
        return headers_.width;
      case CaptureProperty::kFrameHeight:
        return headers_.height;
      case CaptureProperty::kFramesPerSecond:
        return framesPerSecond_;
      case CaptureProperty::kFourCC:
        return fourcc();
      case CaptureProperty::kFrameCount:
        return end_;
    }
    return 0;
  }

  bool SetProperty(int32_t id, double value) override {
    double position = 0;
    switch (static_cast<CaptureProperty>(id)) {
      case CaptureProperty::kPositionMilliseconds:
        // The reverse of the time reported above: at 25 frames a second, 400 ms is frame 10, and
        // frame 10 is 400 ms.
        position = std::round(value * framesPerSecond_ * 0.001);
        break;
      case CaptureProperty::kPositionFrames:
        position = std::round(value);
        break;
      case CaptureProperty::kRelativePosition:
        // Halves round away from zero: 0.5 of 101 frames is 50.5, so frame 51.
        position = std::round(value * end_);
        break;
      default:
        return false;
    }
    // Limited before the cast, since a negative or too large double has no valid `uint32_t` value.
    // With 100 frames, -3 becomes 0 and 120 becomes 100. The call still succeeds; a position at
    // the end shows only when the next grab fails.
    position_ = position < 0 ? 0 : position > end_ ? end_ : static_cast<uint32_t>(position);
    return true;
  }

  // Every grab moves on, whether or not the frame could be decoded.
  bool GrabFrame() override {
    // The index is kept before the position moves on. At the end the position stays put, so
    // further grabs go on failing.
    const uint32_t frame = position_;
    if (position_ < end_) ++position_;
    if (frame >= end_) return false;
    const media::AviHeaders& headers = headers_;
    try {
      reader_->ReadFrame(frame, decoded_.data(), size_t{headers.width} * 4);
    } catch (KPLIBError_enum) {
      // `frame_` and `grabbed_` are untouched here, so `RetrieveFrame` still gives the last good
      // picture; only this result tells that no new one came.
      return false;
    }
    const int32_t channels = reader_->grey() ? 1 : 3;
    frame_.Reset(static_cast<int32_t>(headers.width), static_cast<int32_t>(headers.height), channels);
    if (channels == 1) {
      // Grey pictures come one byte a pixel, in rows of four bytes a pixel.
      for (uint32_t y = 0; y < headers.height; ++y) {
        const uint8_t* from = decoded_.data() + size_t{y} * headers.width * 4;
        uint8_t* to = frame_.pixels.data() + size_t{y} * static_cast<size_t>(frame_.frame.rowPitch);
        std::copy(from, from + headers.width, to);
      }
    } else {
      for (uint32_t y = 0; y < headers.height; ++y) {
        const uint8_t* from = decoded_.data() + size_t{y} * headers.width * 4;
        uint8_t* to = frame_.pixels.data() + size_t{y} * static_cast<size_t>(frame_.frame.rowPitch);
        // The fourth byte of each decoded pixel is dropped. At width 5 a row shrinks from 20 bytes
        // to 15, plus one byte of padding.
        for (uint32_t x = 0; x < headers.width; ++x) {
          to[x * 3] = from[x * 4];
          to[x * 3 + 1] = from[x * 4 + 1];
          to[x * 3 + 2] = from[x * 4 + 2];
        }
      }
    }
    grabbed_ = true;
    return true;
  }

  // The pointer leads into this object: the next successful grab overwrites the picture, and it
  // dies with the capture.
  const VideoFrame* RetrieveFrame(int32_t) override { return grabbed_ ? &frame_.frame : nullptr; }
  int32_t CaptureDomain() override { return domain_; }
  void SetDomain(int32_t domain) { domain_ = domain; }

 private:
  std::unique_ptr<MovieReader> reader_;
  media::AviHeaders headers_;
  // Stays within 0 to `end_`, where `end_` itself means that no frame is left.
  uint32_t position_ = 0;
  uint32_t end_ = 0;
  double framesPerSecond_ = 0;
  std::vector<uint8_t> decoded_;
  OwnedFrame frame_;
  bool grabbed_ = false;
  int32_t domain_ = 0;
};

constinit std::once_flag codecLibraryOnce;
// Asked is set before the load is tried and loaded only after it succeeds, so the two differ when
// the library is missing.
constinit std::atomic<bool> codecLibraryAsked{false};
constinit std::atomic<bool> codecLibraryLoaded{false};

// A movie whose headers are sound and count no frames has no picture to open its decoder with.
std::unique_ptr<MovieCapture> OpenEmptyMovie(const char* fileName) {
  const media::SharedFile file = media::SharedFile::OpenForReading(fileName);
  media::AviHeaders headers;
  // A file that does count frames was refused for real damage, so it stays refused.
  if (media::ReadAviHeaders(file.fd(), headers) != media::MovieResult::kOk || headers.frameCount != 0)
    return nullptr;
  return std::make_unique<MovieCapture>(nullptr, headers);
}

std::unique_ptr<MovieCapture> OpenCapture(const char* fileName) {
  // The outer block also covers the handler of the inner one, so a status thrown while
  // `OpenEmptyMovie` opens the file becomes null too.
  try {
    try {
      auto reader = std::make_unique<MovieReader>(fileName);
      const media::AviHeaders headers = reader->headers();
      return std::make_unique<MovieCapture>(std::move(reader), headers);
    } catch (const media::MovieOpenError& error) {
      if (error.failure == media::MovieOpenFailure::kDamaged) return OpenEmptyMovie(fileName);
      return nullptr;
    }
  } catch (KPLIBError_enum) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void OwnedFrame::Reset(int32_t width, int32_t height, int32_t channels) {
  // Rows are rounded up to a multiple of 4 bytes: 5 pixels of 3 channels take 15 bytes, and (15 +
  // 3) & ~3 is 16.
  const int32_t pitch = (width * channels + 3) & ~3;
  pixels.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
  // Built after `assign`, which may move the buffer and leave an earlier pointer dangling.
  frame = {channels, kFrameDepth8, 0, width, height, pixels.data(), pitch};
}

bool InitCodecLibrary() {
  // The handler swallows the failure, so the once flag counts as done and a failed load is not
  // tried again in this process.
  std::call_once(codecLibraryOnce, [] {
    codecLibraryAsked.store(true);
    try {
      media::MovieModule(QZ_ERROR_DLL_NOT_FOUND);
      codecLibraryLoaded.store(true);
    } catch (KPLIBError_enum) {
    }
  });
  return codecLibraryLoaded.load();
}

bool CodecLibraryAsked() { return codecLibraryAsked.load(); }

std::unique_ptr<VideoCapture> CreateSystemCapture(const char* fileName) {
  std::unique_ptr<MovieCapture> capture = OpenCapture(fileName);
  // A movie that opens but uses another codec is refused like one that does not open.
  if (!capture || !capture->systemReadable()) return nullptr;
  capture->SetDomain(kSystemCaptureDomain);
  return capture;
}

std::unique_ptr<VideoCapture> CreateCodecLibraryCapture(const char* fileName) {
  // The library comes first: if it cannot be loaded, the file is not opened at all.
  if (!InitCodecLibrary()) return nullptr;
  return OpenCapture(fileName);
}

}  // namespace qz::avi
