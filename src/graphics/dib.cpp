/*
 * Describes a caller's bitmap as a view whose rows run from the top, without copying pixels, and
 * converts source rectangles to the same row order.
 */
#include "graphics/dib.h"

#include <cstdlib>

#include "qzocore/status.h"
#include "sbk/checked.h"

namespace qz {

BitmapView ViewOfDib(const QzBitmapInfo& info, const void* bits) {
  const QzBitmapInfoHeader& header = info.header;
  const uint16_t depth = header.bitCount;
  if (header.compression != 0 || (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)) {
    throw QZ_ERROR_UNSUPPORTED_FUNCTION;
  }
  // INT32_MIN is refused because its absolute value does not fit in int32_t.
  if (!bits || header.width <= 0 || header.height == 0 || header.height == INT32_MIN) {
    throw QZ_ERROR_INVALID_PARAMETER;
  }
  BitmapView view;
  view.width = header.width;
  view.height = std::abs(header.height);
  view.bitCount = depth;
  const ptrdiff_t line = BitmapView::StoredLineBytes(header.width, depth);
  const auto* first = static_cast<const uint8_t*>(bits);
  // A positive height means the last stored line is the top row, so the view starts there and
  // steps backwards.
  view.topRow = header.height < 0 ? first : first + (view.height - 1) * line;
  view.lineBytes = header.height < 0 ? line : -line;
  if (depth <= 8) {
    const uint32_t entries = 1u << depth;
    const uint32_t used =
        header.coloursUsed != 0 && header.coloursUsed < entries ? header.coloursUsed : entries;
    view.palette = {reinterpret_cast<const uint32_t*>(info.colours), used};
  }
  return view;
}

QzRect DibSourceRect(const QzBitmapInfoHeader& header, int32_t x, int32_t y, int32_t width, int32_t height) {
  // With 10 rows stored bottom-up, y 2 and height 3 give top 10 - 2 - 3 = 5 and bottom 8.
  const int64_t top = header.height > 0 ? int64_t{header.height} - y - height : y;
  return {x, SaturatingCast<int32_t>(top), SaturatingCast<int32_t>(int64_t{x} + width),
          SaturatingCast<int32_t>(top + height)};
}

}  // namespace qz
