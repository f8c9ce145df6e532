#include "media/avi_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "media/avi_layout.h"

namespace qz::media {
namespace {

constexpr uint32_t kRecordList = FourCC("rec ");  // A group of chunks inside "movi".
constexpr uint64_t kListHeaderBytes = 12;         // "LIST" or "RIFF", size, type.
constexpr size_t kEntriesPerRead = 4096;

struct StreamChunks {
  int32_t stream = -1;  // The stream's place in the stream list; -1 for none.
  std::vector<AviChunk> chunks;
};

// "##pc" changes the palette of a video stream; it is no frame.
bool IsPaletteChange(uint32_t id) { return (id >> 16) == (FourCC("00pc") >> 16); }

void Add(uint32_t id, AviChunk chunk, StreamChunks& video, StreamChunks& text) {
  const int32_t stream = ChunkStream(id);
  if (stream < 0) return;
  if (stream == video.stream && !IsPaletteChange(id)) video.chunks.push_back(chunk);
  if (stream == text.stream) text.chunks.push_back(chunk);
}

// Reads `count` records of type `Entry` from `offset` in blocks, handing each to `take`.
template <class Entry, class Take>
bool ReadEntries(int fd, uint64_t offset, uint64_t count, Take take) {
  std::vector<Entry> block;
  while (count) {
    block.resize(std::min<uint64_t>(count, kEntriesPerRead));
    if (!ReadFileAt(fd, offset, block.data(), block.size() * sizeof(Entry))) return false;
    for (const Entry& entry : block) take(entry);
    offset += block.size() * sizeof(Entry);
    count -= block.size();
  }
  return true;
}

// The standard indexes of one stream. False when it has none, one cannot be read, or they list more chunks
// than the file has room for (an index of indexes may name one standard index many times).
bool ReadStandardIndexes(int fd, uint64_t fileSize, const std::vector<SuperIndexEntry>& indexes,
                         std::vector<AviChunk>& chunks) {
  if (indexes.empty()) return false;
  const uint64_t room = fileSize / sizeof(ChunkHeader);
  for (const SuperIndexEntry& index : indexes) {
    struct [[gnu::packed]] {
      ChunkHeader chunk;
      StandardIndexHeader header;
    } head{};
    if (index.offset > fileSize || !ReadFileAt(fd, index.offset, &head, sizeof head)) return false;
    const StandardIndexHeader& header = head.header;
    const uint64_t entriesAt = index.offset + sizeof head;
    if (header.type != kIndexOfChunks || header.longsPerEntry != sizeof(StandardIndexEntry) / 4 ||
        head.chunk.size < sizeof header ||
        (head.chunk.size - sizeof header) / sizeof(StandardIndexEntry) < header.entriesInUse ||
        (fileSize - entriesAt) / sizeof(StandardIndexEntry) < header.entriesInUse ||
        room - chunks.size() < header.entriesInUse) {
      return false;
    }
    chunks.reserve(chunks.size() + header.entriesInUse);
    // The entries give the place of the data; the chunk's header lies before it.
    if (!ReadEntries<StandardIndexEntry>(fd, entriesAt, header.entriesInUse, [&](StandardIndexEntry entry) {
          chunks.push_back(
              {header.baseOffset + entry.offset - sizeof(ChunkHeader), entry.size & ~kNotAKeyFrame});
        })) {
      return false;
    }
  }
  return true;
}

// "idx1" of the first RIFF list. False when there is none or it cannot be read.
bool ReadOldIndex(int fd, uint64_t fileSize, StreamChunks& video, StreamChunks& text) {
  ChunkHeader riff{};
  if (!ReadFileAt(fd, 0, &riff, sizeof riff)) return false;
  const uint64_t end = std::min<uint64_t>(fileSize, sizeof riff + uint64_t{riff.size});
  uint64_t movie = 0;  // Where the word "movi" lies.
  for (uint64_t at = kListHeaderBytes; at + sizeof(ChunkHeader) <= end;) {
    ChunkHeader chunk{};
    uint32_t type = 0;
    if (!ReadFileAt(fd, at, &chunk, sizeof chunk)) return false;
    if (chunk.id == kList && ReadFileAt(fd, at + sizeof chunk, &type, sizeof type) && type == kMovieList) {
      movie = at + sizeof chunk;
    } else if (chunk.id == kIndex && movie) {
      const uint64_t count = std::min<uint64_t>(chunk.size, end - at - sizeof chunk) / sizeof(IndexEntry);
      IndexEntry first{};
      if (count && !ReadFileAt(fd, at + sizeof chunk, &first, sizeof first)) return false;
      // The offsets count from "movi", or, in the files of some writers, from the start of the file.
      const uint64_t base = first.offset > movie ? 0 : movie;
      return ReadEntries<IndexEntry>(fd, at + sizeof chunk, count, [&](IndexEntry entry) {
        Add(entry.id, {base + entry.offset, entry.size}, video, text);
      });
    }
    at += sizeof chunk + chunk.size + (chunk.size & 1);
  }
  return false;
}

// Where a list lies: the chunks of the streams are in "movi", or in a "rec " list directly inside it.
enum class ListLevel { kRiff, kMovie, kRecord };

// The chunks of a list that lies from `at` to `end`, found from their headers.
void ScanList(int fd, uint64_t at, uint64_t end, ListLevel level, StreamChunks& video, StreamChunks& text) {
  while (at + sizeof(ChunkHeader) <= end) {
    ChunkHeader chunk{};
    if (!ReadFileAt(fd, at, &chunk, sizeof chunk)) return;
    const uint64_t next = at + sizeof chunk + chunk.size + (chunk.size & 1);
    uint32_t type = 0;
    if (chunk.id == kList) {
      const bool typed = ReadFileAt(fd, at + sizeof chunk, &type, sizeof type);
      if (typed && level == ListLevel::kRiff && type == kMovieList)
        ScanList(fd, at + kListHeaderBytes, std::min(end, next), ListLevel::kMovie, video, text);
      if (typed && level == ListLevel::kMovie && type == kRecordList)
        ScanList(fd, at + kListHeaderBytes, std::min(end, next), ListLevel::kRecord, video, text);
    } else if (level != ListLevel::kRiff) {
      Add(chunk.id, {at, chunk.size}, video, text);
    }
    at = next;
  }
}

// A file without an index: the movie lists of every RIFF list, chunk by chunk.
void ScanMovieLists(int fd, uint64_t fileSize, StreamChunks& video, StreamChunks& text) {
  for (uint64_t at = 0; at + kListHeaderBytes <= fileSize;) {
    ChunkHeader riff{};
    if (!ReadFileAt(fd, at, &riff, sizeof riff) || riff.id != kRiff) return;
    const uint64_t next = at + sizeof riff + riff.size + (riff.size & 1);
    ScanList(fd, at + kListHeaderBytes, std::min(fileSize, next), ListLevel::kRiff, video, text);
    at = next;
  }
}

// Whether the file holds an empty chunk of `stream` where the index says. A damaged index that calls a
// picture empty does not hide it.
bool HoldsNothing(int fd, const AviChunk& chunk, int32_t stream) {
  ChunkHeader header{};
  return ReadFileAt(fd, chunk.offset, &header, sizeof header) && header.size == 0 &&
         ChunkStream(header.id) == stream;
}

}  // namespace

int32_t ChunkStream(uint32_t id) {
  const uint32_t tens = (id & 0xFF) - '0';
  const uint32_t units = (id >> 8 & 0xFF) - '0';
  return tens < 10 && units < 10 ? static_cast<int32_t>(tens * 10 + units) : -1;
}

AviIndex::AviIndex(int fd, const AviHeaders& headers) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return;
  const auto fileSize = static_cast<uint64_t>(info.st_size);
  fileSize_ = fileSize;
  StreamChunks video{headers.videoStream, {}};
  StreamChunks text{headers.textStream, {}};
  const bool videoIndexed = ReadStandardIndexes(fd, fileSize, headers.videoIndexes, video.chunks);
  const bool textIndexed =
      text.stream < 0 || ReadStandardIndexes(fd, fileSize, headers.textIndexes, text.chunks);
  if (!videoIndexed || !textIndexed) {
    StreamChunks oldVideo{videoIndexed ? -1 : video.stream, {}};
    StreamChunks oldText{textIndexed ? -1 : text.stream, {}};
    if (!ReadOldIndex(fd, fileSize, oldVideo, oldText)) {
      oldVideo.chunks.clear();
      oldText.chunks.clear();
      ScanMovieLists(fd, fileSize, oldVideo, oldText);
    }
    if (!videoIndexed) video.chunks = std::move(oldVideo.chunks);
    if (!textIndexed) text.chunks = std::move(oldText.chunks);
  }
  // Frames are numbered in 32 bits.
  if (video.chunks.size() > UINT32_MAX) video.chunks.resize(UINT32_MAX);
  for (const AviChunk& chunk : video.chunks)
    AddVideo(chunk.size == 0 && HoldsNothing(fd, chunk, video.stream));
  texts_ = std::move(text.chunks);
}

void AviIndex::AddVideo(bool empty) {
  if (empty) {
    if (!emptyVideo_.empty() && emptyVideo_.back().first + emptyVideo_.back().count == videoChunks_) {
      ++emptyVideo_.back().count;
    } else {
      emptyVideo_.push_back({videoChunks_, 1, emptyChunks_});
    }
    ++emptyChunks_;
  }
  ++videoChunks_;
}

const AviIndex::EmptyRun* AviIndex::RunAtOrBefore(uint64_t chunk) const {
  const auto after = std::upper_bound(emptyVideo_.begin(), emptyVideo_.end(), chunk,
                                      [](uint64_t value, const EmptyRun& run) { return value < run.first; });
  return after == emptyVideo_.begin() ? nullptr : &*std::prev(after);
}

uint32_t AviIndex::EmptyBefore(uint64_t chunk) const {
  const EmptyRun* run = RunAtOrBefore(chunk);
  return run ? run->before + static_cast<uint32_t>(std::min<uint64_t>(run->count, chunk - run->first)) : 0;
}

bool AviIndex::StoredAheadOfItsTime(MovieStart start) const {
  const uint32_t leading = LeadingEmpty();
  if (start.firstChunk <= leading || start.firstChunk >= videoChunks_) return false;
  // The decoder brings its first picture out with the chunk after those of the pictures that it held back.
  // Where each chunk lies at its time, those chunks lie no further apart than the times of the first two
  // pictures: a longer stretch begins with a first chunk that the writer put ahead of its time.
  const uint64_t heldBack = start.firstChunk - EmptyBefore(start.firstChunk);
  const uint64_t apart = start.secondChunk > start.firstChunk ? start.secondChunk - start.firstChunk : 1;
  // The writer leaves the time of a first chunk that it put ahead empty just after it. Where each chunk lies
  // at its time, the empty chunks there are the frames between the first two pictures, no more: the others
  // before the first picture's chunk are frames left out among the pictures that the decoder held back.
  const EmptyRun* afterFirst = RunAtOrBefore(uint64_t{leading} + 1);
  const uint32_t emptyAfterFirst = afterFirst && afterFirst->first == leading + 1 ? afterFirst->count : 0;
  return start.firstChunk - leading > heldBack * apart && emptyAfterFirst >= apart;
}

uint32_t AviIndex::LeadingEmpty() const {
  return !emptyVideo_.empty() && emptyVideo_.front().first == 0 ? emptyVideo_.front().count : 0;
}

std::optional<uint32_t> AviIndex::PictureOf(uint32_t frame, MovieStart start) const {
  const uint32_t firstChunk = start.firstChunk;
  const uint32_t leading = LeadingEmpty();
  if (frame < leading) return std::nullopt;
  const bool ownTime = StoredAheadOfItsTime(start);
  if (frame >= videoChunks_ || emptyChunks_ == videoChunks_ || firstChunk >= videoChunks_)
    return ownTime ? frame - firstChunk : frame - leading;
  // The chunk of the frame's time, counted in 64 bits: it may lie past the last frame.
  const uint64_t chunk = ownTime ? std::max(frame, firstChunk) : uint64_t{firstChunk} + (frame - leading);
  const auto picture = static_cast<uint32_t>(chunk - firstChunk);
  const bool emptyAtEnd =
      !emptyVideo_.empty() && emptyVideo_.back().first + emptyVideo_.back().count == videoChunks_;
  const uint32_t lastFull = (emptyAtEnd ? emptyVideo_.back().first : videoChunks_) - 1;  // Holds data.
  if (chunk > lastFull) {
    // Past the last chunk that holds data the decoder gives the pictures that it held back, one for each
    // such chunk before the first picture's, and then has no more: the frames left show the last one.
    if (lastFull < firstChunk) return picture;
    const uint32_t heldBack = firstChunk - EmptyBefore(firstChunk);
    return std::min<uint64_t>(picture, uint64_t{lastFull} - firstChunk + heldBack);
  }
  const EmptyRun* run = RunAtOrBefore(chunk);
  // The chunk that brought the first picture out holds data: a run that covers it is one that the decoder
  // did not see, where the stamps of a damaged file disagree with its index, and the frame keeps its number.
  if (!run || chunk - run->first >= run->count || run->first <= firstChunk) return picture;
  // An empty chunk brings no picture out: the frame shows the one before.
  return run->first - 1 - firstChunk;
}

std::optional<AviChunk> AviIndex::TextOf(uint32_t frame) const {
  if (frame >= texts_.size()) return std::nullopt;
  return texts_[frame];
}

}  // namespace qz::media
