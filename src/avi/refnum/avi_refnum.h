// A session of the later movie generations: one AVI file open for reading over a capture, or for writing
// over a writer, of the video layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "avi/refnum/frame_conversion.h"
#include "avi/video_layer/video_layer.h"
#include "core/locks/thread_safe_object.h"
#include "media/shared_file.h"
#include "qzocore/image.h"
#include "qzocore/status.h"

namespace qz::avi {

enum class AviBackEnd : uint32_t { kSystemFirst = 0, kSystem = 1, kCodecLibrary = 2 };

enum class AviMode : uint32_t { kRead = 0, kWrite = 1 };

struct AviRefnum {
  AviRefnum() = default;
  AviRefnum(const AviRefnum&) = delete;
  AviRefnum& operator=(const AviRefnum&) = delete;
  // Releases the writer (which completes the file), then the capture.
  ~AviRefnum();

  // Opens the file; returns the status and leaves the record as far as it got.
  int32_t Open(const char* name, uint32_t openMode, uint32_t rate, const char* codec, int32_t filterQuality,
               uint32_t source);
  // Completes a write session's file; QZ_ERROR_WRITING_AVI_FRAME when its index or headers could not be
  // written. The writer is gone afterwards in any case.
  void FinishWriting();
  // Reads frame `index` into `image`, which keeps its type; `frameType`, if given, receives the type that
  // the frame arrives in. Throws.
  void ReadFrame(Image& image, uint32_t index, uint32_t* frameType);
  // Writes `image` as the next frame; throws. The first frame fixes the size.
  void WriteFrame(const Image& image);

  std::string fileName;
  AviMode mode = AviMode::kRead;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t imageType = 0;
  uint32_t framesPerSecond = 0;
  std::string codecName;
  uint32_t fourcc = 0;
  std::string fourccText;
  int32_t quality = -1;
  AviBackEnd backEnd = AviBackEnd::kSystemFirst;
  uint32_t frameCount = 0;
  std::unique_ptr<VideoWriter> writer;
  std::unique_ptr<VideoCapture> capture;
  media::SharedFile reservedFile;
  uint32_t lastFrameIndex = 0;
  ImageHolder workImage{nullptr, DisposeImage};
  bool opened = false;  // Open succeeded: a write session whose Open failed takes no frames.

 private:
  void OpenForReading();
  void OpenForWriting(uint32_t rate, const char* codec, int32_t filterQuality);
  // The type that the codec takes for images of `asked`: RGB32 for colour. Throws when it takes none.
  ImageType CodecImageType(ImageType asked, const Image& image) const;
  // The frame that the writer receives, over the pixels of `image` or of the work image: one grey channel,
  // or blue, green, red and a spare byte. Sets `colour`.
  VideoFrame MakeFrame(const Image& image, bool& colour);
};

// The registry's type of sessions; a pointer that is none is QZ_ERROR_INVALID_AVI_SESSION.
KPLIBError_enum AviRefnumTypeTag();

using AviRefnumObject = ThreadSafeObject<AviRefnum, QZ_ERROR_INVALID_AVI_SESSION>;

// A new, empty session, registered unlocked under `AviRefnumTypeTag`. Throws.
AviRefnum& NewRegisteredAviRefnum();

}  // namespace qz::avi
