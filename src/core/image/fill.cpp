/*
 * Fills an image, a rectangle of it or the part selected by a mask with one pixel value. The
 * exported functions check their arguments and pass on an untyped pointer, which LoadPixel reads
 * once the image's pixel type is known. Whole images without a border in the way go through
 * FillRun as one stretch of memory, while rectangles go row by row. MaskPart works out where a
 * mask meets the image, both for masked fills and for CalcMaskPart.
 */
#include "core/image/fill.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/guard.h"
#include "core/image/layout.h"
#include "core/image/masked_fill_rows.h"
#include "core/image/pixel_view.h"

namespace qz {
namespace {

template <class Pixel>
using WordOf =
    std::conditional_t<sizeof(Pixel) == 1, uint8_t,
                       std::conditional_t<sizeof(Pixel) == 2, uint16_t,
                                          std::conditional_t<sizeof(Pixel) == 4, uint32_t, uint64_t>>>;

// The pixels are moved as whole words, whatever their type.
template <class Pixel>
void FillMaskedRow(std::span<Pixel> row, const uint8_t* mask, Pixel value) {
  using Word = WordOf<Pixel>;
  // The bit cast compiles only if word and pixel have the same size, so a pixel type of another
  // size than 1, 2, 4 or 8 bytes can't slip through.
  FillMaskedWords(reinterpret_cast<Word*>(row.data()), mask, std::bit_cast<Word>(value), row.size());
}

// Lines whose padding is no pixel of the image are filled as one run, padding and all: one long store
// instead of a short one for each line.
template <class Pixel>
void FillRun(PixelView<Pixel> lines, Pixel value) {
  if (lines.empty()) return;
  auto* first = reinterpret_cast<uint8_t*>(lines.address(0, 0));
  // Counted in pixels, without the padding after the last line: 3 lines of width 10 at a stride of
  // 16 give 2 * 16 + 10 = 42.
  const size_t count = static_cast<size_t>(lines.height() - 1) * lines.stride() + lines.width();
  if constexpr (sizeof(Pixel) == 1) {
    std::memset(first, std::bit_cast<uint8_t>(value), count);
  } else {
    // Whole pages of the repeated value, which the C library copies with its fastest stores.
    constexpr size_t kChunkPixels = 4096 / sizeof(Pixel);
    // The chunk holds a whole number of pixels, so each copy starts on a pixel boundary and the
    // pattern never shifts. A run of 10000 bytes of 4-byte pixels takes two chunks of 4096 and a
    // rest of 1808.
    std::array<Pixel, kChunkPixels> chunk;
    chunk.fill(value);
    const size_t bytes = count * sizeof(Pixel);
    size_t done = 0;
    for (; done + sizeof chunk <= bytes; done += sizeof chunk)
      std::memcpy(first + done, chunk.data(), sizeof chunk);
    std::memcpy(first + done, chunk.data(), bytes - done);
  }
}

void FillMasked(Image& image, const Image& mask, const void* value) {
  if (mask.pixelType != QZ_IMAGE_U8) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  const QzMaskPart part = MaskPart(image, mask);
  if (part.width < 1 || part.height < 1) return;
  const auto selected = PixelsOf<PixelU8>(mask).Window(part.maskX, part.maskY, part.width, part.height);
  VisitPixels(image, [&]<class Pixel>(PixelView<Pixel> pixels) {
    const auto covered = pixels.Window(part.x, part.y, part.width, part.height);
    const auto pixel = LoadPixel<Pixel>(value);
    for (int y = 0; y < part.height; ++y) FillMaskedRow(covered.row(y), selected.address(0, y), pixel);
  });
}

}  // namespace

void Fill(Image& image, const void* value) {
  VisitPixels(image, [&]<class Pixel>(PixelView<Pixel> pixels) {
    if (!image.pixels) return;
    // For these two types the border is filled along with the image; for the others it keeps its
    // content.
    constexpr bool kWithBorder = AnyOf<Pixel, PixelComplex64, PixelRGBU64>;
    const PixelView<Pixel> lines = pixels.WithBorder(kWithBorder ? image.border : 0);
    // One run overwrites whatever lies between the lines. That is only padding if the border is
    // filled too or has no width; otherwise it would include border pixels, so the rows are filled
    // one by one.
    if (kWithBorder || image.border == 0) {
      FillRun(lines, LoadPixel<Pixel>(value));
    } else {
      FillRows(lines, LoadPixel<Pixel>(value));
    }
  });
}

void FillRect(Image& image, const QzRect& rect, const void* value) {
  // An empty rectangle succeeds before its coordinates are checked, even if it lies outside the
  // image.
  if (rect.left == rect.right || rect.top == rect.bottom) return;
  VisitPixels(image, [&]<class Pixel>(PixelView<Pixel> pixels) {
    RequirePixel(image, rect.left, rect.top);
    if (rect.right < rect.left || rect.bottom < rect.top) throw QZ_ERROR_INVALID_COORDINATE;
    // The right and bottom edges are exclusive, so the last pixel filled is one short of each: a
    // rectangle from 0 to 100 fits an image 100 wide.
    RequirePixel(image, rect.right - 1, rect.bottom - 1);
    FillRows(pixels.Window(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
             LoadPixel<Pixel>(value));
  });
}

QzMaskPart MaskPart(const Image& image, const Image& mask) {
  // Offset plus size is taken in 64 bits, as the sum can exceed 32.
  const int64_t right = int64_t{mask.offsetX} + mask.width;
  const int64_t bottom = int64_t{mask.offsetY} + mask.height;
  if (right < 1 || mask.offsetX >= image.width || bottom < 1 || mask.offsetY >= image.height) return {};
  const int32_t x = std::max(mask.offsetX, 0);
  const int32_t y = std::max(mask.offsetY, 0);
  // For an image 100 wide and a mask 50 wide at offset -20, the right edge is 30: x becomes 0,
  // maskX 20 and width 30. The image's own offset plays no part.
  return {.x = x,
          .y = y,
          .maskX = x - mask.offsetX,
          .maskY = y - mask.offsetY,
          .width = static_cast<int32_t>(std::min<int64_t>(right, image.width) - x),
          .height = static_cast<int32_t>(std::min<int64_t>(bottom, image.height) - y)};
}

}  // namespace qz

using namespace qz;

int32_t FillImage(Image* image, const void* value) {
  return Guarded([&] { Fill(Required(image), NonNull(value)); });
}

int32_t ClearImage(Image* image) { return FillImage(image, kZeroPixel); }

int32_t FillMaskedImage(Image* image, const Image* mask, const void* value) {
  // Without a mask the whole image is filled, by the rules of Fill, which for some types take in
  // the border; a masked fill stays within the image's width and height.
  if (!mask) return FillImage(image, value);
  return Guarded([&] { FillMasked(Required(image), *mask, NonNull(value)); });
}

int32_t CalcMaskPart(const Image* image, const Image* mask, QzMaskPart* part) {
  return Guarded([&] { Required(part) = MaskPart(Required(image), Required(mask)); });
}

int32_t FillImageRect(Image* image, const QzRect* rect, const void* value) {
  return Guarded([&] { FillRect(Required(image), Required(rect), NonNull(value)); });
}
