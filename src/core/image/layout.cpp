/*
 * Computes where lines and pixels lie in an image's buffer. The padded line width comes first, and
 * the sizes and the place of pixel (0, 0) follow from it, with the border counted on both sides.
 * Byte counts are worked out in wider types and then checked against the signed 32-bit limit.
 */
#include "core/image/layout.h"

#include <algorithm>

#include "core/image/pixel_types.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// Covers the shift by `GetAlignedBufferEnd`, which puts the first border pixel at most 63 bytes
// into the buffer.
constexpr uint64_t kAlignmentSlack = 2 * kImageBufferAlignment;

int32_t WithinLimit(uint64_t bytes) { return CheckedCast<int32_t>(bytes, QZ_ERROR_CONTAINER_LIMIT_INT32); }

int64_t WithBorders(int32_t extent, int32_t border) { return extent + int64_t{2} * border; }

}  // namespace

ImageShape Normalized(ImageShape shape) {
  if (shape.width <= 0 || shape.height <= 0) shape.width = shape.height = 0;
  shape.border = std::max(shape.border, 0);
  return shape;
}

int32_t PaddedLineWidth(const ImageShape& shape) {
  const int pixelSize = BytesPerPixel(shape.type);
  const int64_t bytes = WithBorders(shape.width, shape.border) * pixelSize;
  // 100 one-byte pixels with a border of 2 take 104 bytes, which are padded to 128.
  return WithinLimit(RoundUpToMultiple(bytes, kImageBufferAlignment)) / pixelSize;
}

uint32_t LinesSize(const ImageShape& shape, int32_t lineWidth) {
  // A product too large for the type saturates instead of wrapping to a small number, so the limit
  // check still catches it.
  return WithinLimit(
      SaturatingMul(WithBorders(shape.height, shape.border), lineWidth, BytesPerPixel(shape.type)));
}

uint32_t BufferSize(const ImageShape& shape, int32_t lineWidth) {
  return WithinLimit(LinesSize(shape, lineWidth) + kAlignmentSlack);
}

int64_t OriginOffset(const ImageShape& shape, int32_t lineWidth) {
  return shape.border * (int64_t{lineWidth} + 1) * BytesPerPixel(shape.type);
}

void* AlignedOrigin(void* buffer, const ImageShape& shape, int32_t lineWidth) {
  return GetAlignedBufferEnd(buffer, lineWidth, shape.border, BytesPerPixel(shape.type));
}

// The first border line starts on a boundary, or on the first one that leaves room for the border's pixels
// before it; pixel (0, 0) lies `border` lines after that boundary.
void* GetAlignedBufferEnd(void* buffer, int32_t lineWidth, int32_t border, int bytesPerPixel) {
  const auto address = reinterpret_cast<uintptr_t>(buffer);
  const int64_t gap = (kImageBufferAlignment - address % kImageBufferAlignment) % kImageBufferAlignment;
  const int64_t borderBytes = int64_t{border} * bytesPerPixel;
  // For an address 16 bytes past a boundary the gap is 48. A border of 60 bytes lacks 12, rounded
  // up to 64, so `start` is 112 and the border's first pixel lies at byte 52.
  const int64_t start =
      gap + (borderBytes > gap ? RoundUpToMultiple(borderBytes - gap, int64_t{kImageBufferAlignment}) : 0);
  return static_cast<uint8_t*>(buffer) + start + borderBytes * lineWidth;
}

void RequirePixel(const Image& image, int64_t x, int64_t y) {
  if (!image.pixels) throw QZ_ERROR_IMAGE_TOO_SMALL;
  const int64_t border = image.border;
  // With a border of 2, x may run from -2 to width + 1.
  if (x < -border || x >= image.width + border || y < -border || y >= image.height + border) {
    throw QZ_ERROR_INVALID_COORDINATE;
  }
}

void* PixelAddress(const Image& image, int64_t x, int64_t y) {
  RequirePixel(image, x, y);
  return static_cast<uint8_t*>(image.pixels) + (y * image.lineWidth + x) * BytesPerPixel(image.pixelType);
}

uint32_t ImageSpace(const Image& image) {
  return (image.externalBufferCount > 0 ? LinesSize : BufferSize)(ShapeOf(image), image.lineWidth);
}

}  // namespace qz
