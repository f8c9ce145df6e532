// Questions about pixel values.
#pragma once

#include <cstdint>

#include "core/image/pixel_view.h"

namespace qz {

struct ValueRange {
  int32_t minimum;
  int32_t maximum;
};

// Without pixels, the minimum is the type's largest value and the maximum its smallest.
ValueRange MinMax16BitPixels(PixelView<const int16_t> pixels);
ValueRange MinMax16BitPixels(PixelView<const uint16_t> pixels);

}  // namespace qz
