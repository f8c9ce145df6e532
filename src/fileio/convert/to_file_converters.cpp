// Converters from images into the file rows whose layout is no image's.
#include <cstring>

#include "core/image/pixel_view.h"
#include "fileio/convert/converter.h"
#include "fileio/convert/file_data_format.h"
#include "pixel/colour/colour_modes.h"

namespace qz {
namespace {

// The second parameter is an unnamed tag that selects the overload by file pixel type. Red comes
// first in the file pixel and the fourth channel is dropped.
PixelRGB24 ToFilePixel(PixelRGB32 v, PixelRGB24) { return {v.red, v.green, v.blue}; }
PixelRGB24 ToFilePixel(PixelHSL32 v, PixelRGB24) { return ToFilePixel(RgbPixelOf(v), PixelRGB24{}); }
PixelRGB48 ToFilePixel(PixelRGBU64 v, PixelRGB48) { return {v.red, v.green, v.blue}; }
// The identity overload lets the RGBU64 copy run through the same converter template.
PixelRGBU64 ToFilePixel(PixelRGBU64 v, PixelRGBU64) { return v; }

template <class Pixel, class File>
class ToFileDataConverter final : public FileIOConverterBase {
 public:
  ToFileDataConverter(const Image& image, uint32_t rowBytes)
      : pixels_(PixelsOf<Pixel>(image)), buffer_(AllocateBlock<uint8_t>(rowBytes)) {
    // ConvertRow writes only the width's pixels, so the padding behind them keeps this zero unless
    // the writer changes it. With 5 RGB24 pixels in a 16-byte row, bytes 0 to 14 are written and
    // byte 15 stays 0.
    if (rowBytes) std::memset(buffer_.get(), 0, rowBytes);
  }

  uint8_t* GetRowBuffer() override { return buffer_.get(); }

  void ConvertRow(uint32_t row) override {
    const Pixel* from = pixels_.row(row).data();
    uint8_t* to = buffer_.get();
    for (int i = 0; i < pixels_.width(); ++i) {
      const File pixel = ToFilePixel(from[i], File{});
      // Copied bytewise because a file pixel's offset in the row need not suit its alignment.
      std::memcpy(to + static_cast<size_t>(i) * sizeof pixel, &pixel, sizeof pixel);
    }
  }

 private:
  PixelView<const Pixel> pixels_;
  Block<uint8_t> buffer_;
};

template <class Pixel, class File>
FileConverter Make(const Image& image, uint32_t rowBytes) {
  return FileConverter(new ToFileDataConverter<Pixel, File>(image, rowBytes));
}

}  // namespace

FileConverter CreateToFileDataConverter(const Image& image, uint32_t rowBytes, uint32_t format) {
  switch (format) {
    case FileDataU8:
    case FileDataU16:
    case FileDataI16:
    case FileDataRGB32:
    case FileDataFloat32:
    case FileDataComplex64:
    case FileDataHSL32:
      // The image's type is not compared with the format here. The caller must have chosen the
      // format that matches the image, since none means that the image's rows go out unchanged.
      return nullptr;
    case FileDataRGB24:
      if (image.pixelType == QZ_IMAGE_RGB32) return Make<PixelRGB32, PixelRGB24>(image, rowBytes);
      if (image.pixelType == QZ_IMAGE_HSL32) return Make<PixelHSL32, PixelRGB24>(image, rowBytes);
      // An image of another type leaves the switch and ends in the throw below, as do the formats
      // without a case, such as the sub-byte ones.
      break;
    case FileDataRGB48:
      if (image.pixelType == QZ_IMAGE_RGBU64) return Make<PixelRGBU64, PixelRGB48>(image, rowBytes);
      break;
    case FileDataRGBU64:
      // A copy, so that the writer may reorder or swap the row without touching the image.
      if (image.pixelType == QZ_IMAGE_RGBU64) return Make<PixelRGBU64, PixelRGBU64>(image, rowBytes);
      break;
  }
  throw QZ_ERROR_UNSUPPORTED_FILE_DATA_TYPE;
}

}  // namespace qz
