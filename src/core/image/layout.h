// Where an image's lines lie in its buffer.
#pragma once

#include <cstdint>

#include "qzocore/image.h"

namespace qz {

// Every line of a buffer that the library lays out starts at a multiple of this.
inline constexpr int kImageBufferAlignment = 64;

struct ImageShape {
  ImageType type = QZ_IMAGE_U8;
  int32_t width = 0;
  int32_t height = 0;
  int32_t border = 0;

  bool operator==(const ImageShape&) const = default;
};

inline ImageShape ShapeOf(const Image& image) {
  return {image.pixelType, image.width, image.height, image.border};
}

// The shape that an image really gets: no negative border, and 0 x 0 if either side is below 1.
ImageShape Normalized(ImageShape shape);

// The sizes below throw for an invalid type, and for more than 2,147,483,647 bytes.

// The pixels from line to line when each is padded to the alignment.
int32_t PaddedLineWidth(const ImageShape& shape);

// The bytes of all lines, border included.
uint32_t LinesSize(const ImageShape& shape, int32_t lineWidth);

// `LinesSize` with the slack that lets the lines be aligned at any address.
uint32_t BufferSize(const ImageShape& shape, int32_t lineWidth);

// Pixel (0, 0) of aligned lines in a buffer of `BufferSize` bytes.
void* AlignedOrigin(void* buffer, const ImageShape& shape, int32_t lineWidth);

// The bytes from the start of the first border line to pixel (0, 0).
int64_t OriginOffset(const ImageShape& shape, int32_t lineWidth);

// For code that lays lines into a buffer of its own, as a file reader does for a caller's image.
inline int GetImageBufferAlignment() { return kImageBufferAlignment; }

// Pixel (0, 0) of aligned lines of `lineWidth` pixels in `buffer`, with `border` pixels around them.
void* GetAlignedBufferEnd(void* buffer, int32_t lineWidth, int32_t border, int bytesPerPixel);

// Throws unless (x, y) is a pixel of the image or its border.
void RequirePixel(const Image& image, int64_t x, int64_t y);

// The address of such a pixel.
void* PixelAddress(const Image& image, int64_t x, int64_t y);

// The bytes that the image's pixels take.
uint32_t ImageSpace(const Image& image);

}  // namespace qz
