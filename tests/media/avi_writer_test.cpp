/*
 * Writes short movies with AviWriter and checks the files in three ways: a walk over the raw
 * records that follows the indexes, a read back through MovieReader, and a decode by ffprobe and
 * ffmpeg, which must be installed. Frames and texts come from their number alone, so a check
 * computes the expected bytes anew. A test calls WriteMovie, then Walk, then ExpectFramesRead with
 * the counts of frames and texts that went in. Small limits make short movies spread over several
 * RIFF lists.
 */
#include "media/avi_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "media/movie_reader.h"
#include "support/files.h"

namespace qz::media {
namespace {

using test::RunCommand;
using test::TempDir;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr size_t kFrameBytes = kWidth * kHeight * 4;

// Frame `i` as the file holds it: blue, green, red and a fourth byte, bottom row first.
std::vector<uint8_t> Frame(uint32_t i) {
  std::vector<uint8_t> bytes(kFrameBytes);
  // A row is 256 bytes, so at * 7 alone would repeat in each row once cut to a byte. at / 997
  // grows by one about every four rows, which lets an upside-down picture be told apart.
  for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<uint8_t>(at * 7 + i * 31 + at / 997);
  return bytes;
}

// The same frame with its top row first, as a decoder gives it.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> rows;
  for (uint32_t y = kHeight; y-- > 0;) {
    rows.insert(rows.end(), frame.begin() + y * kWidth * 4, frame.begin() + (y + 1) * kWidth * 4);
  }
  return rows;
}

// Texts of odd and even lengths. A sample has at least two bytes: the demuxer drops shorter ones.
std::vector<uint8_t> Text(uint32_t i) {
  // Lengths run from 2 to 102: texts 0 to 3 have 2, 39, 76 and 12 bytes, and one of 39 needs a
  // padding byte after it.
  return std::vector<uint8_t>(2 + i * 37 % 101, static_cast<uint8_t>('a' + i % 26));
}

// What a walk through the file's records finds, each index checked against the chunks it lists.
struct Layout {
  std::vector<uint32_t> riffTypes;
  uint64_t largestRiff = 0;  // In bytes, its header included.
  uint32_t mainFrames = 0;
  uint32_t extendedFrames = 0;  // 0 without an "odml" list.
  std::vector<uint32_t> streamLengths;
  std::vector<std::vector<uint32_t>> superIndexDurations;  // For each stream; empty where room is left.
  size_t firstIndexEntries = 0;
  size_t standardIndexes = 0;
  bool indexesHold = true;
};

// Gives 0 past the end of the file, so an index entry with a wrong offset fails in ChunkAt instead
// of reading out of bounds.
uint32_t At32(const std::string& file, uint64_t offset) {
  uint32_t value = 0;
  if (offset + 4 <= file.size()) std::memcpy(&value, file.data() + offset, 4);
  return value;
}

// Whether a chunk with `id` and `size` starts at `offset`.
bool ChunkAt(const std::string& file, uint64_t offset, uint32_t id, uint32_t size) {
  return At32(file, offset) == id && At32(file, offset + 4) == size;
}

// The index of indexes stands in the headers, ahead of the standard indexes that it names, so its
// entries and the standard indexes are collected on the way and compared after the walk. The other
// entries are checked as they are met.
Layout Walk(const std::string& file) {
  Layout layout;
  const ByteSpan bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  std::vector<std::vector<SuperIndexEntry>> superIndexes;
  std::map<uint64_t, uint32_t> standardIndexSizes;  // By offset.
  ByteReader top(bytes);
  while (!top.atEnd()) {
    const uint64_t riffAt = top.position();
    const auto riff = top.Read<ChunkHeader>();
    EXPECT_EQ(riff.id, kRiff);
    layout.largestRiff = std::max<uint64_t>(layout.largestRiff, riff.size + 8);
    ByteReader lists = top.TakeReader(riff.size);
    layout.riffTypes.push_back(lists.Read<uint32_t>());
    uint64_t moviAt = 0;
    while (!lists.atEnd()) {
      const auto chunk = lists.Read<ChunkHeader>();
      // The position counts from the end of the RIFF header, hence the 8. At the first list of a
      // file it is 12, so the body starts at 20, where the list's type stands.
      const uint64_t bodyAt = riffAt + 8 + lists.position();
      ByteReader body = lists.TakeReader(chunk.size);
      if (chunk.id == kIndex) {
        layout.firstIndexEntries = chunk.size / sizeof(IndexEntry);
        while (!body.atEnd()) {
          const auto entry = body.Read<IndexEntry>();
          // Offsets in this index count from the type of the "movi" list and name a chunk's
          // header, so the first chunk is at 4. The list has to come before the index, or moviAt
          // is still 0.
          layout.indexesHold &= ChunkAt(file, moviAt + entry.offset, entry.id, entry.size);
        }
        continue;
      }
      const uint32_t type = body.Read<uint32_t>();
      if (chunk.id != kList) continue;
      if (type == kMovieList) {
        moviAt = bodyAt;
        while (!body.atEnd()) {
          const uint64_t at = bodyAt + body.position();
          const auto inner = body.Read<ChunkHeader>();
          // The size leaves out the padding byte of an odd chunk: a text of 39 bytes takes 40.
          // Without it the next header would be read one byte early.
          ByteReader data = body.TakeReader(inner.size + (inner.size & 1));
          // The low 16 bits of an id are its first two characters, which the standard indexes of
          // both streams share.
          if ((inner.id & 0xFFFF) != (StandardIndexId(0) & 0xFFFF)) continue;
          ++layout.standardIndexes;
          // Entries in the index of indexes count the 8 bytes of header too.
          standardIndexSizes[at] = inner.size + 8;
          const auto header = data.Read<StandardIndexHeader>();
          EXPECT_EQ(header.entriesInUse * sizeof(StandardIndexEntry) + sizeof header, inner.size);
          for (uint32_t i = 0; i < header.entriesInUse; ++i) {
            const auto entry = data.Read<StandardIndexEntry>();
            // These entries name a chunk's data, not its header, which starts 8 bytes earlier.
            layout.indexesHold &=
                ChunkAt(file, header.baseOffset + entry.offset - 8, header.chunkId, entry.size);
          }
        }
      } else if (type == kHeaderList) {
        while (!body.atEnd()) {
          const auto header = body.Read<ChunkHeader>();
          ByteReader part = body.TakeReader(header.size);
          if (header.id == kMainHeader) layout.mainFrames = part.Read<MainHeader>().totalFrames;
          if (header.id != kList) continue;
          const uint32_t listType = part.Read<uint32_t>();
          while (!part.atEnd()) {
            const auto record = part.Read<ChunkHeader>();
            ByteReader content = part.TakeReader(record.size);
            if (record.id == kStreamHeader)
              layout.streamLengths.push_back(content.Read<StreamHeader>().length);
            // Opens the stream's list here, so that a stream without an index of indexes still has
            // an empty one. The format has to come before the index, which goes to the last list.
            if (record.id == kStreamFormat && listType == kStreamList) superIndexes.emplace_back();
            if (record.id == kSuperIndex) {
              const auto index = content.Read<SuperIndexHeader>();
              for (uint32_t i = 0; i < index.entriesInUse; ++i)
                superIndexes.back().push_back(content.Read<SuperIndexEntry>());
            }
            if (record.id == kExtendedHeader && listType == kExtendedHeaderList)
              layout.extendedFrames = content.Read<ExtendedHeader>().totalFrames;
          }
        }
      }
    }
  }
  for (const std::vector<SuperIndexEntry>& entries : superIndexes) {
    layout.superIndexDurations.emplace_back();
    for (const SuperIndexEntry& entry : entries) {
      layout.superIndexDurations.back().push_back(entry.duration);
      // The count comes first: operator[] alone would add a missing offset with size 0.
      layout.indexesHold &=
          standardIndexSizes.count(entry.offset) && standardIndexSizes[entry.offset] == entry.size;
    }
  }
  return layout;
}

struct Written {
  uint32_t frames = 0;
  uint32_t texts = 0;
  KPLIBError_enum refusal = QZ_OK;
};

// Writes `frames` frames, each with a text, and a last frame of `lastFrameBytes` when that is not 0.
Written WriteMovie(const std::string& path, uint32_t frames, AviWriterLimits limits,
                   size_t lastFrameBytes = 0) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  AviVideoStream stream;
  stream.width = kWidth;
  stream.height = kHeight;
  stream.bitCount = 32;
  stream.rate = 25;
  Written written;
  AviWriter writer(fd, stream, true, 103, limits);
  try {
    for (uint32_t i = 0; i < frames; ++i) {
      writer.WriteVideo(Frame(i));
      written.frames = i + 1;
      writer.WriteText(Text(i));
      written.texts = i + 1;
    }
    if (lastFrameBytes) writer.WriteVideo(std::vector<uint8_t>(lastFrameBytes));
  } catch (KPLIBError_enum status) {
    written.refusal = status;
  }
  // Needed after a refusal too: the file has to be completed around the chunks accepted so far
  // before it is read back.
  writer.Finish();
  EXPECT_EQ(writer.frames(), written.frames);
  close(fd);
  return written;
}

// Checks the frames and texts through our reader, in shuffled order, and through `ffmpeg`, against frames
// that it reads from a plain file of raw pictures.
void ExpectFramesRead(const TempDir& folder, const std::string& path, uint32_t frames, uint32_t texts) {
  MovieReader reader(path.c_str());
  EXPECT_EQ(reader.headers().frameCount, frames);
  std::vector<uint32_t> order(frames);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(frames));
  std::vector<uint8_t> pixels(kFrameBytes);
  for (const uint32_t i : order) {
    reader.ReadFrame(i, pixels.data(), kWidth * 4);
    EXPECT_EQ(pixels, TopDown(Frame(i))) << "frame " << i;
    const std::span<const uint8_t> text = reader.Text(i);
    // When a text was refused after its frame was accepted, the last frame has none.
    EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()), i < texts ? Text(i) : std::vector<uint8_t>())
        << "text " << i;
  }

  // -count_frames counts the frames that are decoded, whatever the headers say.
  EXPECT_EQ(
      RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                 "-of csv=p=0 '" +
                 path + "'")
          .output,
      std::to_string(frames) + "\n");
  std::string raw;
  for (uint32_t i = 0; i < frames; ++i) {
    const std::vector<uint8_t> frame = TopDown(Frame(i));
    raw.append(frame.begin(), frame.end());
  }
  test::WriteFile(folder / "frames.raw", raw);
  // The size and checksum of each frame, without the times.
  const std::string hashes = " | awk -F, '!/^#/ {print $5 $6}'";
  const std::string expected =
      RunCommand("ffmpeg -v error -f rawvideo -pix_fmt bgra -s " + std::to_string(kWidth) + "x" +
                 std::to_string(kHeight) + " -i '" + (folder / "frames.raw") + "' -f framemd5 -" + hashes)
          .output;
  // Two failed commands would give equal, empty outputs; the count of lines rules that out.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), frames);
  EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f framemd5 -" + hashes).output, expected);
}

TEST(AviWriter, GoesOnInFurtherRiffListsBeforeOnePassesItsLimit) {
  const TempDir folder;
  const std::string path = folder / "long.avi";
  // At most five frames of 12288 bytes fit in 65536, so 23 need at least five lists, within the
  // eight allowed.
  const AviWriterLimits limits{64 * 1024, 8};
  constexpr uint32_t kFrames = 23;
  EXPECT_EQ(WriteMovie(path, kFrames, limits).refusal, QZ_OK);

  const Layout layout = Walk(test::ReadFile(path));
  EXPECT_TRUE(layout.indexesHold);
  EXPECT_LE(layout.largestRiff, limits.riffBytes);
  ASSERT_GE(layout.riffTypes.size(), 4u);
  EXPECT_EQ(layout.riffTypes[0], kAvi);
  EXPECT_EQ(std::count(layout.riffTypes.begin(), layout.riffTypes.end(), kExtendedAvi),
            layout.riffTypes.size() - 1);
  // The main header counts only the frames of the first list; the total stands here and in the
  // stream lengths.
  EXPECT_EQ(layout.extendedFrames, kFrames);
  EXPECT_EQ(layout.streamLengths, (std::vector<uint32_t>{kFrames, kFrames}));
  // The first RIFF list counts and indexes its own frames, and each stream has one standard index in each.
  EXPECT_EQ(layout.firstIndexEntries, 2 * layout.mainFrames);
  EXPECT_EQ(layout.standardIndexes, 2 * layout.riffTypes.size());
  ASSERT_EQ(layout.superIndexDurations.size(), 2u);
  // A duration is the number of a stream's chunks in one RIFF list, so the first matches the main
  // header and the sum is 23.
  for (const std::vector<uint32_t>& durations : layout.superIndexDurations) {
    EXPECT_EQ(durations.size(), layout.riffTypes.size());
    EXPECT_EQ(durations.front(), layout.mainFrames);
    EXPECT_EQ(std::accumulate(durations.begin(), durations.end(), 0u), kFrames);
  }
  ExpectFramesRead(folder, path, kFrames, kFrames);
}

TEST(AviWriter, AFileWithinOneRiffListKeepsTheRoomForTheExtensionsAsJunk) {
  const TempDir folder;
  const std::string path = folder / "short.avi";
  EXPECT_EQ(WriteMovie(path, 3, {}).refusal, QZ_OK);
  const Layout layout = Walk(test::ReadFile(path));
  EXPECT_TRUE(layout.indexesHold);
  EXPECT_EQ(layout.riffTypes, std::vector<uint32_t>{kAvi});
  EXPECT_EQ(layout.mainFrames, 3u);
  EXPECT_EQ(layout.firstIndexEntries, 6u);
  EXPECT_EQ(layout.standardIndexes, 0u);
  EXPECT_EQ(layout.extendedFrames, 0u);
  EXPECT_EQ(layout.superIndexDurations, std::vector<std::vector<uint32_t>>(2));
  ExpectFramesRead(folder, path, 3, 3);
}

// A refused chunk leaves the file sound with every frame accepted before it.
TEST(AviWriter, RefusesAChunkThatNoRiffListCanHoldAndKeepsWhatCameBefore) {
  struct Case {
    const char* what;
    AviWriterLimits limits;
    size_t lastFrameBytes;
  };
  // Two lists hold at most ten frames, so 100 run out of lists. Seven frames leave lists free, but
  // 65536 bytes and a chunk header are more than a whole one may take.
  for (const Case& test : {Case{"no RIFF list left", {64 * 1024, 2}, 0},
                           Case{"a frame larger than a RIFF list", {64 * 1024, 8}, 64 * 1024}}) {
    const TempDir folder;
    const std::string path = folder / "full.avi";
    const Written written = WriteMovie(path, test.lastFrameBytes ? 7 : 100, test.limits, test.lastFrameBytes);
    EXPECT_EQ(written.refusal, QZ_ERROR_AVI_FILE_TOO_LARGE) << test.what;
    EXPECT_TRUE(Walk(test::ReadFile(path)).indexesHold) << test.what;
    EXPECT_GT(written.frames, 0u) << test.what;
    // The counts come from the writer, as the place of the refusal depends on the room that
    // headers and indexes take.
    ExpectFramesRead(folder, path, written.frames, written.texts);
  }
}

}  // namespace
}  // namespace qz::media
