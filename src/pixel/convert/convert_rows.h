// The row loop of conversion: one rule per pair, chosen before the loop.
#pragma once

#include "core/image/pixel_view.h"
#include "pixel/convert/pixel_cast.h"

namespace qz {

template <class From, class To>
void ConvertRows(PixelView<const From> from, PixelView<To> to, const CastRules& rules) {
  for (int y = 0; y < from.height(); ++y) {
    const From* in = from.address(0, y);
    To* out = to.address(0, y);
    for (int x = 0; x < from.width(); ++x) out[x] = ConvertPixel<To>(in[x], rules);
  }
}

}  // namespace qz
