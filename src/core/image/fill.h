// Filling images with one value.
#pragma once

#include <cstring>

#include "qzocore/image.h"
#include "qzocore/image_pixels.h"

namespace qz {

// Zero in every pixel type.
inline constexpr uint8_t kZeroPixel[8] = {};

// The pixel that a caller passes by address.
template <class Pixel>
Pixel LoadPixel(const void* value) {
  Pixel pixel;
  std::memcpy(&pixel, value, sizeof pixel);
  return pixel;
}

// As `FillImage` and `ClearImage`.
void Fill(Image& image, const void* value);
inline void Clear(Image& image) { Fill(image, kZeroPixel); }

// As `FillImageRect`.
void FillRect(Image& image, const QzRect& rect, const void* value);

// As `CalcMaskPart`.
QzMaskPart MaskPart(const Image& image, const Image& mask);

}  // namespace qz
