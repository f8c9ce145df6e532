// Our own writer of RIFF AVI files: one video stream, and a text stream beside it when asked.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/avi_layout.h"
#include "qzocore/status.h"

namespace qz::media {

struct AviVideoStream {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // 0: uncompressed rows, bottom row first, each padded to 4 bytes.
  uint32_t handler = kUncompressedHandler;
  uint32_t scale = 1;
  uint32_t rate = 1;
  std::vector<uint8_t> formatTail;  // After the bitmap header: the palette, or the codec's extradata.
};

class AviWriter {
 public:
  // Writes the headers at once; `fd` stays the caller's. With a text stream, `textSampleSize` is the largest
  // text + 2. Every failure throws: QZ_ERROR_DISK_FULL when the file cannot grow, else QZ_ERROR_FILE_IO.
  AviWriter(int fd, AviVideoStream video, bool hasText, uint32_t textSampleSize);

  void WriteVideo(std::span<const uint8_t> frame);
  void WriteText(std::span<const uint8_t> sample);
  // Writes the index and completes the headers. The file is sound only after this.
  void Finish();

  uint32_t frames() const { return frames_; }
  // The bytes written so far.
  uint64_t size() const { return end_; }

 private:
  void WriteAt(uint64_t offset, const void* data, size_t size);
  void WriteChunk(uint32_t id, std::span<const uint8_t> data, uint32_t flags);
  void WriteHeaders();

  int fd_;
  AviVideoStream video_;
  bool hasText_;
  uint32_t textSampleSize_;
  uint64_t moviStart_ = 0;  // Where the "movi" word lies.
  uint64_t end_ = 0;
  uint32_t frames_ = 0;
  uint32_t texts_ = 0;
  uint32_t largestChunk_ = 0;
  std::vector<IndexEntry> index_;
};

// The status of a failed write with `error` (an errno).
KPLIBError_enum WriteErrorStatus(int error);

}  // namespace qz::media
