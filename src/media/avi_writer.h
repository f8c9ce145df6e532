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

// The limits of the file's form. Only tests set others, to reach the extended form with small files.
struct AviWriterLimits {
  uint64_t riffBytes = uint64_t{1} << 31;  // A RIFF list, its own header included, stays within this.
  uint32_t riffLists = 256;                // The room in each stream's index of indexes.
};

// Files that would pass `riffBytes` go on in further "AVIX" RIFF lists, each with a standard index of its
// chunks for every stream, found through an index of indexes in the stream's list. The first RIFF keeps
// its "idx1" for the frames that it holds, so that older readers see those.
class AviWriter {
 public:
  // Writes the headers at once; `fd` stays the caller's. With a text stream, `textSampleSize` is the largest
  // text + 2. Every failure throws: QZ_ERROR_DISK_FULL when the file cannot grow, else QZ_ERROR_FILE_IO;
  // QZ_ERROR_AVI_FILE_TOO_LARGE for a chunk that the file has no room for, which leaves it sound.
  AviWriter(int fd, AviVideoStream video, bool hasText, uint32_t textSampleSize, AviWriterLimits limits = {});

  void WriteVideo(std::span<const uint8_t> frame);
  // Only for a writer made with a text stream.
  void WriteText(std::span<const uint8_t> sample);
  // Writes the indexes and completes the headers, then `Sync`. The file is sound only after this.
  void Finish();
  // `Finish` without the `Sync`.
  void Complete();
  // Waits until the file is on its storage, however long that takes.
  void Sync();

  uint32_t frames() const { return streams_[kVideo].chunks; }
  // The bytes written so far.
  uint64_t size() const { return end_; }

 private:
  static constexpr size_t kVideo = 0;
  static constexpr size_t kText = 1;

  struct Stream {
    uint32_t chunkId = 0;
    uint32_t chunks = 0;        // In the whole file.
    uint64_t headerAt = 0;      // Of its "strh" data.
    uint64_t superIndexAt = 0;  // Of the room that becomes its "indx" chunk.
    std::vector<SuperIndexEntry> superIndex;
    std::vector<StandardIndexEntry> riffIndex;  // Its chunks in the RIFF list being written.
  };

  void WriteAt(uint64_t offset, const void* data, size_t size);
  void StartWriteBack();
  void WriteHeaders();
  void WriteChunk(size_t stream, std::span<const uint8_t> data);
  uint64_t RiffBytesWith(size_t stream, uint64_t chunkSize) const;
  void CloseRiff(bool withStandardIndexes);
  void OpenExtension();
  void WriteSuperIndexes();

  int fd_;
  AviVideoStream video_;
  bool hasText_;
  uint32_t textSampleSize_;
  AviWriterLimits limits_;
  std::vector<Stream> streams_;
  uint64_t mainHeaderAt_ = 0;
  uint64_t extendedHeaderAt_ = 0;  // Of the room that becomes the "odml" list.
  uint64_t riffStart_ = 0;
  uint64_t moviStart_ = 0;  // Where the "movi" word of the current RIFF lies.
  uint64_t end_ = 0;
  uint64_t writeBackFrom_ = 0;  // Where the chunks begin that the storage has not been asked to take yet.
  uint32_t riffs_ = 1;
  bool riffOpen_ = true;
  uint32_t firstRiffFrames_ = 0;
  uint32_t largestChunk_ = 0;
  std::vector<IndexEntry> index_;  // "idx1": the chunks of the first RIFF list.
};

// The status of a failed write with `error` (an errno).
KPLIBError_enum WriteErrorStatus(int error);

}  // namespace qz::media
