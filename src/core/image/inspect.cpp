/*
 * Finds the address of a pixel, tests whether an 8-bit image holds nothing above 1, and finds the
 * range of 16-bit samples. The exports check their pointers, and the scans go through pixel views
 * row by row. Signed and unsigned samples share one range scan.
 */
#include "core/image/inspect.h"

#include <algorithm>

#include "core/guard.h"
#include "core/image/layout.h"
#include "qzocore/image_pixels.h"

namespace qz {
namespace {

// The baseline instruction set has minimum and maximum only for signed words, so unsigned ones are shifted.
template <class Sample>
ValueRange MinMax(PixelView<const Sample> pixels) {
  constexpr int kBias = std::is_signed_v<Sample> ? 0 : 0x8000;
  // These start values survive when there are no pixels: for unsigned samples they come out as
  // 65535 and 0 once the bias is added.
  int16_t minimum = INT16_MAX;
  int16_t maximum = INT16_MIN;
  for (int y = 0; !pixels.empty() && y < pixels.height(); ++y) {
    for (const Sample sample : pixels.row(y)) {
      // The shift keeps the order of unsigned samples: 0 becomes -32768 and 65535 becomes 32767.
      const auto value = static_cast<int16_t>(sample - kBias);
      minimum = std::min(minimum, value);
      maximum = std::max(maximum, value);
    }
  }
  return {minimum + kBias, maximum + kBias};
}

bool IsBinary(const Image& image) {
  if (image.pixelType != QZ_IMAGE_U8) return false;
  if (!image.pixels) throw QZ_ERROR_IMAGE_TOO_SMALL;
  const auto pixels = PixelsOf<PixelU8>(image);
  for (int y = 0; y < pixels.height(); ++y) {
    // A row's pixels are ORed together and tested once: 1 and 2 give 3, so the image is not
    // binary.
    uint8_t bits = 0;
    for (const uint8_t pixel : pixels.row(y)) bits |= pixel;
    if (bits > 1) return false;
  }
  return true;
}

}  // namespace

ValueRange MinMax16BitPixels(PixelView<const int16_t> pixels) { return MinMax(pixels); }
ValueRange MinMax16BitPixels(PixelView<const uint16_t> pixels) { return MinMax(pixels); }

}  // namespace qz

using namespace qz;

int32_t GetImagePixel(Image* image, int32_t x, int32_t y, void** address) {
  return Guarded([&] { Required(address) = PixelAddress(Required(image), x, y); });
}

int32_t GetConstImagePixel(const Image* image, int32_t x, int32_t y, const void** address) {
  return Guarded([&] { Required(address) = PixelAddress(Required(image), x, y); });
}

int32_t IsImageBinary(const Image* image, uint32_t* binary) {
  return Guarded([&] {
    // Checks the address before the scan, and leaves 0 there if the scan throws.
    Required(binary) = 0;
    *binary = IsBinary(Required(image));
  });
}

int32_t GetMinMax16BitPixels(const void* pixels, int32_t rows, int32_t columns, int32_t stride,
                             int32_t isSigned, int32_t* minimum, int32_t* maximum) {
  return Guarded([&] {
    // A null address is accepted if either side is empty.
    if (rows > 0 && columns > 0 && !pixels) throw QZ_ERROR_NULL_POINTER;
    const ValueRange range =
        isSigned ? MinMax(PixelView(static_cast<const int16_t*>(pixels), columns, rows, stride))
                 : MinMax(PixelView(static_cast<const uint16_t*>(pixels), columns, rows, stride));
    Required(minimum) = range.minimum;
    Required(maximum) = range.maximum;
  });
}
