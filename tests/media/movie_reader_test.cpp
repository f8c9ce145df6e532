#include "media/movie_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "media/avi_index.h"
#include "media/avi_writer.h"
#include "media/shared_file.h"
#include "support/files.h"

namespace qz::media {
namespace {

using test::BytesRead;
using test::TempDir;

constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;
constexpr size_t kFrameBytes = kWidth * kHeight * 4;

// Picture `i`, alike as the file holds it and as the reader gives it: every row the same.
std::vector<uint8_t> Picture(uint32_t i) {
  std::vector<uint8_t> bytes(kFrameBytes);
  for (size_t at = 0; at < bytes.size(); ++at)
    bytes[at] = static_cast<uint8_t>(at % (kWidth * 4) * 3 + i * 29);
  return bytes;
}

std::vector<uint8_t> Text(uint32_t i) {
  return std::vector<uint8_t>(2 + i % 5, static_cast<uint8_t>('a' + i));
}

enum class Form { kPlain, kExtended, kWithoutIndex };

// Frames whose chunk is empty, the first among them, and one text chunk that is empty.
constexpr uint32_t kFrames = 40;
bool Empty(uint32_t frame) { return frame < 2 || (frame >= 9 && frame < 14) || frame == 25 || frame == 39; }
constexpr uint32_t kEmptyText = 7;

void WriteMovie(const std::string& path, Form form) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  AviVideoStream stream;
  stream.width = kWidth;
  stream.height = kHeight;
  stream.bitCount = 32;
  stream.rate = 25;
  AviWriterLimits limits;
  if (form == Form::kExtended) limits = {8 * 1024, 16};
  AviWriter writer(fd, stream, true, 16, limits);
  for (uint32_t i = 0; i < kFrames; ++i) {
    writer.WriteVideo(Empty(i) ? std::vector<uint8_t>() : Picture(i));
    writer.WriteText(i == kEmptyText ? std::vector<uint8_t>() : Text(i));
  }
  writer.Finish();
  if (form == Form::kWithoutIndex) {
    // "idx1" ends the file: 8 bytes of header and 16 for each chunk.
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    ASSERT_EQ(ftruncate(fd, info.st_size - 8 - 2 * kFrames * 16), 0);
  }
  close(fd);
}

// Reads every frame and text, in shuffled order and then in order, into and out of the gaps.
void ExpectFramesAsWritten(MovieReader& reader, const std::string& label) {
  ASSERT_EQ(reader.headers().frameCount, kFrames);
  std::vector<uint32_t> order(kFrames);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (uint32_t i = 0; i < kFrames; ++i) order.push_back(i);
  std::vector<uint8_t> pixels(kFrameBytes);
  for (const uint32_t i : order) {
    uint32_t shown = i;
    while (shown > 0 && Empty(shown)) --shown;
    // Before the first picture there is nothing to show.
    const std::vector<uint8_t> expected = Empty(shown) ? std::vector<uint8_t>(kFrameBytes) : Picture(shown);
    reader.ReadFrame(i, pixels.data(), kWidth * 4);
    EXPECT_EQ(pixels, expected) << label << " frame " << i;
    const std::span<const uint8_t> text = reader.Text(i);
    EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()),
              i == kEmptyText ? std::vector<uint8_t>() : Text(i))
        << label << " text " << i;
  }
}

TEST(MovieReader, FramesStoredAsEmptyChunksShowThePictureBeforeThem) {
  for (const Form form : {Form::kPlain, Form::kExtended, Form::kWithoutIndex}) {
    const TempDir folder;
    const std::string path = folder / "gaps.avi";
    WriteMovie(path, form);
    MovieReader reader(path.c_str());
    ExpectFramesAsWritten(reader, "form " + std::to_string(int(form)));
  }
}

// A decoder that holds `delay` pictures back, run over the chunks of the movie that `WriteMovie` makes: at
// each place, the number of the picture last brought out, if any. A chunk that holds data brings out a
// picture numbered by its place counted from the first one that brought one out; once the data ends, each
// further place brings out one that the decoder held back, numbered on from the one before.
std::vector<std::optional<uint32_t>> PicturesShown(uint32_t delay, MovieStart& start) {
  uint32_t lastFull = 0;
  for (uint32_t chunk = 0; chunk < kFrames; ++chunk) lastFull = Empty(chunk) ? lastFull : chunk;
  std::vector<std::optional<uint32_t>> shown;
  std::optional<uint32_t> last;
  uint32_t fed = 0;
  uint32_t held = 0;
  for (uint32_t chunk = 0; chunk < 2 * kFrames; ++chunk) {
    if (chunk <= lastFull && !Empty(chunk)) {
      if (++fed <= delay) {
        ++held;
      } else {
        if (!last) start = {chunk, chunk + 1};
        if (last == 0u) start.secondChunk = chunk;
        last = chunk - start.firstChunk;
      }
    } else if (chunk > lastFull && held) {
      --held;
      last = *last + 1;
    }
    shown.push_back(last);
  }
  return shown;
}

TEST(AviIndex, FramesFollowTheChunksThatBringTheirPicturesOutOfADecoderThatHoldsThemBack) {
  const TempDir folder;
  const std::string path = folder / "gaps.avi";
  WriteMovie(path, Form::kPlain);
  const SharedFile file = SharedFile::OpenForReading(path.c_str());
  AviHeaders headers;
  ASSERT_EQ(ReadAviHeaders(file.fd(), headers), MovieResult::kOk);
  const AviIndex index(file.fd(), headers);
  constexpr uint32_t kLeading = 2;
  for (const uint32_t delay : {0u, 1u, 2u, 4u}) {
    MovieStart start{};
    const std::vector<std::optional<uint32_t>> shown = PicturesShown(delay, start);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
      // Frames are counted from the first chunk that holds data, the empty ones before it show nothing.
      const std::optional<uint32_t> expected =
          frame < kLeading ? std::nullopt : shown[frame - kLeading + start.firstChunk];
      EXPECT_EQ(index.PictureOf(frame, start), expected) << "delay " << delay << " frame " << frame;
    }
  }
}

template <class Record>
void Append(std::string& bytes, const Record& record) {
  bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
}

TEST(MovieReader, AnIndexOfIndexesThatNamesOneIndexOverAndOverIsNotBelieved) {
  const TempDir folder;
  const std::string path = folder / "repeated.avi";
  WriteMovie(path, Form::kPlain);
  std::string bytes = test::ReadFile(path);
  // A standard index of 64 Ki entries at the end of the file, and in place of the room that the writer
  // keeps for the video's index of indexes, one whose every entry names it.
  constexpr uint32_t kEntries = 1 << 16;
  const uint64_t standardAt = bytes.size();
  const uint32_t standardBytes = sizeof(ChunkHeader) + sizeof(StandardIndexHeader) + kEntries * 8;
  Append(bytes, ChunkHeader{StandardIndexId(0), standardBytes - 8});
  Append(bytes, StandardIndexHeader{2, 0, kIndexOfChunks, kEntries, kUncompressedChunk, 0, 0});
  for (uint32_t i = 0; i < kEntries; ++i) Append(bytes, StandardIndexEntry{100, 16});
  const size_t room = bytes.find("JUNK");
  ASSERT_NE(room, std::string::npos);
  uint32_t roomSize = 0;
  std::memcpy(&roomSize, bytes.data() + room + 4, 4);
  const uint32_t named = (roomSize - sizeof(SuperIndexHeader)) / sizeof(SuperIndexEntry);
  std::string superIndex;
  Append(superIndex, ChunkHeader{kSuperIndex, roomSize});
  Append(superIndex, SuperIndexHeader{4, 0, kIndexOfIndexes, named, kUncompressedChunk, {}});
  for (uint32_t i = 0; i < named; ++i)
    Append(superIndex, SuperIndexEntry{standardAt, standardBytes, kEntries});
  superIndex.resize(sizeof(ChunkHeader) + roomSize);
  bytes.replace(room, superIndex.size(), superIndex);
  test::WriteFile(path, bytes);

  // Believed, it would have the index take it in `named` times over. "idx1" stands in for it.
  const SharedFile file = SharedFile::OpenForReading(path.c_str());
  AviHeaders headers;
  ASSERT_EQ(ReadAviHeaders(file.fd(), headers), MovieResult::kOk);
  ASSERT_EQ(headers.videoIndexes.size(), named);
  const uint64_t before = BytesRead();
  const AviIndex index(file.fd(), headers);
  EXPECT_LT(BytesRead() - before, 2 * standardBytes);
  EXPECT_EQ(index.videoChunks(), kFrames);
  EXPECT_EQ(index.PictureOf(12, {2, 3}), 8u - 2u);  // Frame 8 counted from the first picture, frame 2.
}

}  // namespace
}  // namespace qz::media
