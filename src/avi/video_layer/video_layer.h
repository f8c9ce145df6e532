// The video layer of the later movie sessions: one capture and one writer interface, and the factories that
// pick a back end. Frames cross it as 8-bit headers with one grey channel, or blue, green, red; writers also
// take blue, green, red and a spare byte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::avi {

// Which back end opens a file. Values above 2 open nothing.
enum class VideoBackEnd : uint16_t { kSystemFirst = 0, kSystem = 1, kCodecLibrary = 2 };

inline constexpr int32_t kFrameDepth8 = 8;

// A frame: `height` rows of `rowPitch` bytes over `data`, which the frame does not own.
struct VideoFrame {
  int32_t channels = 0;
  int32_t depth = kFrameDepth8;
  int32_t origin = 0;  // 0: top row first; 1: bottom row first.
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* data = nullptr;
  int32_t rowPitch = 0;
};

enum class CaptureProperty : int32_t {
  kPositionMilliseconds = 0,
  kPositionFrames = 1,
  kRelativePosition = 2,
  kFrameWidth = 3,
  kFrameHeight = 4,
  kFramesPerSecond = 5,
  kFourCC = 6,
  kFrameCount = 7,
};

class VideoCapture {
 public:
  virtual ~VideoCapture() = default;
  virtual double GetProperty(int32_t) { return 0; }
  virtual bool SetProperty(int32_t, double) { return false; }
  virtual bool GrabFrame() { return true; }
  // The frame that the last grab decoded; owned by the capture, valid until the next grab.
  virtual const VideoFrame* RetrieveFrame(int32_t) { return nullptr; }
  virtual int32_t CaptureDomain() { return 0; }
};

class VideoWriter {
 public:
  // Completes the file.
  virtual ~VideoWriter() = default;
  virtual bool WriteFrame(const VideoFrame*) { return false; }
  // How far the file has grown.
  virtual int64_t FileSize() { return 0; }
};

// The file's capture, or null when no back end allowed by `backEnd` reads it.
std::unique_ptr<VideoCapture> CreateFileCapture(const char* fileName, uint16_t backEnd);
// A writer of a new file, or null. `quality` is -1 (the codec's default) or 0 (worst) to 1000 (best).
std::unique_ptr<VideoWriter> CreateVideoWriter(const char* fileName, int32_t fourcc, double framesPerSecond,
                                               int32_t width, int32_t height, uint16_t backEnd,
                                               int32_t colour, int32_t quality);

// Completes the writer's file now, so that a failure can be reported; false when the index or headers
// could not be written. The writer takes no more frames.
bool FinishVideoWriter(VideoWriter& writer);

// Grabs the next frame and hands it out; null when there is none or no capture.
const VideoFrame* QueryFrame(VideoCapture* capture);
double GetCaptureProperty(VideoCapture* capture, int32_t id);
bool SetCaptureProperty(VideoCapture* capture, int32_t id, double value);
int32_t WriteFrame(VideoWriter* writer, const VideoFrame* frame);
int64_t GetVideoFileSize(VideoWriter* writer);

// The back ends, for the factories.
std::unique_ptr<VideoCapture> CreateSystemCapture(const char* fileName);
std::unique_ptr<VideoCapture> CreateCodecLibraryCapture(const char* fileName);
// `quality` -1 or 0..10000 (best).
std::unique_ptr<VideoWriter> CreateSystemWriter(const char* fileName, int32_t fourcc, double framesPerSecond,
                                                int32_t width, int32_t height, int32_t colour,
                                                int32_t quality);
// `quantiser` -1 (the codec's default) or 31 (worst) to 1 (best).
std::unique_ptr<VideoWriter> CreateCodecLibraryWriter(const char* fileName, int32_t fourcc,
                                                      double framesPerSecond, int32_t width, int32_t height,
                                                      int32_t colour, int32_t quantiser);

// Loads the codec library once; false when it cannot be loaded, and then the codec-library back end opens
// nothing. The system back end never calls it.
bool InitCodecLibrary();
// Whether `InitCodecLibrary` has been called in this process.
bool CodecLibraryAsked();

// A frame whose pixels it owns.
struct OwnedFrame {
  VideoFrame frame;
  std::vector<uint8_t> pixels;
  void Reset(int32_t width, int32_t height, int32_t channels);
};

}  // namespace qz::avi
