// The row loop of conversion: one rule per pair, chosen before the loop.
#pragma once

#include "core/image/pixel_view.h"
#include "pixel/colour/colour_rows.h"
#include "pixel/convert/pixel_cast.h"

namespace qz {

template <class From, class To>
void ConvertRows(PixelView<const From> from, PixelView<To> to, const CastRules& rules) {
  for (int y = 0; y < from.height(); ++y) {
    const From* in = from.address(0, y);
    To* out = to.address(0, y);
    if constexpr (std::is_same_v<From, PixelRGB32> && std::is_same_v<To, PixelHSL32>) {
      RgbRowToHsl(in, out, from.width());
    } else {
      for (int x = 0; x < from.width(); ++x) out[x] = ConvertPixel<To>(in[x], rules);
    }
  }
}

}  // namespace qz
