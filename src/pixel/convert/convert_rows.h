// The row loop of conversion: one rule per pair, chosen before the loop.
#pragma once

#include <cstdint>

#include "core/image/pixel_view.h"
#include "pixel/convert/pixel_cast.h"
#include "pixel/convert/vector_rows.h"

namespace qz {

// A destination is written past the caches once it and the source together reach this many bytes, about
// half of a processor's shared cache: stored through the caches it would first be read in, and would push
// the source out. Below it, stores through the caches measured faster.
inline constexpr int64_t kStreamedConvertBytes = int64_t{16} << 20;

template <class From, class To>
void ConvertRows(PixelView<const From> from, PixelView<To> to, const CastRules& rules) {
  const int width = from.width();
  const bool streamed =
      int64_t{width} * from.height() * int64_t{sizeof(From) + sizeof(To)} >= kStreamedConvertBytes;
  for (int y = 0; y < from.height(); ++y) {
    const From* in = from.address(0, y);
    To* out = to.address(0, y);
    if constexpr (requires { ConvertRow(in, out, size_t{}, bool{}); }) {
      ConvertRow(in, out, width, streamed);
    } else {
      for (int x = 0; x < width; ++x) out[x] = ConvertPixel<To>(in[x], rules);
    }
  }
}

}  // namespace qz
