// The video compressors that the system offers to movie writers, as its installable-compressor interface
// shows them: listed by index under the type "vidc", opened by handler code in query mode, described, and
// asked whether they take an input bitmap format.
#pragma once

#include <cstdint>
#include <span>

#include "media/avi_layout.h"

namespace qz::media {

inline constexpr uint32_t kVideoCompressorType = FourCC("vidc");

struct InstalledCompressor {
  const char* description;
  uint32_t handler;  // The FOURCC that the compressor writes.
  bool takesGrey;    // 8 bits a pixel, besides 32.
  int32_t largestSide;
};

// Every installed compressor, in the order of the enumeration.
std::span<const InstalledCompressor> InstalledVideoCompressors();

// The compressor at `index` of the enumeration; null past its end.
const InstalledCompressor* EnumerateCompressor(uint32_t index);

// Opens the compressor of `type` with `handler` in query mode; null when none opens. An open compressor
// holds nothing, so there is nothing to close.
const InstalledCompressor* OpenCompressor(uint32_t type, uint32_t handler);

// Whether the compressor can compress frames of `input`, with no output format named.
bool CompressQuery(const InstalledCompressor& compressor, const BitmapHeader& input);

}  // namespace qz::media
