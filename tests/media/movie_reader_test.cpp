#include "media/movie_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "media/avi_writer.h"
#include "support/files.h"

namespace qz::media {
namespace {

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

TEST(MovieReader, FramesStoredAsEmptyChunksShowThePictureBeforeThem) {
  for (const Form form : {Form::kPlain, Form::kExtended, Form::kWithoutIndex}) {
    const TempDir folder;
    const std::string path = folder / "gaps.avi";
    WriteMovie(path, form);
    MovieReader reader(path.c_str());
    ASSERT_EQ(reader.headers().frameCount, kFrames);
    std::vector<uint32_t> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    // In order too, into and out of the gaps.
    for (uint32_t i = 0; i < kFrames; ++i) order.push_back(i);
    std::vector<uint8_t> pixels(kFrameBytes);
    for (const uint32_t i : order) {
      uint32_t shown = i;
      while (shown > 0 && Empty(shown)) --shown;
      // Before the first picture there is nothing to show.
      const std::vector<uint8_t> expected = Empty(shown) ? std::vector<uint8_t>(kFrameBytes) : Picture(shown);
      reader.ReadFrame(i, pixels.data(), kWidth * 4);
      EXPECT_EQ(pixels, expected) << int(form) << " frame " << i;
      const std::span<const uint8_t> text = reader.Text(i);
      EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()),
                i == kEmptyText ? std::vector<uint8_t>() : Text(i))
          << int(form) << " text " << i;
    }
  }
}

}  // namespace
}  // namespace qz::media
