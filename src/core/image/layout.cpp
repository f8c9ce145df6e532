#include "core/image/layout.h"

#include <algorithm>

#include "core/image/pixel_types.h"
#include "sbk/checked.h"

namespace qz {
namespace {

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
  return WithinLimit(RoundUpToMultiple(bytes, kImageBufferAlignment)) / pixelSize;
}

uint32_t LinesSize(const ImageShape& shape, int32_t lineWidth) {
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
  const auto start = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t origin = RoundUpToMultiple(start + OriginOffset(shape, lineWidth), kImageBufferAlignment);
  return static_cast<uint8_t*>(buffer) + (origin - start);
}

void RequirePixel(const Image& image, int64_t x, int64_t y) {
  if (!image.pixels) throw QZ_ERROR_IMAGE_TOO_SMALL;
  const int64_t border = image.border;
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
