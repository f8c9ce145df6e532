// A session of the later movie generations: one AVI file open for reading over a capture, or for writing
// over a writer, of the video layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "avi/video_layer/video_layer.h"
#include "media/shared_file.h"
#include "qzocore/image.h"
#include "qzocore/status.h"

namespace qz::avi {

enum class AviBackEnd : uint32_t { kSystemFirst = 0, kSystem = 1, kCodecLibrary = 2 };

// What a session asks of the codec catalogue.
struct CodecCatalogue {
  // The FOURCC of a codec name under `backEnd`; 0 when the name is unknown.
  uint32_t (*fourccFromName)(const std::string& name, AviBackEnd backEnd);
  // The name of a FOURCC under `backEnd` (the system's names first, unless the back end is the codec
  // library's); empty when none is known.
  std::string (*nameFromFourcc)(uint32_t fourcc, AviBackEnd backEnd);
  // The image type that the codec takes for frames of `askedType` (QZ_IMAGE_RGB32 for colour); throws
  // when it takes none.
  ImageType (*imageTypeFor)(ImageType askedType, int32_t width, int32_t height, uint32_t fourcc,
                            AviBackEnd backEnd);
};

enum class AviMode : uint32_t { kRead = 0, kWrite = 1 };

struct AviRefnum {
  AviRefnum() = default;
  AviRefnum(const AviRefnum&) = delete;
  AviRefnum& operator=(const AviRefnum&) = delete;
  // Releases the writer (which completes the file), then the capture.
  ~AviRefnum();

  // Opens the file; returns the status and leaves the record as far as it got.
  int32_t Open(const char* name, uint32_t openMode, uint32_t rate, const char* codec, int32_t filterQuality,
               uint32_t source, const CodecCatalogue& catalogue);
  // Completes a write session's file; QZ_ERROR_WRITING_AVI_FRAME when its index or headers could not be
  // written. The writer is gone afterwards in any case.
  void FinishWriting();
  // Reads frame `index` into `image`, which keeps its type; `frameType`, if given, receives the type that
  // the frame arrives in. Throws.
  void ReadFrame(Image& image, uint32_t index, uint32_t* frameType);
  // Writes `image` as the next frame; throws. The first frame fixes the size.
  void WriteFrame(const Image& image, const CodecCatalogue& catalogue);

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
  Image* workImage = nullptr;
  bool opened = false;  // Open succeeded: a write session whose Open failed takes no frames.

 private:
  void OpenForReading(const CodecCatalogue& catalogue);
  void OpenForWriting(const char* codec, const CodecCatalogue& catalogue);
  // The frame that the writer receives: one grey channel, or blue, green, red. Sets `colour`.
  VideoFrame MakeFrame(const Image& image, const CodecCatalogue& catalogue, OwnedFrame& colourFrame,
                       bool& colour);
};

// Reduces an I16 or U16 image to U8 by a right shift of 0 to 8 bits (other shifts are limited to that).
void Shift16To8Image(const Image& source, Image& destination, int32_t shift);

}  // namespace qz::avi
