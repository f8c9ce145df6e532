// Copying a sub-sampled rectangle of an image.
#include <algorithm>
#include <optional>

#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/copy.h"
#include "core/image/owned_image.h"
#include "core/image/pixel_view.h"
#include "core/image/resize.h"
#include "qzocore/pixel_conversion.h"

namespace qz {
namespace {

// The sub-sampled count of `size` items, a negative size giving none.
int32_t Sampled(int64_t size, int32_t step) {
  // Rounds up, as the first item is always taken: 10 items in steps of 3 give 4, at 0, 3, 6 and 9.
  // The step must be at least 1, and 64 bits keep the sum from overflowing.
  return static_cast<int32_t>((std::max<int64_t>(size, 0) + step - 1) / step);
}

// The target's size alone bounds the loops; Sampled chose it so that the last position, (count -
// 1) x step, is still inside the clipped rectangle.
template <class Pixel>
void CopySampled(PixelView<const Pixel> from, PixelView<Pixel> to, int xStep, int yStep) {
  for (int y = 0; y < to.height(); ++y) {
    const Pixel* in = from.address(0, int64_t{y} * yStep);
    Pixel* out = to.address(0, y);
    for (int x = 0; x < to.width(); ++x) out[x] = in[int64_t{x} * xStep];
  }
}

void Extract(const Image& source, Image& destination, const QzRect& rect, int32_t xStep, int32_t yStep) {
  xStep = std::max(xStep, 1);
  yStep = std::max(yStep, 1);
  const int32_t left = std::clamp(rect.left, 0, source.width);
  const int32_t top = std::clamp(rect.top, 0, source.height);
  // In an image 100 wide, columns 90 to 130 in steps of 4 leave 10 pixels and give 3 samples, at
  // 90, 94 and 98. A right edge before `left` gives a negative size, hence 0.
  const int32_t width = Sampled(int64_t{std::min(rect.right, source.width)} - left, xStep);
  const int32_t height = Sampled(int64_t{std::min(rect.bottom, source.height)} - top, yStep);

  std::optional<OwnedImage> scratch;
  Image* target = &destination;
  // Extracting in place would resize the image while it is still to be read, so the result is
  // built aside and swapped in at the end.
  if (&destination == &source) {
    target = &scratch.emplace(ImageShape{source.pixelType, width, height, source.border}, ImageOptions{});
  } else {
    // Tested before the resize, so a destination of another type keeps its size and pixels.
    if (destination.pixelType != source.pixelType) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
    Resize(destination, width, height);
  }
  CopyImageAttributes(source, *target);
  if (height != 0 && source.pixelType == QZ_IMAGE_COMPLEX) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (target->width > 0 && target->height > 0) {
    VisitPixelType(source.pixelType, [&]<class Pixel>(Pixel) {
      // The window serves only to move the origin to (left, top); its own size of 0 x 0 is not
      // consulted by CopySampled.
      CopySampled(PixelsOf<Pixel>(source).Window(left, top, 0, 0), PixelsOf<Pixel>(*target), xStep, yStep);
    });
  }
  if (scratch) SwapContents(destination, *scratch);
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t ExtractImpl(const Image* source, Image* destination, const QzRect* rect, int32_t xStep,
                    int32_t yStep) {
  return Guarded([&] { Extract(Required(source), Required(destination), Required(rect), xStep, yStep); });
}
