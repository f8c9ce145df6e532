// Where the chunks of a movie's video and text streams lie. Frame n is the n-th chunk of its stream in the
// file's index, whether or not the chunk holds any data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/avi_headers.h"

namespace qz::media {

// The stream that a chunk "##xx" belongs to, by its two digits; -1 for other chunks.
int32_t ChunkStream(uint32_t id);

struct AviChunk {
  uint64_t offset;  // Of the chunk's header; its data follows.
  uint32_t size;    // Of its data.
};

class AviIndex {
 public:
  AviIndex() = default;
  // Reads the index of the file on `fd` whose headers are `headers`: the standard indexes that the streams'
  // indexes of indexes name, else "idx1", else the chunk headers of the movie lists. Reads no chunk's data.
  // A part that cannot be read leaves those chunks out.
  AviIndex(int fd, const AviHeaders& headers);

  // The picture that `frame` shows, numbered as the decoder numbers them: picture k comes out of it with
  // chunk `firstChunk` + k, counting the stream's chunks, empty ones included. Frames are counted from the
  // first chunk that holds data; the frames of the empty chunks before it show nothing (nullopt). Frame n
  // after them shows the n-th picture, unless the chunk that would bring it out is empty: that chunk brings
  // none, and the frame shows the picture before it. Where the decoder holds pictures back, that chunk is a
  // later one than the frame's own, and the frames whose chunk lies past the last one that holds data show
  // the pictures held back, then the last of them. Frames past the index keep their own number.
  std::optional<uint32_t> PictureOf(uint32_t frame, uint32_t firstChunk) const;

  // The text chunk of `frame`, if the index lists one.
  std::optional<AviChunk> TextOf(uint32_t frame) const;

  uint32_t videoChunks() const { return videoChunks_; }
  // The size of the file when the index was read.
  uint64_t fileSize() const { return fileSize_; }

 private:
  // Chunks without data, which libavformat skips.
  struct EmptyRun {
    uint32_t first;
    uint32_t count;
    uint32_t before;  // Empty chunks in the runs before this one.
  };

  void AddVideo(bool empty);
  // The last run that begins at or before `chunk`; null when there is none.
  const EmptyRun* RunAtOrBefore(uint64_t chunk) const;
  // The empty chunks before `chunk`.
  uint32_t EmptyBefore(uint64_t chunk) const;

  uint64_t fileSize_ = 0;
  uint32_t videoChunks_ = 0;
  uint32_t emptyChunks_ = 0;
  std::vector<EmptyRun> emptyVideo_;  // In the order of the frames.
  std::vector<AviChunk> texts_;
};

}  // namespace qz::media
