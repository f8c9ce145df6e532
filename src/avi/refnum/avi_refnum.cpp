#include "avi/refnum/avi_refnum.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/image/pixel_view.h"
#include "pixel/display/map16to8.h"
#include "qzocore/colour.h"
#include "qzocore/extra_info.h"
#include "qzocore/pixel_conversion.h"

namespace qz::avi {
namespace {

constexpr uint32_t kLargestFramesPerSecond = 99'999;
constexpr int32_t kLargestQuality = 1000;
constexpr uint32_t kUncompressed = 0x20424944;  // "DIB "
// Room below 2 GiB: 10 MiB, and ten more frames of four bytes a pixel.
constexpr int64_t kLargestFileSize = 0x7F600000;
constexpr int64_t kRoomPerPixel = 40;

bool HasAviExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  return strcasecmp(name.c_str() + dot, ".avi") == 0;
}

std::string FourccText(uint32_t fourcc) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[static_cast<size_t>(i)] = static_cast<char>(fourcc >> (8 * i) & 0xFF);
  return text;
}

void Check(int32_t status) {
  if (status != QZ_OK) throw static_cast<KPLIBError_enum>(status);
}

// Every kind of extra information.
constexpr uint32_t kAllExtraInfo = 0x7FFFFFFF;

// Puts `frame` into `image`, which takes the frame's type and size first.
void FrameToImage(const VideoFrame& frame, Image& image) {
  const bool grey = frame.channels == 1;
  Check(ResizeAndCastImage(&image, frame.width, frame.height, grey ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32));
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
      std::memcpy(to + x * 4, from + x * 3, 3);
      to[x * 4 + 3] = 0;
    }
  }
}

// Converts `image` in place into `type`.
void ConvertInPlace(Image& image, ImageType type) {
  Image* converted = nullptr;
  Check(NewImage(&converted, type, 0, 0, image.border));
  const int32_t status = Convert(&image, converted);
  const int32_t swapped = status == QZ_OK ? SwapImages(converted, &image) : status;
  DisposeImage(converted);
  Check(swapped);
}

using ImageHolder = std::unique_ptr<Image, int32_t (*)(Image*)>;

ImageHolder NewWorkImage(ImageType type) {
  Image* image = nullptr;
  Check(NewImage(&image, type, 0, 0, 0));
  return {image, DisposeImage};
}

// The significant bits of a 16-bit or 64-bit image; an image without them cannot be reduced to bytes.
int32_t SignificantBits(const Image& image) {
  uint32_t depth = 0;
  GetBitDepth(&image, &depth);
  if (depth == 0) throw QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC;
  return static_cast<int32_t>(depth);
}

int32_t Property(VideoCapture* capture, CaptureProperty id) {
  return static_cast<int32_t>(GetCaptureProperty(capture, static_cast<int32_t>(id)));
}

}  // namespace

void Shift16To8Image(const Image& source, Image& destination, int32_t shift) {
  const bool isSigned = source.pixelType == QZ_IMAGE_I16;
  if ((!isSigned && source.pixelType != QZ_IMAGE_U16) || destination.pixelType != QZ_IMAGE_U8)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  Check(ResizeImage(&destination, source.width, source.height));
  Check(CopyAttributes(&source, &destination));
  ShiftTo8({PixelsOf<const uint16_t>(source), isSigned}, PixelsOf<uint8_t>(destination),
           std::clamp(shift, 0, 8));
}

AviRefnum::~AviRefnum() {
  writer.reset();
  capture.reset();
  if (workImage) DisposeImage(workImage);
}

void AviRefnum::FinishWriting() {
  if (!writer) return;
  const bool finished = FinishVideoWriter(*writer);
  writer.reset();
  if (!finished) throw QZ_ERROR_WRITING_AVI_FRAME;
}

int32_t AviRefnum::Open(const char* name, uint32_t openMode, uint32_t rate, const char* codec,
                        int32_t filterQuality, uint32_t source, const CodecCatalogue& catalogue) {
  try {
    fileName = name ? name : "";
    mode = openMode == 0 ? AviMode::kRead : AviMode::kWrite;
    backEnd = static_cast<AviBackEnd>(source);
    if (fileName.empty()) throw QZ_ERROR_NULL_FILE_NAME;
    if (!HasAviExtension(fileName)) throw QZ_ERROR_AVI_EXTENSION_REQUIRED;
    if (mode == AviMode::kRead) {
      OpenForReading(catalogue);
    } else {
      framesPerSecond = rate;
      quality = filterQuality;
      OpenForWriting(codec, catalogue);
    }
    opened = true;
    return QZ_OK;
  } catch (KPLIBError_enum status) {
    return status;
  } catch (const std::bad_alloc&) {
    return QZ_ERROR_OUT_OF_MEMORY;
  }
}

void AviRefnum::OpenForReading(const CodecCatalogue& catalogue) {
  if (static_cast<uint32_t>(backEnd) > static_cast<uint32_t>(AviBackEnd::kCodecLibrary))
    throw QZ_ERROR_INVALID_CODEC_SOURCE;
  try {
    const media::SharedFile probe = media::SharedFile::OpenForReading(fileName.c_str());
  } catch (KPLIBError_enum status) {
    if (status == QZ_ERROR_FILE_NOT_FOUND || status == QZ_ERROR_FILE_ACCESS_DENIED) throw;
    throw QZ_ERROR_FILE_IO;
  }
  capture = CreateFileCapture(fileName.c_str(), static_cast<uint16_t>(backEnd));
  if (backEnd != AviBackEnd::kCodecLibrary) {
    // Uncompressed files, and every file that the system cannot open, are read through the codec library.
    if (capture && static_cast<uint32_t>(Property(capture.get(), CaptureProperty::kFourCC)) == kUncompressed)
      capture.reset();
    if (!capture) {
      capture = CreateFileCapture(fileName.c_str(), static_cast<uint16_t>(AviBackEnd::kCodecLibrary));
      backEnd = AviBackEnd::kCodecLibrary;
    }
  }
  if (!capture) throw QZ_ERROR_OPENING_AVI_FILE;
  width = static_cast<uint32_t>(Property(capture.get(), CaptureProperty::kFrameWidth));
  height = static_cast<uint32_t>(Property(capture.get(), CaptureProperty::kFrameHeight));
  framesPerSecond = static_cast<uint32_t>(Property(capture.get(), CaptureProperty::kFramesPerSecond));
  fourcc = static_cast<uint32_t>(Property(capture.get(), CaptureProperty::kFourCC));
  fourccText = FourccText(fourcc);
  codecName = catalogue.nameFromFourcc(fourcc, backEnd);
  frameCount = static_cast<uint32_t>(Property(capture.get(), CaptureProperty::kFrameCount));
  lastFrameIndex = 0;
  // The first frame tells the type that frames arrive in; its read is the test that the file is readable.
  Image* first = nullptr;
  Check(NewImage(&first, QZ_IMAGE_U8, 0, 0, 0));
  const std::unique_ptr<Image, int32_t (*)(Image*)> holder(first, DisposeImage);
  ReadFrame(*first, 0, &imageType);
}

void AviRefnum::OpenForWriting(const char* codec, const CodecCatalogue& catalogue) {
  if (framesPerSecond < 1 || framesPerSecond > kLargestFramesPerSecond)
    throw QZ_ERROR_INVALID_FRAMES_PER_SECOND;
  if (quality < -1 || quality > kLargestQuality) throw QZ_ERROR_INVALID_FILTER_QUALITY;
  codecName = codec ? codec : "";
  // The codec is looked up before the file is touched, so that a mistyped name leaves an existing movie.
  if (backEnd == AviBackEnd::kSystemFirst || backEnd == AviBackEnd::kSystem) {
    fourcc = codecName.empty() ? kUncompressed : catalogue.fourccFromName(codecName, backEnd);
  } else {
    fourcc = catalogue.fourccFromName(codecName, backEnd);
  }
  if (fourcc == 0) throw QZ_ERROR_UNKNOWN_CODEC;
  fourccText = FourccText(fourcc);
  try {
    reservedFile = media::SharedFile::CreateForWriting(fileName.c_str());
  } catch (KPLIBError_enum) {
    throw QZ_ERROR_FILE_ACCESS_DENIED;
  }
  const int32_t status = NewImage(&workImage, QZ_IMAGE_RGB32, 0, 0, 0);
  if (status != QZ_OK) throw static_cast<KPLIBError_enum>(status);
}

VideoFrame AviRefnum::MakeFrame(const Image& image, const CodecCatalogue& catalogue, OwnedFrame& colourFrame,
                                bool& colour) {
  const Image* source = &image;
  switch (image.pixelType) {
    case QZ_IMAGE_U8:
      if (catalogue.imageTypeFor(QZ_IMAGE_U8, image.width, image.height, fourcc, backEnd) == QZ_IMAGE_RGB32) {
        if (const int32_t status = Convert(&image, workImage); status != QZ_OK)
          throw static_cast<KPLIBError_enum>(status);
        source = workImage;
      }
      break;
    case QZ_IMAGE_I16:
    case QZ_IMAGE_U16: {
      const int32_t depth = SignificantBits(image);
      const ImageType answer =
          catalogue.imageTypeFor(QZ_IMAGE_U8, image.width, image.height, fourcc, backEnd);
      Check(ResizeAndCastImage(workImage, image.width, image.height, QZ_IMAGE_U8));
      Shift16To8Image(image, *workImage, depth - 8);
      if (answer == QZ_IMAGE_RGB32) ConvertInPlace(*workImage, QZ_IMAGE_RGB32);
      source = workImage;
      break;
    }
    case QZ_IMAGE_RGBU64: {
      catalogue.imageTypeFor(QZ_IMAGE_RGBU64, image.width, image.height, fourcc, backEnd);
      const int32_t depth = SignificantBits(image);
      Check(ResizeAndCastImage(workImage, image.width, image.height, QZ_IMAGE_RGB32));
      ImageHolder planes[3] = {NewWorkImage(QZ_IMAGE_U16), NewWorkImage(QZ_IMAGE_U16),
                               NewWorkImage(QZ_IMAGE_U16)};
      ImageHolder bytes[3] = {NewWorkImage(QZ_IMAGE_U8), NewWorkImage(QZ_IMAGE_U8),
                              NewWorkImage(QZ_IMAGE_U8)};
      Check(ExtractColorPlanes(&image, planes[0].get(), planes[1].get(), planes[2].get(), QZ_COLOR_RGB));
      for (int i = 0; i < 3; ++i) Shift16To8Image(*planes[i], *bytes[i], depth - 8);
      Check(ReplaceColorPlane(nullptr, workImage, bytes[0].get(), bytes[1].get(), bytes[2].get(),
                              QZ_COLOR_RGB));
      source = workImage;
      break;
    }
    case QZ_IMAGE_RGB32:
      catalogue.imageTypeFor(QZ_IMAGE_RGB32, image.width, image.height, fourcc, backEnd);
      break;
    case QZ_IMAGE_HSL32:
      catalogue.imageTypeFor(QZ_IMAGE_RGB32, image.width, image.height, fourcc, backEnd);
      if (const int32_t status = Convert(&image, workImage); status != QZ_OK)
        throw static_cast<KPLIBError_enum>(status);
      source = workImage;
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  auto* pixels = static_cast<uint8_t*>(source->pixels);
  if (source->pixelType == QZ_IMAGE_U8) {
    colour = false;
    return {1, kFrameDepth8, 0, source->width, source->height, pixels, source->lineWidth};
  }
  // Four bytes a pixel, blue, green, red and a spare, become three.
  colour = true;
  colourFrame.Reset(source->width, source->height, 3);
  for (int32_t y = 0; y < source->height; ++y) {
    const uint8_t* from = pixels + static_cast<ptrdiff_t>(y) * source->lineWidth * 4;
    uint8_t* to = colourFrame.pixels.data() + static_cast<ptrdiff_t>(y) * colourFrame.frame.rowPitch;
    for (int32_t x = 0; x < source->width; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
  }
  return colourFrame.frame;
}

void AviRefnum::WriteFrame(const Image& image, const CodecCatalogue& catalogue) {
  reservedFile.Close();
  if (mode != AviMode::kWrite) throw QZ_ERROR_AVI_WRITE_SESSION_REQUIRED;
  // A session whose Open failed has no work image and may have a refused name.
  if (!opened) throw QZ_ERROR_AVI_SESSION_NOT_OPEN;
  if (image.pixelType == QZ_IMAGE_SGL || image.pixelType == QZ_IMAGE_COMPLEX)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (image.width == 0 || image.height == 0) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  OwnedFrame colourFrame;
  bool colour = false;
  const VideoFrame frame = MakeFrame(image, catalogue, colourFrame, colour);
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
  if (image.pixelType != asked) ConvertInPlace(image, asked);
  Check(RemoveOculonInfo2(&image, kAllExtraInfo));
}

}  // namespace qz::avi
