#include "avi/refnum/avi_refnum.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "avi/codecs/codec_catalogue.h"
#include "core/guard.h"
#include "qzocore/colour.h"
#include "qzocore/extra_info.h"
#include "sbk/text.h"

namespace qz::avi {
namespace {

constexpr uint32_t kLargestFramesPerSecond = 99'999;
constexpr int32_t kLargestQuality = 1000;
// Room below 2 GiB: 10 MiB, and ten more frames of four bytes a pixel.
constexpr int64_t kLargestFileSize = 0x7F600000;
constexpr int64_t kRoomPerPixel = 40;
// Every kind of extra information.
constexpr uint32_t kAllExtraInfo = 0x7FFFFFFF;
// The shift that `ConvertFrameImageType` takes for "none asked".
constexpr int32_t kNoShift = -1;

bool HasAviExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  return sbk::CompareStringNoCase(name.c_str() + dot, ".avi") == 0;
}

std::string FourccText(uint32_t fourcc) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[static_cast<size_t>(i)] = static_cast<char>(fourcc >> (8 * i) & 0xFF);
  return text;
}

bool UsesSystem(AviBackEnd backEnd) {
  return backEnd == AviBackEnd::kSystemFirst || backEnd == AviBackEnd::kSystem;
}

// Opens the file for reading as others may, and closes it again: missing files and paths, files held by a
// writer and every other failure are told apart before a capture tries it.
void ProbeForReading(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw errno == ENOENT || errno == ENOTDIR ? QZ_ERROR_FILE_NOT_FOUND : QZ_ERROR_FILE_IO;
  const struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw QZ_ERROR_FILE_IO;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0)
    throw errno == EWOULDBLOCK ? QZ_ERROR_FILE_ACCESS_DENIED : QZ_ERROR_FILE_IO;
}

// Puts `frame` into `image`, which takes the frame's type and size first. The old pixels are not
// converted: every one is overwritten.
void FrameToImage(const VideoFrame& frame, Image& image) {
  const bool grey = frame.channels == 1;
  ThrowIfFailed(ResizeAndCastImage(&image, frame.width, frame.height, grey ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32));
  auto* pixels = static_cast<uint8_t*>(image.pixels);
  for (int32_t y = 0; y < frame.height; ++y) {
    const uint8_t* from = frame.data + static_cast<ptrdiff_t>(y) * frame.rowPitch;
    if (grey) {
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * image.lineWidth, from,
                  static_cast<size_t>(frame.width));
      continue;
    }
    uint8_t* to = pixels + static_cast<ptrdiff_t>(y) * image.lineWidth * 4;
    for (int32_t x = 0; x < frame.width; ++x) {
      to[x * 4] = from[x * 3];
      to[x * 4 + 1] = from[x * 3 + 1];
      to[x * 4 + 2] = from[x * 3 + 2];
      to[x * 4 + 3] = 0;
    }
  }
}

// The significant bits of a 16-bit or 64-bit image; an image without them cannot be reduced to bytes.
int32_t SignificantBits(const Image& image) {
  uint32_t depth = 0;
  GetBitDepth(&image, &depth);
  if (depth == 0) throw QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC;
  return static_cast<int32_t>(depth);
}

// A property as a 32-bit word. FOURCCs and counts fill all 32 bits, so the value is taken from the whole
// range of both signed and unsigned words; anything beyond (a damaged file's header) is 0.
uint32_t Property(VideoCapture* capture, CaptureProperty id) {
  const double value = GetCaptureProperty(capture, static_cast<int32_t>(id));
  if (!(value >= -2147483648.0 && value < 4294967296.0)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(value));
}

}  // namespace

KPLIBError_enum AviRefnumTypeTag() { return QZ_ERROR_INVALID_AVI_SESSION; }

AviRefnum& NewRegisteredAviRefnum() {
  return *Register(std::make_unique<AviRefnumObject>(), AviRefnumTypeTag);
}

AviRefnum::~AviRefnum() {
  writer.reset();
  capture.reset();
}

void AviRefnum::FinishWriting() {
  if (!writer) return;
  const bool finished = FinishVideoWriter(*writer);
  writer.reset();
  if (!finished) throw QZ_ERROR_WRITING_AVI_FRAME;
}

int32_t AviRefnum::Open(const char* name, uint32_t openMode, uint32_t rate, const char* codec,
                        int32_t filterQuality, uint32_t source) {
  return StatusOf([&] {
    fileName = name ? name : "";
    mode = openMode == 0 ? AviMode::kRead : AviMode::kWrite;
    backEnd = static_cast<AviBackEnd>(source);
    if (fileName.empty()) throw QZ_ERROR_NULL_FILE_NAME;
    if (!HasAviExtension(fileName)) throw QZ_ERROR_AVI_EXTENSION_REQUIRED;
    if (mode == AviMode::kRead) {
      OpenForReading();
    } else {
      OpenForWriting(rate, codec, filterQuality);
    }
    opened = true;
  });
}

void AviRefnum::OpenForReading() {
  if (static_cast<uint32_t>(backEnd) > static_cast<uint32_t>(AviBackEnd::kCodecLibrary))
    throw QZ_ERROR_INVALID_CODEC_SOURCE;
  ProbeForReading(fileName.c_str());
  const AviBackEnd asked = backEnd;
  capture = CreateFileCapture(fileName.c_str(), static_cast<uint16_t>(backEnd));
  if (backEnd != AviBackEnd::kCodecLibrary) {
    // Uncompressed files, and every file that the system cannot open, are read through the codec library.
    if (capture && Property(capture.get(), CaptureProperty::kFourCC) == kUncompressedFourcc) capture.reset();
    if (!capture) {
      capture = CreateFileCapture(fileName.c_str(), static_cast<uint16_t>(AviBackEnd::kCodecLibrary));
      backEnd = AviBackEnd::kCodecLibrary;
    }
  }
  if (!capture) throw QZ_ERROR_OPENING_AVI_FILE;
  width = Property(capture.get(), CaptureProperty::kFrameWidth);
  height = Property(capture.get(), CaptureProperty::kFrameHeight);
  framesPerSecond = Property(capture.get(), CaptureProperty::kFramesPerSecond);
  fourcc = Property(capture.get(), CaptureProperty::kFourCC);
  fourccText = FourccText(fourcc);
  // The name follows the back end that the caller asked for, so that an uncompressed file, which the codec
  // library reads, keeps the system's name for it.
  if (!UsesSystem(asked) || !GetVfwCodecName(fourcc, codecName)) GetOwnCodecName(fourcc, codecName);
  frameCount = Property(capture.get(), CaptureProperty::kFrameCount);
  lastFrameIndex = 0;
  // The first frame tells the type that frames arrive in; its read is the test that the file is readable.
  const ImageHolder first = NewScratchImage(QZ_IMAGE_U8);
  ReadFrame(*first, 0, &imageType);
}

void AviRefnum::OpenForWriting(uint32_t rate, const char* codec, int32_t filterQuality) {
  if (rate < 1 || rate > kLargestFramesPerSecond) throw QZ_ERROR_INVALID_FRAMES_PER_SECOND;
  if (filterQuality < -1 || filterQuality > kLargestQuality) throw QZ_ERROR_INVALID_FILTER_QUALITY;
  quality = filterQuality;
  framesPerSecond = rate;
  codecName = codec ? codec : "";
  // The codec is looked up before the file is touched, so that a mistyped name leaves an existing movie.
  if (UsesSystem(backEnd)) {
    fourcc = codecName.empty() ? kUncompressedFourcc : VfwFourccFromName(codecName);
  } else {
    fourcc = OwnFourccFromName(codecName);
  }
  if (fourcc == 0) throw QZ_ERROR_UNKNOWN_CODEC;
  fourccText = FourccText(fourcc);
  try {
    reservedFile = media::SharedFile::CreateForWriting(fileName.c_str());
  } catch (KPLIBError_enum) {
    throw QZ_ERROR_FILE_ACCESS_DENIED;
  }
  workImage = NewScratchImage(QZ_IMAGE_RGB32);
}

ImageType AviRefnum::CodecImageType(ImageType asked, const Image& image) const {
  if (UsesSystem(backEnd)) {
    return SetVfwCodecParameters(asked, static_cast<uint32_t>(image.width),
                                 static_cast<uint32_t>(image.height), fourcc);
  }
  return CheckOwnCodecImageType(asked, fourccText);
}

VideoFrame AviRefnum::MakeFrame(const Image& image, bool& colour) {
  const Image* source = &image;
  Image& work = *workImage;
  switch (image.pixelType) {
    case QZ_IMAGE_U8:
      if (CodecImageType(QZ_IMAGE_U8, image) == QZ_IMAGE_RGB32) {
        ConvertFrameImageType(work, image, QZ_IMAGE_RGB32, nullptr, 0);
        source = &work;
      }
      break;
    case QZ_IMAGE_I16:
    case QZ_IMAGE_U16: {
      const ImageType answer = CodecImageType(QZ_IMAGE_U8, image);
      const int32_t depth = SignificantBits(image);
      ConvertFrameImageType(work, image, QZ_IMAGE_U8, nullptr, depth - 8);
      if (answer == QZ_IMAGE_RGB32) ConvertFrameImageType(work, QZ_IMAGE_RGB32, nullptr, 0);
      source = &work;
      break;
    }
    case QZ_IMAGE_RGBU64: {
      CodecImageType(QZ_IMAGE_RGBU64, image);
      const int32_t depth = SignificantBits(image);
      ThrowIfFailed(ResizeAndCastImage(&work, image.width, image.height, QZ_IMAGE_RGB32));
      ImageHolder planes[3] = {NewScratchImage(QZ_IMAGE_U16), NewScratchImage(QZ_IMAGE_U16),
                               NewScratchImage(QZ_IMAGE_U16)};
      ThrowIfFailed(
          ExtractColorPlanes(&image, planes[0].get(), planes[1].get(), planes[2].get(), QZ_COLOR_RGB));
      for (ImageHolder& plane : planes) ConvertFrameImageType(*plane, QZ_IMAGE_U8, nullptr, depth - 8);
      ThrowIfFailed(
          ReplaceColorPlane(nullptr, &work, planes[0].get(), planes[1].get(), planes[2].get(), QZ_COLOR_RGB));
      source = &work;
      break;
    }
    case QZ_IMAGE_RGB32:
      CodecImageType(QZ_IMAGE_RGB32, image);
      break;
    case QZ_IMAGE_HSL32:
      CodecImageType(QZ_IMAGE_RGB32, image);
      ConvertFrameImageType(work, image, QZ_IMAGE_RGB32, nullptr, 0);
      source = &work;
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  auto* pixels = static_cast<uint8_t*>(source->pixels);
  colour = source->pixelType != QZ_IMAGE_U8;
  // Grey bytes, or blue, green, red and a spare byte, as the image holds them: the writer reads what its
  // stream needs.
  const int32_t channels = colour ? 4 : 1;
  return {channels, kFrameDepth8, 0, source->width, source->height, pixels, source->lineWidth * channels};
}

void AviRefnum::WriteFrame(const Image& image) {
  reservedFile.Close();
  if (mode != AviMode::kWrite) throw QZ_ERROR_AVI_WRITE_SESSION_REQUIRED;
  // A session whose Open failed has no work image and may have a refused name.
  if (!opened) throw QZ_ERROR_AVI_SESSION_NOT_OPEN;
  if (image.pixelType == QZ_IMAGE_SGL || image.pixelType == QZ_IMAGE_COMPLEX)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (image.width == 0 || image.height == 0) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  bool colour = false;
  const VideoFrame frame = MakeFrame(image, colour);
  if (!writer) {
    width = static_cast<uint32_t>(image.width);
    height = static_cast<uint32_t>(image.height);
    imageType = static_cast<uint32_t>(image.pixelType);
    writer = CreateVideoWriter(fileName.c_str(), static_cast<int32_t>(fourcc), framesPerSecond, image.width,
                               image.height, static_cast<uint16_t>(backEnd), colour ? 1 : 0, quality);
    if (!writer) throw QZ_ERROR_CREATING_AVI_FILE;
  }
  if (static_cast<uint32_t>(image.width) != width || static_cast<uint32_t>(image.height) != height)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  const int64_t pixels = int64_t{width} * int64_t{height};
  if (GetVideoFileSize(writer.get()) > kLargestFileSize - kRoomPerPixel * pixels)
    throw QZ_ERROR_AVI_FILE_TOO_LARGE;
  if (avi::WriteFrame(writer.get(), &frame) == 0) throw QZ_ERROR_WRITING_AVI_FRAME;
  ++frameCount;
}

void AviRefnum::ReadFrame(Image& image, uint32_t index, uint32_t* frameType) {
  if (mode != AviMode::kRead) throw QZ_ERROR_AVI_READ_SESSION_REQUIRED;
  const ImageType asked = image.pixelType;
  if (asked == QZ_IMAGE_COMPLEX) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  // Compared as unsigned numbers, as the file's count is.
  if (index > frameCount - 1) throw QZ_ERROR_INVALID_FRAME_NUMBER;
  // Frames read in order need no seek.
  if (index != lastFrameIndex + 1 &&
      !SetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kPositionFrames), index)) {
    throw QZ_ERROR_READING_AVI_FRAME;
  }
  lastFrameIndex = index;
  const VideoFrame* frame = QueryFrame(capture.get());
  if (!frame) throw QZ_ERROR_READING_AVI_FRAME;
  FrameToImage(*frame, image);
  if (frameType) *frameType = static_cast<uint32_t>(image.pixelType);
  if (image.pixelType != asked) ConvertFrameImageType(image, asked, nullptr, kNoShift);
  ThrowIfFailed(RemoveOculonInfo2(&image, kAllExtraInfo));
}

}  // namespace qz::avi
