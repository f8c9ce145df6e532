// The exchange of the four quadrants of a spectrum, which brings frequency 0 to the middle.
#pragma once

#include <algorithm>

#include "core/image/pixel_view.h"

namespace qz {

// Pixel (0, 0) moves to (width / 2, height / 2). An odd last row or column stays where it is.
template <class T>
void ExchangeQuadrants(PixelView<T> pixels) {
  const int halfWidth = pixels.width() / 2;
  const int halfHeight = pixels.height() / 2;
  for (int y = 0; y < halfHeight; ++y) {
    T* upper = pixels.address(0, y);
    T* lower = pixels.address(0, y + halfHeight);
    std::swap_ranges(upper, upper + halfWidth, lower + halfWidth);
    std::swap_ranges(upper + halfWidth, upper + 2 * halfWidth, lower);
  }
}

}  // namespace qz
