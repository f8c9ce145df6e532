/*
 * Stores an image's pixels in a remote record as a JPEG stream and decodes them again. Compression
 * settles on a grey or BGRA image, either the caller's own or a temporary conversion, encodes it
 * and hands the stream's heap block to the record. The pixel type stored beside it decides the
 * colour space on decoding, so both directions depend on it. The quality setting is shared between
 * calls and read at compression; checking and decoding work from the record and its stream.
 */
#include <cstdlib>
#include <optional>

#include "core/guard.h"
#include "core/image/owned_image.h"
#include "core/image/pixel_types.h"
#include "core/image/pixel_view.h"
#include "pixel/convert/convert.h"
#include "pixel/display/map16to8.h"
#include "qzocore/image_pixels.h"
#include "sbk/checked.h"
#include "serial/compressor_kinds.h"
#include "serial/jpeg_codec.h"

namespace qz {
namespace {

// The bit of `molestationFlags` that marks I16 pixels as unsigned.
constexpr uint32_t kUnsignedI16Flag = 2;

// Quality is held in tenths: Compress divides by 10, so 10 becomes the encoder's lowest quality of
// 1, and 905 becomes 90.
constexpr uint32_t kMinQuality = 10;

// The grey or colour image that is handed to the JPEG library: the source itself, or a temporary one.
class JpegSource {
 public:
  explicit JpegSource(const Image& source) : image_(&source) {
    switch (source.pixelType) {
      case QZ_IMAGE_U8:
      case QZ_IMAGE_RGB32:
        break;
      case QZ_IMAGE_I16:
        // A bit depth of 0 states no range, so the range is taken from the pixels themselves.
        source.attributes->bitDepth == 0 ? MapFullDynamic(source) : ConvertTo(QZ_IMAGE_U8);
        break;
      case QZ_IMAGE_HSL32:
      case QZ_IMAGE_RGBU64:
        ConvertTo(QZ_IMAGE_RGB32);
        break;
      default:
        ConvertTo(QZ_IMAGE_U8);
    }
  }

  const Image& image() const { return *image_; }

 private:
  // The source is taken before `Temporary` points `image_` at the new image.
  void ConvertTo(ImageType type) {
    const Image& source = *image_;
    ConvertImage(source, Temporary(type));
  }

  // The image's own minimum and maximum spread over 0 to 255.
  void MapFullDynamic(const Image& source) {
    Image& grey = Temporary(QZ_IMAGE_U8);
    const bool isSigned = (source.molestationFlags & kUnsignedI16Flag) == 0;
    MapTo8({PixelsOf<uint16_t>(source), isSigned}, PixelsOf<uint8_t>(grey), Mapping{});
  }

  Image& Temporary(ImageType type) {
    // The shape is read while image_ still points at the source, which gives the new image the
    // same size and border.
    temporary_.emplace(ImageShape{type, image_->width, image_->height, image_->border}, ImageOptions{});
    image_ = &*temporary_;
    return *temporary_;
  }

  // Points at the caller's image or into temporary_, so the source has to outlive this object.
  const Image* image_;
  std::optional<OwnedImage> temporary_;
};

}  // namespace

void JpegCompression::Compress(RemoteImageRecord& record, int32_t, const Image& source) const {
  const JpegSource data(source);
  const Image& image = data.image();
  const bool colour = image.pixelType == QZ_IMAGE_RGB32;
  const JpegStream stream = EncodeJpeg(
      {static_cast<const uint8_t*>(image.pixels), ptrdiff_t{image.lineWidth} * BytesPerPixel(image.pixelType),
       image.width, image.height, colour},
      static_cast<int>(quality_.load() / 10));
  // The record's size field has 32 bits. Nothing owns the block yet, so it is freed here before
  // the throw.
  if (stream.size > UINT32_MAX) {
    std::free(stream.data);
    throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  }
  record.pixelType = colour ? QZ_IMAGE_RGB32 : QZ_IMAGE_U8;
  record.pixelData = stream.data;
  record.pixelDataSize = static_cast<uint32_t>(stream.size);
}

void JpegCompression::Check(const RemoteImageRecord& record, int32_t) const {
  if (record.pixelType != QZ_IMAGE_U8 && record.pixelType != QZ_IMAGE_RGB32)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  JpegDecoder decoder({static_cast<const uint8_t*>(record.pixelData), record.pixelDataSize}, true);
  // Constructing the decoder has read just the header, so the sizes are compared without decoding
  // pixels.
  if (decoder.width() != record.width || decoder.height() != record.height)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
}

void JpegCompression::Decompress(Image& destination, const RemoteImageRecord& record, int32_t) const {
  JpegDecoder decoder({static_cast<const uint8_t*>(record.pixelData), record.pixelDataSize}, true);
  jpeg_decompress_struct& info = decoder.info();
  info.out_color_space = record.pixelType == QZ_IMAGE_RGB32 ? JCS_EXT_BGRA : JCS_GRAYSCALE;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  if (static_cast<int>(info.output_width) != destination.width ||
      static_cast<int>(info.output_height) != destination.height)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  // ReadRows writes the picture's own pixels and leaves the border alone, so that is cleared
  // separately.
  ThrowIfFailed(ClearBorder(&destination));
  decoder.ReadRows(static_cast<uint8_t*>(destination.pixels),
                   ptrdiff_t{destination.lineWidth} * BytesPerPixel(destination.pixelType));
}

void JpegCompression::Parameters(uint32_t* quality, bool set) {
  if (!quality) return;
  if (!set) {
    *quality = quality_.load();
    return;
  }
  // Compared as signed: a negative value is raised to the least.
  quality_ = static_cast<uint32_t>(
      std::clamp(static_cast<int32_t>(*quality), int32_t{kMinQuality}, int32_t{kMaxQuality}));
}

}  // namespace qz
