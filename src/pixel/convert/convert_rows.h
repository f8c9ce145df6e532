// The row loop of conversion: one rule per pair, chosen before the loop.
#pragma once

#include "core/image/pixel_view.h"
#include "pixel/convert/pixel_cast.h"
#include "pixel/convert/vector_rows.h"

namespace qz {

template <class From, class To>
void ConvertRows(PixelView<const From> from, PixelView<To> to, const CastRules& rules) {
  const int width = from.width();
  for (int y = 0; y < from.height(); ++y) {
    const From* in = from.address(0, y);
    To* out = to.address(0, y);
    if constexpr (requires { ConvertRow(in, out, size_t{}); }) {
      ConvertRow(in, out, width);
    } else {
      for (int x = 0; x < width; ++x) out[x] = ConvertPixel<To>(in[x], rules);
    }
  }
}

}  // namespace qz
