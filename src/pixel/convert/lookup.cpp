// Conversion of grey images through a caller's table.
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

// A negative I16 value indexes by its bit pattern: 0 to 32767 read the first half of the table,
// -32768 reads entry 32768 and -1 reads entry 65535. The index therefore stays below `kTableRange`
// for the source type.
template <class From>
uint32_t IndexOf(From value) {
  return static_cast<std::make_unsigned_t<From>>(value);
}

// The caller's entries, completed with identity entries up to the source's range.
template <class From, class To>
Vector<uint32_t> CompletedTable(std::span<const uint32_t> entries) {
  const uint32_t range = kTableRange<From>;
  // Entries past the range are ignored. An empty table is accepted and becomes the full identity.
  Vector<uint32_t> table(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), range));
  table.reserve(range);
  for (uint32_t i = table.size(); i < range; ++i) {
    if constexpr (std::is_same_v<To, PixelRGB32>) {
      // A 16-bit index appears as the grey of its high byte: 0x1234 gives g = 0x12 and the entry
      // 0x121212.
      const uint32_t g = std::is_same_v<From, PixelU8> ? i : i >> 8;
      table.push_back(g << 16 | g << 8 | g);
    } else {
      // Entries for grey destinations hold the bits of a float, because `LookUpRows` casts them
      // back before storing.
      table.push_back(std::bit_cast<uint32_t>(static_cast<float>(i)));
    }
  }
  return table;
}

template <class From, class To>
void LookUpRows(PixelView<const From> from, PixelView<To> to, std::span<const uint32_t> entries,
                bool keepAlpha) {
  // Completing the table first lets the inner loop index it without a bounds check.
  const Vector<uint32_t> table = CompletedTable<From, To>(entries);
  for (int y = 0; y < from.height(); ++y) {
    const From* in = from.address(0, y);
    To* out = to.address(0, y);
    for (int x = 0; x < from.width(); ++x) {
      const uint32_t entry = table[IndexOf(in[x])];
      if constexpr (std::is_same_v<To, PixelRGB32>) {
        // The old alpha must be read before the pixel is overwritten. The entry's own top byte is
        // dropped: 0x00FF8000 gives blue 0, green 128, red 255.
        const uint8_t alpha = keepAlpha ? out[x].alpha : 0;
        out[x] = {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8),
                  static_cast<uint8_t>(entry >> 16), alpha};
      } else if constexpr (std::is_same_v<To, PixelFloat32>) {
        out[x] = std::bit_cast<float>(entry);
      } else {
        out[x] = SaturatingCast<To>(std::bit_cast<float>(entry));
      }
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
  // This must be taken before `Resize`, which makes the sizes agree. Only a destination that
  // already had the source's size holds alpha values belonging to the same positions.
  const bool sizeStays = destination.width == source.width && destination.height == source.height;
  Resize(destination, source.width, source.height);
  CopyImageAttributes(source, destination);
  const std::span<const uint32_t> entries = ArrayElements<const uint32_t>(table);
  VisitPixels(destination, [&]<class To>(PixelView<To> to) {
    VisitPixels(source, [&]<class From>(PixelView<const From> from) {
      // The visits instantiate every pair of types, so this test also keeps `LookUpRows` from
      // being compiled for pairs it has no rule for.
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
