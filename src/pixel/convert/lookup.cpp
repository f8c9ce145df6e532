// Conversion of grey images through a caller's table.
#include <algorithm>
#include <bit>

#include "core/array.h"
#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/pixel_view.h"
#include "core/image/resize.h"
#include "qzocore/pixel_conversion.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// The range of source values, and so the entries that a table needs.
template <class From>
constexpr uint32_t kTableRange = std::is_same_v<From, PixelU8> ? 256 : 65536;

template <class From>
uint32_t IndexOf(From value) {
  return static_cast<std::make_unsigned_t<From>>(value);
}

// The caller's entries, completed with identity entries up to the source's range.
template <class From, class To>
Vector<uint32_t> CompletedTable(std::span<const uint32_t> entries) {
  const uint32_t range = kTableRange<From>;
  Vector<uint32_t> table(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), range));
  table.reserve(range);
  for (uint32_t i = table.size(); i < range; ++i) {
    if constexpr (std::is_same_v<To, PixelRGB32>) {
      const uint32_t g = std::is_same_v<From, PixelU8> ? i : i >> 8;
      table.push_back(g << 16 | g << 8 | g);
    } else {
      table.push_back(std::bit_cast<uint32_t>(static_cast<float>(i)));
    }
  }
  return table;
}

// Each entry as the destination pixel that it gives, so that the row loop is one load per pixel.
template <class To>
To PixelOfEntry(uint32_t entry) {
  if constexpr (std::is_same_v<To, PixelRGB32>) {
    return {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8), static_cast<uint8_t>(entry >> 16),
            0};
  } else if constexpr (std::is_same_v<To, PixelFloat32>) {
    return std::bit_cast<float>(entry);
  } else {
    return SaturatingCast<To>(std::bit_cast<float>(entry));
  }
}

template <class From, class To>
void LookUpRows(PixelView<const From> from, PixelView<To> to, std::span<const uint32_t> entries,
                bool keepAlpha) {
  const Vector<uint32_t> table = CompletedTable<From, To>(entries);
  Vector<To> pixels(table.size());
  std::ranges::transform(table, pixels.begin(), PixelOfEntry<To>);
  const int width = from.width();
  for (int y = 0; y < from.height(); ++y) {
    const From* in = from.address(0, y);
    To* out = to.address(0, y);
    if constexpr (std::is_same_v<To, PixelRGB32>) {
      for (int x = 0; x < width; ++x) {
        const PixelRGB32 pixel = pixels[IndexOf(in[x])];
        // The alpha byte is the destination's own.
        out[x] = {pixel.blue, pixel.green, pixel.red, keepAlpha ? out[x].alpha : uint8_t{0}};
      }
    } else {
      // Four loads before four stores, which the table could otherwise be feared to alias.
      int x = 0;
      for (; x + 4 <= width; x += 4) {
        const To a = pixels[IndexOf(in[x])], b = pixels[IndexOf(in[x + 1])], c = pixels[IndexOf(in[x + 2])],
                 d = pixels[IndexOf(in[x + 3])];
        out[x] = a, out[x + 1] = b, out[x + 2] = c, out[x + 3] = d;
      }
      for (; x < width; ++x) out[x] = pixels[IndexOf(in[x])];
    }
  }
}

template <class From, class To>
constexpr bool kLooksUp =
    !std::is_same_v<From, To> && AnyOf<To, PixelU8, PixelI16, PixelU16, PixelFloat32, PixelRGB32>;

void LookUp(const Image& source, Image& destination, const Array1D_struct& table) {
  if (source.pixelType != QZ_IMAGE_U8 && source.pixelType != QZ_IMAGE_I16 &&
      source.pixelType != QZ_IMAGE_U16) {
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  const bool sizeStays = destination.width == source.width && destination.height == source.height;
  Resize(destination, source.width, source.height);
  CopyImageAttributes(source, destination);
  const std::span<const uint32_t> entries = ArrayElements<const uint32_t>(table);
  VisitPixels(destination, [&]<class To>(PixelView<To> to) {
    VisitPixels(source, [&]<class From>(PixelView<const From> from) {
      if constexpr (kLooksUp<From, To> && AnyOf<From, PixelU8, PixelI16, PixelU16>) {
        LookUpRows(from, to, entries, sizeStays);
      } else {
        throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
      }
    });
  });
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t ConvertByLookup(const Image* source, Image* destination, const Array1D_struct* table) {
  return Guarded([&] { LookUp(Required(source), Required(destination), Required(table)); });
}
