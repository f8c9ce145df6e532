/*
 * Writes an AVI file from front to back, then goes back with `pwrite` to fill in sizes and counts
 * once they are known. The constructor lays down the headers with room for later indexes. Video
 * and text both pass through `WriteChunk`, which appends the data and records it in the lists that
 * `CloseRiff` turns into indexes. When a chunk would push the RIFF list past its limit, that list
 * is closed and `OpenExtension` begins another. `Complete` closes the last list before it fills in
 * the headers. `end_`, `riffStart_` and `moviStart_` move only after the writes they describe have
 * succeeded.
 */
#include "media/avi_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qz::media {
namespace {

constexpr uint32_t kTextStreamBufferSize = 0;
constexpr uint32_t kListHeaderBytes = 12;  // "LIST" or "RIFF", size, type.
// The chunks written since the storage last began taking them, at which it begins again.
constexpr uint64_t kWriteBackBytes = uint64_t{8} << 20;

// A view of the value's own bytes, not a copy. Over a temporary it holds only until the end of the
// full expression, so such a view is passed straight to `Append` or `Chunk`.
template <class T>
std::span<const uint8_t> BytesOf(const T& value) {
  return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

template <class T>
std::span<const uint8_t> BytesOfAll(const std::vector<T>& values) {
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)};
}

// RIFF chunks begin at even offsets: 5 bytes of data take 6, and 6 take 6.
uint64_t Padded(uint64_t size) { return size + (size & 1); }

// The whole `indx` chunk, its header included: 8 + 24 + 256 x 16 = 4128 bytes for 256 entries.
uint64_t SuperIndexBytes(uint32_t entries) {
  return sizeof(ChunkHeader) + sizeof(SuperIndexHeader) + uint64_t{entries} * sizeof(SuperIndexEntry);
}

// The whole `ix##` chunk, its header included: 40 bytes for one entry, 8 more for each further
// one.
uint64_t StandardIndexBytes(uint64_t entries) {
  return sizeof(ChunkHeader) + sizeof(StandardIndexHeader) + entries * sizeof(StandardIndexEntry);
}

// The "odml" list with its one chunk.
struct ExtendedHeaderList {
  ChunkHeader list;
  uint32_t type;
  ChunkHeader chunk;
  ExtendedHeader header;
};
// `WriteSuperIndexes` writes this struct in one piece over the room kept for it, so it must have
// no gaps between its fields.
static_assert(sizeof(ExtendedHeaderList) == 268);

// Records laid out one after the other from the start of the file, lists sized when they end.
class RecordBytes {
 public:
  // Returns where the chunk's data lies.
  uint64_t Chunk(uint32_t id, std::span<const uint8_t> data) {
    // The size in the header leaves out the pad byte that odd data gets below.
    Append(BytesOf(ChunkHeader{id, static_cast<uint32_t>(data.size())}));
    const uint64_t at = bytes_.size();
    Append(data);
    if (data.size() & 1) bytes_.push_back(0);
    return at;
  }
  // A "JUNK" chunk of `size` bytes in all, to be overwritten later; returns where it lies.
  uint64_t Room(uint64_t size) {
    const uint64_t at = bytes_.size();
    // `size` counts the chunk's header, so it must be at least 8. It must also be even, or the pad
    // byte would make the room one byte longer than asked.
    Chunk(kJunk, std::vector<uint8_t>(size - sizeof(ChunkHeader)));
    return at;
  }
  // Returns where the list lies, for `End`.
  uint64_t Begin(uint32_t kind, uint32_t type) {
    const uint64_t at = bytes_.size();
    Append(BytesOf(ChunkHeader{kind, 0}));
    Append(BytesOf(type));
    return at;
  }
  void End(uint64_t list) {
    // A list's size counts all that follows the size field, its type word included: a list at 12
    // that ends at 100 gets 100 - 12 - 8 = 80.
    const auto size = static_cast<uint32_t>(bytes_.size() - list - sizeof(ChunkHeader));
    std::memcpy(bytes_.data() + list + offsetof(ChunkHeader, size), &size, sizeof size);
  }
  void Append(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

// A file size limit and a used-up quota count as a full disk too, since in each case the file
// cannot grow.
KPLIBError_enum WriteErrorStatus(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT ? QZ_ERROR_DISK_FULL : QZ_ERROR_FILE_IO;
}

AviWriter::AviWriter(int fd, AviVideoStream video, bool hasText, uint32_t textSampleSize,
                     AviWriterLimits limits)
    : fd_(fd), video_(std::move(video)), hasText_(hasText), textSampleSize_(textSampleSize), limits_(limits) {
  // The streams must exist before `WriteHeaders`, which counts them and stores in each where its
  // header and index room lie. A stream's place here is also its number in the chunk ids, "00" for
  // video and "01" for text.
  streams_.resize(hasText_ ? 2 : 1);
  streams_[kVideo].chunkId = video_.compression ? kCompressedChunk : kUncompressedChunk;
  if (hasText_) streams_[kText].chunkId = kTextChunk;
  WriteHeaders();
}

// Goes on after a short write until all bytes are out, and repeats a call that a signal
// interrupted. A write that takes nothing without an error is reported as a full disk, which also
// keeps the loop from running forever. With `size` 0 nothing is written.
void AviWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size) {
    const ssize_t written = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw WriteErrorStatus(written < 0 ? errno : ENOSPC);
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
}

void AviWriter::WriteHeaders() {
  const bool compressed = video_.compression != 0;
  // Rows are rounded up to 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  const uint32_t rowBytes = (video_.width * video_.bitCount / 8 + 3) & ~3u;
  const BitmapHeader bitmap{sizeof(BitmapHeader),
                            static_cast<int32_t>(video_.width),
                            static_cast<int32_t>(video_.height),
                            1,
                            video_.bitCount,
                            video_.compression,
                            compressed ? video_.width * video_.height * 3 : rowBytes * video_.height,
                            0,
                            0,
                            video_.bitCount == 8 && !compressed ? 256u : 0u,
                            0};
  std::vector<uint8_t> videoFormat(BytesOf(bitmap).begin(), BytesOf(bitmap).end());
  videoFormat.insert(videoFormat.end(), video_.formatTail.begin(), video_.formatTail.end());
  const StreamHeader videoHeader{
      kVideoType,
      video_.handler,
      0,
      0,
      0,
      0,
      video_.scale,
      video_.rate,
      0,
      0,
      0,
      UINT32_MAX,
      0,
      {0, 0, static_cast<int16_t>(video_.width), static_cast<int16_t>(video_.height)}};
  const StreamHeader textHeader{
      kTextType,  0, 0,           0, 0, 0, video_.scale, video_.rate, 0, 0, kTextStreamBufferSize,
      UINT32_MAX, 0, {0, 0, 0, 0}};
  const TextFormat textFormat{kTextVersion, textSampleSize_, 0};

  MainHeader main{};
  // The product is formed in 64 bits because it can pass 32, and the quotient is rounded down:
  // scale 1001 and rate 30000 give 33366. `rate` must not be 0.
  main.microSecondsPerFrame = static_cast<uint32_t>(uint64_t{1000000} * video_.scale / video_.rate);
  main.flags = kHasIndex;
  main.streams = static_cast<uint32_t>(streams_.size());
  main.width = video_.width;
  main.height = video_.height;

  // This buffer starts at offset 0 of the file, so the places that its methods return are file
  // offsets and can be kept for the later patches.
  RecordBytes file;
  file.Begin(kRiff, kAvi);  // Sized when the RIFF list is closed.
  const uint64_t headerList = file.Begin(kList, kHeaderList);
  mainHeaderAt_ = file.Chunk(kMainHeader, BytesOf(main));
  for (size_t i = 0; i < streams_.size(); ++i) {
    const uint64_t streamList = file.Begin(kList, kStreamList);
    streams_[i].headerAt = file.Chunk(kStreamHeader, BytesOf(i == kVideo ? videoHeader : textHeader));
    file.Chunk(kStreamFormat, i == kVideo ? std::span<const uint8_t>(videoFormat) : BytesOf(textFormat));
    streams_[i].superIndexAt = file.Room(SuperIndexBytes(limits_.riffLists));
    file.End(streamList);
  }
  extendedHeaderAt_ = file.Room(sizeof(ExtendedHeaderList));
  file.End(headerList);
  // The movie list and the RIFF list around it stay open, with size 0, until `CloseRiff` writes
  // their sizes.
  const uint64_t movieList = file.Begin(kList, kMovieList);
  WriteAt(0, file.bytes().data(), file.bytes().size());
  riffStart_ = 0;
  moviStart_ = movieList + sizeof(ChunkHeader);
  end_ = file.bytes().size();
}

// The size that the current RIFF list would have if it took this chunk and were then closed.
// Standard indexes are counted even in the first list, as it is not yet known whether others will
// follow. A first chunk of 100 bytes there adds 108 for itself, 40 for its standard index and 24
// for "idx1".
uint64_t AviWriter::RiffBytesWith(size_t stream, uint64_t chunkSize) const {
  uint64_t bytes = end_ - riffStart_ + sizeof(ChunkHeader) + Padded(chunkSize);
  for (size_t i = 0; i < streams_.size(); ++i) {
    const uint64_t entries = streams_[i].riffIndex.size() + (i == stream);
    if (entries) bytes += StandardIndexBytes(entries);
  }
  if (riffs_ == 1) bytes += sizeof(ChunkHeader) + (index_.size() + 1) * sizeof(IndexEntry);
  return bytes;
}

void AviWriter::WriteChunk(size_t streamIndex, std::span<const uint8_t> data) {
  Stream& stream = streams_[streamIndex];
  // The top bit of a size in a standard index is the mark for "not a key frame", so the data's
  // size must stay below it.
  if (data.size() >= kNotAKeyFrame) throw QZ_ERROR_AVI_FILE_TOO_LARGE;
  if (!riffOpen_ || RiffBytesWith(streamIndex, data.size()) > limits_.riffBytes) {
    // A chunk goes on in a further RIFF list only if one can be had and holds it.
    const uint64_t aloneInExtension =
        2 * kListHeaderBytes + sizeof(ChunkHeader) + Padded(data.size()) + StandardIndexBytes(1);
    // Nothing follows the "movi" word yet. Such a list is not closed in favour of another, and the
    // chunk is refused. All refusals come before the first write, so the file and the writer's
    // state stay as they were.
    const bool riffEmpty = riffOpen_ && end_ == moviStart_ + 4;
    if (riffEmpty || riffs_ >= limits_.riffLists || aloneInExtension > limits_.riffBytes)
      throw QZ_ERROR_AVI_FILE_TOO_LARGE;
    // The list can already be closed here, when an earlier call closed it and then failed to open
    // the next one. Then only the opening is repeated.
    if (riffOpen_) CloseRiff(true);
    OpenExtension();
  }
  const ChunkHeader chunk{stream.chunkId, static_cast<uint32_t>(data.size())};
  WriteAt(end_, &chunk, sizeof chunk);
  WriteAt(end_ + sizeof chunk, data.data(), data.size());
  if (data.size() & 1) WriteAt(end_ + sizeof chunk + data.size(), "", 1);
  // "idx1" points at the chunk's header and the standard index at its data, both counted from the
  // "movi" word: the first chunk of a list gets 4 in one and 12 in the other. The records and
  // `end_` change only after the writes, so a chunk that failed is not listed and the next one
  // overwrites it.
  if (riffs_ == 1)
    index_.push_back({chunk.id, kKeyFrameFlag, static_cast<uint32_t>(end_ - moviStart_), chunk.size});
  stream.riffIndex.push_back({static_cast<uint32_t>(end_ + sizeof chunk - moviStart_), chunk.size});
  ++stream.chunks;
  end_ += sizeof chunk + Padded(data.size());
  largestChunk_ = std::max(largestChunk_, chunk.size);
  if (end_ - writeBackFrom_ >= kWriteBackBytes) StartWriteBack();
}

// Lets the storage begin on the chunks written so far while more are made, so that the sync at the end has
// less left to wait for. Only a start: a failure shows in that sync.
void AviWriter::StartWriteBack() {
  sync_file_range(fd_, static_cast<off_t>(writeBackFrom_), static_cast<off_t>(end_ - writeBackFrom_),
                  SYNC_FILE_RANGE_WRITE);
  // Moves on even if the call failed, because `fsync` covers the whole file anyway.
  writeBackFrom_ = end_;
}

// Ends the movie list with the standard indexes of its chunks when asked, and the first RIFF list with
// "idx1". The writer's state changes only once all is written, so that a failure can be retried.
void AviWriter::CloseRiff(bool withStandardIndexes) {
  // Runs ahead of `end_` while the indexes are written, so a second attempt after a failure writes
  // them to the same place.
  uint64_t at = end_;
  std::vector<SuperIndexEntry> added(streams_.size());
  if (withStandardIndexes) {
    for (size_t i = 0; i < streams_.size(); ++i) {
      const std::vector<StandardIndexEntry>& entries = streams_[i].riffIndex;
      if (entries.empty()) continue;
      const uint64_t size = StandardIndexBytes(entries.size());
      const ChunkHeader chunk{StandardIndexId(static_cast<uint32_t>(i)),
                              static_cast<uint32_t>(size - sizeof(ChunkHeader))};
      const StandardIndexHeader header{sizeof(StandardIndexEntry) / 4,
                                       0,
                                       kIndexOfChunks,
                                       static_cast<uint32_t>(entries.size()),
                                       streams_[i].chunkId,
                                       moviStart_,
                                       0};
      RecordBytes index;
      index.Append(BytesOf(chunk));
      index.Append(BytesOf(header));
      index.Append(BytesOfAll(entries));
      WriteAt(at, index.bytes().data(), index.bytes().size());
      added[i] = {at, static_cast<uint32_t>(size), static_cast<uint32_t>(entries.size())};
      at += size;
    }
  }
  // The standard indexes lie inside the movie list, while "idx1" follows it and belongs only to
  // the RIFF list.
  const uint64_t moviEnd = at;
  if (riffs_ == 1) {
    const ChunkHeader indexChunk{kIndex, static_cast<uint32_t>(index_.size() * sizeof(IndexEntry))};
    WriteAt(at, &indexChunk, sizeof indexChunk);
    WriteAt(at + sizeof indexChunk, index_.data(), BytesOfAll(index_).size());
    at += sizeof indexChunk + indexChunk.size;
  }
  const auto moviSize = static_cast<uint32_t>(moviEnd - moviStart_);
  WriteAt(moviStart_ - 4, &moviSize, sizeof moviSize);
  const auto riffSize = static_cast<uint32_t>(at - riffStart_ - sizeof(ChunkHeader));
  WriteAt(riffStart_ + offsetof(ChunkHeader, size), &riffSize, sizeof riffSize);

  for (size_t i = 0; i < streams_.size(); ++i) {
    // A size of 0 means that no standard index was written for this stream, so there is nothing to
    // point to.
    if (added[i].size) streams_[i].superIndex.push_back(added[i]);
    streams_[i].riffIndex.clear();
  }
  if (riffs_ == 1) {
    // While the first RIFF list is current, the count of all frames is also the count of its own.
    firstRiffFrames_ = frames();
    index_ = {};
  }
  end_ = at;
  riffOpen_ = false;
}

void AviWriter::OpenExtension() {
  // The two zeros are the sizes of the lists, which `CloseRiff` fills in. "movi" is the sixth
  // word, 20 bytes in, which is where `moviStart_` points.
  const uint32_t lists[] = {kRiff, 0, kExtendedAvi, kList, 0, kMovieList};
  WriteAt(end_, lists, sizeof lists);
  riffStart_ = end_;
  moviStart_ = end_ + kListHeaderBytes + sizeof(ChunkHeader);
  end_ += sizeof lists;
  ++riffs_;
  riffOpen_ = true;
}

// Turns the room kept in the headers into each stream's index of indexes and the "odml" list.
void AviWriter::WriteSuperIndexes() {
  for (const Stream& stream : streams_) {
    RecordBytes index;
    // The chunk takes the whole room, not just the entries in use, so that the next record still
    // begins where this one ends. Entries past `entriesInUse` keep the zeros of the "JUNK" chunk.
    // The entries fit because each RIFF list adds at most one per stream and `WriteChunk` opens no
    // more than `riffLists`.
    index.Append(BytesOf(ChunkHeader{
        kSuperIndex, static_cast<uint32_t>(SuperIndexBytes(limits_.riffLists) - sizeof(ChunkHeader))}));
    index.Append(BytesOf(SuperIndexHeader{sizeof(SuperIndexEntry) / 4,
                                          0,
                                          kIndexOfIndexes,
                                          static_cast<uint32_t>(stream.superIndex.size()),
                                          stream.chunkId,
                                          {}}));
    index.Append(BytesOfAll(stream.superIndex));
    WriteAt(stream.superIndexAt, index.bytes().data(), index.bytes().size());
  }
  ExtendedHeaderList list{};
  list.list = {kList, sizeof list - sizeof(ChunkHeader)};
  list.type = kExtendedHeaderList;
  list.chunk = {kExtendedHeader, sizeof list.header};
  list.header.totalFrames = frames();
  WriteAt(extendedHeaderAt_, &list, sizeof list);
}

void AviWriter::WriteVideo(std::span<const uint8_t> frame) { WriteChunk(kVideo, frame); }

void AviWriter::WriteText(std::span<const uint8_t> sample) { WriteChunk(kText, sample); }

void AviWriter::Finish() {
  Complete();
  Sync();
}

void AviWriter::Complete() {
  // Must come first, as it sets `firstRiffFrames_` and adds the last index entries. A file with a
  // single RIFF list gets no standard indexes and relies on "idx1". If a later write fails, a
  // second call skips the closing and writes the headers again.
  if (riffOpen_) CloseRiff(riffs_ > 1);
  if (riffs_ > 1) WriteSuperIndexes();
  WriteAt(mainHeaderAt_ + offsetof(MainHeader, totalFrames), &firstRiffFrames_, 4);
  WriteAt(mainHeaderAt_ + offsetof(MainHeader, suggestedBufferSize), &largestChunk_, 4);
  WriteAt(streams_[kVideo].headerAt + offsetof(StreamHeader, suggestedBufferSize), &largestChunk_, 4);
  for (const Stream& stream : streams_)
    WriteAt(stream.headerAt + offsetof(StreamHeader, length), &stream.chunks, 4);
}

void AviWriter::Sync() {
  // `fsync` gives EINVAL for a descriptor that does not support syncing, which is not treated as a
  // failed write.
  if (fsync(fd_) != 0 && errno != EINVAL) throw WriteErrorStatus(errno);
}

}  // namespace qz::media
