// 16-bit values to bytes, for display and for 8-bit compression.
#pragma once

#include <cstdint>

#include "core/image/pixel_view.h"
#include "qzocore/display.h"

namespace qz {

// The fields of a caller's mapping record that may be read: five words always, and the cache only where a
// percentile method has all six fields.
struct Mapping {
  int32_t method = QZ_DISPLAY_FULL_DYNAMIC;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t shift = 0;
  int32_t fieldCount = 0;
  DisplaySampleCache* cache = nullptr;
};

// `method` replaces the record's, as when a host code is translated.
Mapping ReadMapping(const DisplayMapping& record, int32_t method);
inline Mapping ReadMapping(const DisplayMapping& record) { return ReadMapping(record, record.method); }

// A block of 16-bit values, read as signed or unsigned.
struct Block16 {
  PixelView<const uint16_t> pixels;
  bool isSigned;
};

// As `Map16To8`.
void MapTo8(const Block16& block, PixelView<uint8_t> to, const Mapping& mapping);

// As `Shift16To8_PlatformIndependent`.
void ShiftTo8(const Block16& block, PixelView<uint8_t> to, int32_t shift);

struct ValueLimits {
  int32_t low;
  int32_t high;
};

// The values at the two percentages, estimated from a fixed sample of the block.
ValueLimits EstimatePercentiles(const Block16& block, int32_t lowPercent, int32_t highPercent,
                                DisplaySampleCache& cache);

}  // namespace qz
