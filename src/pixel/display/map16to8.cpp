/*
 * Turns blocks of 16-bit values into bytes by stretching the values present, shifting them right,
 * or laying a ramp between two limits. Map16To8 wraps the caller's pointers in a Block16 and a
 * PixelView, and MapTo8 then chooses the method. The percentile methods first get two limits from
 * EstimatePercentiles and then take the same path as a given range. The caller's sample cache is
 * the only state here that outlives a call.
 */
#include "pixel/display/map16to8.h"

#include <algorithm>
#include <array>

#include "core/guard.h"
#include "core/image/inspect.h"

namespace qz {
namespace {

constexpr int32_t kSignedOffset = 32768;

ValueLimits TypeLimits(bool isSigned) {
  return isSigned ? ValueLimits{-32768, 32767} : ValueLimits{0, 65535};
}

template <class Value, class Map>
void MapRows(const Block16& block, PixelView<uint8_t> to, Map&& map) {
  const auto& from = block.pixels;
  for (int y = 0; y < from.height(); ++y) {
    const auto* in = reinterpret_cast<const Value*>(from.address(0, y));
    uint8_t* out = to.address(0, y);
    for (int x = 0; x < from.width(); ++x) out[x] = map(in[x]);
  }
}

// Signedness is tested once per block, not per pixel; `map` sees the numeric value, so the same
// bits 0xFFFF arrive as -1 or as 65535.
template <class Map>
void MapValues(const Block16& block, PixelView<uint8_t> to, Map&& map) {
  if (block.isSigned) {
    MapRows<int16_t>(block, to, map);
  } else {
    MapRows<uint16_t>(block, to, map);
  }
}

void MapFullDynamic(const Block16& block, PixelView<uint8_t> to) {
  const auto& p = block.pixels;
  const ValueRange range =
      block.isSigned
          ? MinMax16BitPixels(PixelView<const int16_t>(reinterpret_cast<const int16_t*>(p.address(0, 0)),
                                                       p.width(), p.height(), p.stride()))
          : MinMax16BitPixels(p);
  const int32_t span = range.maximum - range.minimum;
  // A block of one single value would divide by zero below, so it becomes all 0.
  if (span <= 0) {
    MapValues(block, to, [](int32_t) { return uint8_t{0}; });
    return;
  }
  // The product is at most 65535 x 255, which fits 32 bits. With values from 100 to 300, 200 gives
  // 100 x 255 / 200 = 127.
  MapValues(block, to, [&](int32_t v) { return static_cast<uint8_t>((v - range.minimum) * 255 / span); });
}

// Values below `low` give 0, from low + range up 255, and in between (v - low) x 255 / range in floats.
void MapRange(const Block16& block, PixelView<uint8_t> to, ValueLimits limits) {
  const ValueLimits type = TypeLimits(block.isSigned);
  // Clamping to the type keeps high - low within 65535, so it cannot overflow; limits given in
  // reverse order are swapped, not refused.
  int32_t low = std::clamp(limits.low, type.low, type.high);
  int32_t high = std::clamp(limits.high, type.low, type.high);
  if (low > high) std::swap(low, high);
  const int32_t range = high - low;
  // With equal limits the scale is infinite but unused: the middle branch below is then empty, and
  // the table is a step from 0 to 255 at `low`.
  const float scale = static_cast<float>(255.0 / range);
  std::array<uint8_t, 65536> table;
  for (int32_t i = 0; i < 65536; ++i) {
    const int32_t v = block.isSigned ? i - kSignedOffset : i;
    // The table is ordered by bit pattern, so signed -1 sits at index 65535. That lets the rows be
    // read as unsigned below, whatever the block's signedness.
    const int32_t index = block.isSigned ? static_cast<uint16_t>(static_cast<int16_t>(v)) : v;
    uint8_t byte;
    if (v < low)
      byte = 0;
    else if (v < low + range)
      byte = static_cast<uint8_t>(static_cast<float>(v - low) * scale);
    else
      byte = 255;
    table[index] = byte;
  }
  MapRows<uint16_t>(block, to, [&](uint16_t bits) { return table[bits]; });
}

}  // namespace

Mapping ReadMapping(const DisplayMapping& record, int32_t method) {
  Mapping mapping{method, record.minimum, record.maximum, record.shift, record.fieldCount, nullptr};
  const bool percentiles = method == QZ_DISPLAY_PERCENTILES || method == QZ_DISPLAY_GIVEN_PERCENTILES;
  if (percentiles && record.fieldCount >= 6) mapping.cache = record.cache;
  return mapping;
}

void ShiftTo8(const Block16& block, PixelView<uint8_t> to, int32_t shift) {
  shift = std::max(shift, 0);
  // No bit of a 16-bit value is left after 16 shifts, and a shift by 32 or more would be undefined
  // for an int.
  if (shift >= 16) {
    MapValues(block, to, [](int32_t) { return uint8_t{0}; });
    return;
  }
  // Negative values give 0 and large ones saturate: with a shift of 4, 3200 gives 200, while 5000
  // gives 312 and so 255.
  MapValues(block, to,
            [shift](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : std::min(v >> shift, 255)); });
}

void MapTo8(const Block16& block, PixelView<uint8_t> to, const Mapping& mapping) {
  switch (mapping.method) {
    case QZ_DISPLAY_FULL_DYNAMIC:
      return MapFullDynamic(block, to);
    case QZ_DISPLAY_SHIFT:
      return ShiftTo8(block, to, mapping.shift);
    case QZ_DISPLAY_RANGE:
      return MapRange(block, to, {mapping.minimum, mapping.maximum});
    case QZ_DISPLAY_PERCENTILES:
    case QZ_DISPLAY_GIVEN_PERCENTILES: {
      const bool given = mapping.method == QZ_DISPLAY_GIVEN_PERCENTILES;
      // ReadMapping leaves the cache null for shorter records, so they are refused here before the
      // cache is asked for.
      if (mapping.fieldCount < 6) throw QZ_ERROR_INTERNAL;
      const ValueLimits limits =
          EstimatePercentiles(block, given ? mapping.minimum : 5, given ? mapping.maximum : 95,
                              Required(mapping.cache, QZ_ERROR_SYSTEM));
      return MapRange(block, to, limits);
    }
    default:
      return;
  }
}

}  // namespace qz

using namespace qz;

int32_t Map16To8(const uint16_t* source, uint8_t* destination, int32_t columns, int32_t rows,
                 int32_t sourceLineWidth, int32_t destinationLineBytes, int32_t isSigned,
                 const DisplayMapping* mapping) {
  return Guarded([&] {
    // One size of zero or less empties both, so the views get no negative extent; the pointers
    // still go through NonNull.
    if (columns <= 0 || rows <= 0) columns = rows = 0;
    const Block16 block = {{NonNull(source), columns, rows, sourceLineWidth}, isSigned != 0};
    const PixelView<uint8_t> to(NonNull(destination), columns, rows, destinationLineBytes);
    MapTo8(block, to, mapping ? ReadMapping(*mapping) : Mapping{});
  });
}

void Shift16To8_PlatformIndependent(uint8_t* destination, int32_t destinationLineBytes,
                                    const uint16_t* source, int32_t sourceLineWidth, int32_t rows,
                                    int32_t columns, int32_t shift, int32_t isSigned) {
  // With no result to report through, unusable arguments just end the call. Destination comes
  // before source here, and rows before columns, the reverse of Map16To8.
  if (!destination || !source || rows <= 0 || columns <= 0) return;
  ShiftTo8({{source, columns, rows, sourceLineWidth}, isSigned != 0},
           PixelView<uint8_t>(destination, columns, rows, destinationLineBytes), shift);
}
