/*
 * Builds and reads the format block of a video type, one byte vector that holds a VideoInfoHeader
 * and then an optional tail. VideoType writes that layout, and VideoInfoOf tests for it before
 * VideoTailOf cuts off the header. The subtype, palette and row helpers work on their arguments
 * alone.
 */
#include "media/graph/media_type.h"

#include <cstring>

namespace qz::media {

MediaType VideoType(const GUID& subtype, const BitmapHeader& bitmap, int64_t avgTimePerFrame,
                    std::span<const uint8_t> tail) {
  MediaType type;
  type.majorType = MEDIATYPE_Video;
  type.subtype = subtype;
  type.formatType = FORMAT_VideoInfo;
  type.sampleSize = bitmap.imageSize;
  VideoInfoHeader info{};
  info.avgTimePerFrame = avgTimePerFrame;
  info.bitmap = bitmap;
  type.format.resize(sizeof info + tail.size());
  std::memcpy(type.format.data(), &info, sizeof info);
  if (!tail.empty()) std::memcpy(type.format.data() + sizeof info, tail.data(), tail.size());
  return type;
}

const VideoInfoHeader* VideoInfoOf(const MediaType& type) {
  if (type.formatType != FORMAT_VideoInfo || type.format.size() < sizeof(VideoInfoHeader)) return nullptr;
  // The pointer looks into the type's own vector, so it is good only while that vector lives and
  // is not resized.
  return reinterpret_cast<const VideoInfoHeader*>(type.format.data());
}

std::span<const uint8_t> VideoTailOf(const MediaType& type) {
  if (!VideoInfoOf(type)) return {};
  return std::span(type.format).subspan(sizeof(VideoInfoHeader));
}

GUID SubtypeOf(uint16_t bitCount, uint32_t compression) {
  if (compression != 0) return FourCCType(compression);
  switch (bitCount) {
    case 8:
      return MEDIASUBTYPE_RGB8;
    case 24:
      return MEDIASUBTYPE_RGB24;
    case 32:
      return MEDIASUBTYPE_RGB32;
    default:
      return MEDIASUBTYPE_None;
  }
}

std::vector<uint8_t> GreyPalette() {
  std::vector<uint8_t> palette(kPaletteEntries * 4, 0);
  for (uint32_t i = 0; i < kPaletteEntries; ++i) {
    palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<uint8_t>(i);
  }
  return palette;
}

// Widening to 64 bits first keeps large widths from wrapping. Three pixels of 24 bits are 72 bits:
// (72 + 31) / 32 = 3 words, so 12 bytes.
uint64_t DibRowBytes(uint32_t width, uint16_t bitCount) { return (uint64_t{width} * bitCount + 31) / 32 * 4; }

}  // namespace qz::media
