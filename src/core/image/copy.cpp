/*
 * Copies rectangles, pixels or whole images between images of one type, and exchanges the contents
 * of two images. Duplicate builds on CopyPixels, and both it and CopyRect end in CopyLines, which
 * tries one block copy, then streamed rows, then plain rows. SwapContents exchanges the fields
 * that describe and locate the pixels, unless an external buffer ties an image to its address;
 * then the pixels themselves are exchanged.
 */
#include "core/image/copy.h"

#include <algorithm>
#include <tuple>

#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/block_copy.h"
#include "core/image/external_buffer.h"
#include "core/image/pixel_view.h"
#include "core/image/resize.h"
#include "qzocore/image_pixels.h"

namespace qz {
namespace {

void RequireSameType(const Image& a, const Image& b) {
  if (a.pixelType != b.pixelType) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
}

// The fields that say what the pixels are, and those that say where they lie.
auto Description(Image& image) {
  // The tuple holds references to the fields, so it serves both to compare two images and to swap
  // them.
  return std::tie(image.infoWord, image.infoFactorX, image.infoFactorY, image.pixelType, image.width,
                  image.height, image.offsetX, image.offsetY, image.border);
}

auto Storage(Image& image) {
  return std::tie(image.lineWidth, image.buffer, image.pixels, image.attributes->memoryKind,
                  image.attributes->physicalFlag);
}

// Exchanges the bytes row by row, border included, and leaves both buffers where they are. The row
// count comes from the first image, so the caller must have found the two descriptions equal.
void SwapPixelsInPlace(Image& a, Image& b) {
  if (!a.pixels || !b.pixels) return;
  const auto withBorder = [](Image& image) {
    return VisitPixels(image, [&](auto pixels) { return BytesOf(pixels.WithBorder(image.border)); });
  };
  const PixelView<uint8_t> first = withBorder(a);
  const PixelView<uint8_t> second = withBorder(b);
  for (int y = 0; y < first.height(); ++y) std::ranges::swap_ranges(first.row(y), second.row(y));
}

// Lines without border lie one after the other with only padding between them, which is no pixel of either
// image: then the whole run of lines is one block.
bool CopyAsOneBlock(const Image& source, const PixelView<const uint8_t>& from, const Image& destination,
                    const PixelView<uint8_t>& to) {
  const int rowBytes = source.width * BytesPerPixel(source.pixelType);
  // Comparing the start addresses and the width in bytes ensures that the views cover whole lines
  // from the first pixel on. A narrower window must not pass, since the block copy would also
  // overwrite the pixels beside it.
  if (source.border != 0 || destination.border != 0 || source.width != destination.width ||
      from.stride() != to.stride() || from.width() != rowBytes || to.address(0, 0) != destination.pixels ||
      from.address(0, 0) != source.pixels || from.height() < 1) {
    return false;
  }
  // The last line counts without its padding: 3 lines of 100 bytes at a stride of 128 make 2 * 128
  // + 100 = 356 bytes.
  CopyBlock(to.address(0, 0), from.address(0, 0),
            static_cast<size_t>((from.height() - 1) * from.stride() + rowBytes));
  return true;
}

// Rows apart, as a border leaves them, are streamed one by one once the destination is large enough.
bool StreamApartRows(const PixelView<const uint8_t>& from, const PixelView<uint8_t>& to) {
  if (from.empty()) return false;
  const auto rowBytes = static_cast<size_t>(from.width());
  if (rowBytes * static_cast<size_t>(from.height()) < kStreamedCopyBytes) return false;
  const auto begin = [&](const auto& view) { return reinterpret_cast<uintptr_t>(view.address(0, 0)); };
  const auto end = [&](const auto& view) {
    return reinterpret_cast<uintptr_t>(view.address(0, view.height() - 1)) + rowBytes;
  };
  // Compares the whole spans from first to last byte, so two windows side by side in one image
  // count as overlapping, though their rows share no byte. They are left to CopyRows.
  if (begin(to) < end(from) && begin(from) < end(to)) return false;
  StreamRows(to.address(0, 0), to.stride(), from.address(0, 0), from.stride(), rowBytes,
             static_cast<size_t>(from.height()));
  return true;
}

void CopyLines(const Image& source, PixelView<const uint8_t> from, const Image& destination,
               PixelView<uint8_t> to) {
  if (!CopyAsOneBlock(source, from, destination, to) && !StreamApartRows(from, to)) CopyRows(from, to);
}

}  // namespace

void CopyRect(const Image& source, const QzRect& rect, Image& destination, QzPoint position) {
  RequireSameType(source, destination);
  // Clips the width to what both images can offer, in 64 bits so that the subtractions can't
  // overflow. With a source 100 wide, a rectangle from 90 to 120 and a destination 50 wide at
  // position 45, the result is min(100 - 90, 50 - 45) = 5.
  const int64_t width = std::min(int64_t{std::min(rect.right, source.width)} - rect.left,
                                 int64_t{destination.width} - position.x);
  const int64_t height = std::min(int64_t{std::min(rect.bottom, source.height)} - rect.top,
                                  int64_t{destination.height} - position.y);
  // An empty overlap is a success without effect, and it is decided before the corners are
  // checked. A position beyond the destination's right edge therefore raises no error here.
  if (width < 1 || height < 1) return;
  // With both corners inside their images, the size fits too.
  RequirePixel(source, rect.left, rect.top);
  RequirePixel(destination, position.x, position.y);
  VisitPixelType(source.pixelType, [&]<class Pixel>(Pixel) {
    CopyLines(source, BytesOf(PixelsOf<Pixel>(source).Window(rect.left, rect.top, width, height)),
              destination,
              BytesOf(PixelsOf<Pixel>(destination).Window(position.x, position.y, width, height)));
  });
}

void CopyPixels(const Image& source, Image& destination) {
  if (&source == &destination) return;
  RequireSameType(source, destination);
  Resize(destination, source.width, source.height);
  // The views are taken only after the resize, which may change the destination's lines and pixel
  // address.
  CopyLines(source, BytesOf(source), destination, BytesOf(destination));
}

void Duplicate(const Image& source, Image& destination) {
  if (&source == &destination) return;
  // Gives the destination the source's shape first, as CopyPixels refuses images of different
  // types.
  Reshape(destination, ShapeOf(source));
  CopyPixels(source, destination);
  CopyImageAttributes(source, destination);
  SuspendExtraInfoDisposal(destination);
}

void SwapContents(Image& a, Image& b) {
  if (&a == &b) return;
  if (HasExternalBuffer(a) || HasExternalBuffer(b)) {
    // Neither buffer may change hands here, so the fields stay put and must already agree;
    // otherwise the exchanged bytes would be read with the wrong type or size.
    if (Description(a) != Description(b)) throw QZ_ERROR_UNSUPPORTED_FOR_ACQUISITION_BUFFER;
    SwapPixelsInPlace(a, b);
  } else {
    auto first = std::tuple_cat(Description(a), Storage(a));
    auto second = std::tuple_cat(Description(b), Storage(b));
    // Swapping tuples of references exchanges the fields they refer to, so each image takes over
    // the other's buffer without a pixel being moved.
    first.swap(second);
  }
  std::swap(a.capacity, b.capacity);
  std::swap(a.molestationFlags, b.molestationFlags);
  SwapExtraInfo(a, b);
}

}  // namespace qz

using namespace qz;

int32_t CopyImageRect(const Image* source, const QzRect* rect, Image* destination, const QzPoint* position) {
  return Guarded(
      [&] { CopyRect(Required(source), Required(rect), Required(destination), Required(position)); });
}

int32_t CopyImagePixels(const Image* source, Image* destination) {
  return Guarded([&] { CopyPixels(Required(source), Required(destination)); });
}

int32_t DuplicateImage(const Image* source, Image* destination) {
  return Guarded([&] { Duplicate(Required(source), Required(destination)); });
}

int32_t SwapImages(Image* a, Image* b) {
  return Guarded(
      [&] { SwapContents(Required(a, QZ_ERROR_NOT_AN_IMAGE), Required(b, QZ_ERROR_NOT_AN_IMAGE)); });
}
