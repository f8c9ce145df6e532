// What a connection carries: the kind of data, its subtype and its format block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/avi_layout.h"
#include "media/graph/graph_ids.h"

namespace qz::media {

struct MediaType {
  GUID majorType{};
  GUID subtype{};
  GUID formatType = FORMAT_None;
  bool temporalCompression = false;
  uint32_t sampleSize = 0;
  std::vector<uint8_t> format;
};

struct FrameRect {
  int32_t left, top, right, bottom;
};

// The format block of FORMAT_VideoInfo, followed by the palette or the codec's data.
struct VideoInfoHeader {
  FrameRect source;
  FrameRect target;
  uint32_t bitRate;
  uint32_t bitErrorRate;
  int64_t avgTimePerFrame;  // 100-ns units; 0 when unknown.
  BitmapHeader bitmap;
};
static_assert(sizeof(VideoInfoHeader) == 88 && offsetof(VideoInfoHeader, bitmap) == 48, "format layout");

inline constexpr uint32_t kPaletteEntries = 256;

// A video type of FORMAT_VideoInfo: the header, then `tail` (palette entries or codec data).
MediaType VideoType(const GUID& subtype, const BitmapHeader& bitmap, int64_t avgTimePerFrame,
                    std::span<const uint8_t> tail = {});
// The video information of a FORMAT_VideoInfo type, or null when the type has none.
const VideoInfoHeader* VideoInfoOf(const MediaType& type);
// The bytes that follow the video information header.
std::span<const uint8_t> VideoTailOf(const MediaType& type);
// The subtype of uncompressed rows of `bitCount` bits, or of the codec `compression`.
GUID SubtypeOf(uint16_t bitCount, uint32_t compression);
// 256 palette entries blue, green, red, 0 with each entry's own index.
std::vector<uint8_t> GreyPalette();
// Bytes of one row of `width` pixels of `bitCount` bits, rounded up to whole 32-bit words.
uint64_t DibRowBytes(uint32_t width, uint16_t bitCount);

}  // namespace qz::media
