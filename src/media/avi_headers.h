// The headers of an AVI file: what the reader needs that the codec libraries do not show.
#pragma once

#include <cstdint>
#include <vector>

#include "media/avi_layout.h"
#include "media/movie_module_table.h"

namespace qz::media {

struct AviHeaders {
  int32_t videoStream = -1;  // Places in the file's stream list.
  int32_t textStream = -1;
  uint32_t handler = 0;
  uint32_t compression = 0;  // 0 for uncompressed rows.
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t frameCount = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitCount = 0;
  bool greyPalette = false;  // 8 bits with the 256-entry grey ramp.
  uint32_t textVersion = 0;
  uint32_t textSampleSize = 0;  // Largest text + 2, as the text format says.
  // The standard indexes of a file in the extended form, from each stream's index of indexes; empty when
  // the stream has none.
  std::vector<SuperIndexEntry> videoIndexes;
  std::vector<SuperIndexEntry> textIndexes;
};

// Reads `size` bytes at `offset` of the file on `fd`; false when the file ends first or cannot be read.
bool ReadFileAt(int fd, uint64_t offset, void* buffer, size_t size);

// Reads the "hdrl" list of the file on `fd`. kNotAvi for a file that is not RIFF "AVI ", kDamaged for one
// whose headers cannot be read or that has no video stream.
MovieResult ReadAviHeaders(int fd, AviHeaders& headers);

}  // namespace qz::media
