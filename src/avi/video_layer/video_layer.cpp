/*
 * Picks a back end for reading or writing a video and forwards later calls to the object it
 * produced. The factories try the system back end first where `backEnd` allows it, then the codec
 * library. The other functions answer null, false or zero when there is no object.
 */
#include "avi/video_layer/video_layer.h"

#include <cmath>

namespace qz::avi {
namespace {

bool AllowsSystem(uint16_t backEnd) {
  return backEnd == static_cast<uint16_t>(VideoBackEnd::kSystemFirst) ||
         backEnd == static_cast<uint16_t>(VideoBackEnd::kSystem);
}

bool AllowsCodecLibrary(uint16_t backEnd) {
  return backEnd == static_cast<uint16_t>(VideoBackEnd::kSystemFirst) ||
         backEnd == static_cast<uint16_t>(VideoBackEnd::kCodecLibrary);
}

}  // namespace

std::unique_ptr<VideoCapture> CreateFileCapture(const char* fileName, uint16_t backEnd) {
  if (!fileName) return nullptr;
  if (AllowsSystem(backEnd)) {
    // Null is not final here: `kSystemFirst` goes on to the codec library, while `kSystem` ends in
    // null.
    if (std::unique_ptr<VideoCapture> capture = CreateSystemCapture(fileName)) return capture;
  }
  if (AllowsCodecLibrary(backEnd)) return CreateCodecLibraryCapture(fileName);
  return nullptr;
}

std::unique_ptr<VideoWriter> CreateVideoWriter(const char* fileName, int32_t fourcc, double framesPerSecond,
                                               int32_t width, int32_t height, uint16_t backEnd,
                                               int32_t colour, int32_t quality) {
  if (AllowsSystem(backEnd)) {
    // Scaling -1 would make it -10 and lose its meaning as the codec's default.
    const int32_t systemQuality = quality >= 0 ? quality * 10 : quality;
    if (std::unique_ptr<VideoWriter> writer =
            CreateSystemWriter(fileName, fourcc, framesPerSecond, width, height, colour, systemQuality)) {
      return writer;
    }
  }
  if (AllowsCodecLibrary(backEnd)) {
    // Better quality means a smaller quantiser, in whole steps: 0 gives 31, 500 gives 31 - 15 =
    // 16, and 1000 gives 1.
    const int32_t quantiser = quality >= 0 ? 31 - quality * 30 / 1000 : quality;
    return CreateCodecLibraryWriter(fileName, fourcc, framesPerSecond, width, height, colour, quantiser);
  }
  return nullptr;
}

const VideoFrame* QueryFrame(VideoCapture* capture) {
  // A failed grab ends here, so that an earlier frame is not handed out again.
  if (!capture || !capture->GrabFrame()) return nullptr;
  return capture->RetrieveFrame(0);
}

double GetCaptureProperty(VideoCapture* capture, int32_t id) {
  return capture ? capture->GetProperty(id) : 0;
}

bool SetCaptureProperty(VideoCapture* capture, int32_t id, double value) {
  return capture && capture->SetProperty(id, value);
}

int32_t WriteFrame(VideoWriter* writer, const VideoFrame* frame) {
  return writer && writer->WriteFrame(frame) ? 1 : 0;
}

int64_t GetVideoFileSize(VideoWriter* writer) { return writer ? writer->FileSize() : 0; }

}  // namespace qz::avi
