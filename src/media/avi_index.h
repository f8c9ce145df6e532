// Where the chunks of a movie's video and text streams lie. Frame n is the n-th chunk of its stream in the
// file's index, whether or not the chunk holds any data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/avi_headers.h"
#include "media/movie_module_table.h"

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
  // chunk `start.firstChunk` + k, counting the stream's chunks, empty ones included. The frames of the empty
  // chunks before the first that holds data show nothing (nullopt). A frame's time is a chunk's place, and
  // the frame shows the picture that the chunk of its time brings out, or where that chunk is empty and
  // brings none, the picture before it. The movie's time begins with its first picture: the frame of the
  // first chunk that holds data has the time of the chunk that brings its picture out, later where the
  // decoder holds pictures back. A writer that puts the first chunk ahead of its time, at the start of the
  // stream, leaves more empty chunks before the chunk that brings the first picture out than the time
  // between the first two pictures explains: there each frame's time is its own place, and the frames
  // before the first picture's time show it. The frames whose time lies past the last chunk that holds
  // data show the pictures that the decoder held back, then the last of them. Frames past the index keep
  // their own number.
  std::optional<uint32_t> PictureOf(uint32_t frame, MovieStart start) const;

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
  // The empty chunks that the stream begins with.
  uint32_t LeadingEmpty() const;
  // Whether the writer put the first chunk that holds data ahead of its time (see `PictureOf`).
  bool StoredAheadOfItsTime(MovieStart start) const;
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
