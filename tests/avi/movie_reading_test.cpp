// Reading movies through both generations: what opening reads, and frames that the file stores empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "avi/refnum/avi_refnum.h"
#include "qzocore/qzocore.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::avi {
namespace {

using test::BytesRead;
using test::RunCommand;
using test::TempDir;
using test::TestImage;

// The blue, green and red of each pixel, row after row; a grey pixel gives its value three times.
std::string BgrBytes(const Image& image) {
  std::string bytes;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t at = size_t(y) * image.lineWidth + x;
      if (image.pixelType == QZ_IMAGE_U8) {
        bytes.append(3, static_cast<char>(static_cast<const uint8_t*>(image.pixels)[at]));
      } else {
        bytes.append(static_cast<const char*>(image.pixels) + 4 * at, 3);
      }
    }
  }
  return bytes;
}

TEST(MovieReading, FramesStoredAsEmptyChunksRepeatThePictureBeforeThemInBothGenerations) {
  // `select` keeps the stamps of the frames it leaves, and the AVI muxer fills each gap with empty chunks.
  // Every source picture differs from the others. MPEG-4 with B-frames stores its pictures out of order,
  // and its decoder gives each one a chunk later than it came: the gaps, one of them just after a key
  // frame, fall on other chunks than the frames that they leave out. Where the second frame is left out,
  // the encoder's stamps leave a second chunk empty, which the decoder's delay swallows: the movie has a
  // frame more than its source, and that frame shows the last picture. Where the first frames are left
  // out, the muxer puts the first picture's chunk at the start, ahead of its time, and the empty chunks
  // after it stand for the frames left out: the frames up to the first picture's time show it. H.264 holds
  // two pictures back, and a frame left out among them leaves empty chunks before the first picture's
  // chunk where the first chunk lies at its time.
  constexpr size_t kPictureBytes = 64 * 48 * 3;
  const std::set<uint32_t> gaps = {5, 6, 7, 13, 20};
  const std::set<uint32_t> openingGaps = {0, 1, 2, 10, 12, 30, 31, 32, 33, 34, 35, 36, 37};
  struct Case {
    const char* arguments;
    ImageType type;
    std::set<uint32_t> dropped;
    uint32_t sourceFrames;
    uint32_t frames;
  };
  const Case cases[] = {
      {"-c:v ffv1 -g 12 -pix_fmt bgr0", QZ_IMAGE_RGB32, gaps, 30, 30},
      {"-c:v mpeg4 -g 12 -bf 2 -q:v 3", QZ_IMAGE_RGB32, gaps, 30, 30},
      {"-c:v mpeg4 -g 12 -bf 2 -q:v 3", QZ_IMAGE_RGB32, {1}, 30, 31},
      {"-c:v mpeg4 -g 12 -bf 2 -q:v 3", QZ_IMAGE_RGB32, openingGaps, 40, 39},
      {"-c:v mpeg4 -g 12 -bf 2 -q:v 3", QZ_IMAGE_RGB32, {0, 1}, 40, 39},
      {"-c:v libx264 -g 12 -bf 2 -pix_fmt yuv444p -qp 10", QZ_IMAGE_RGB32, {2}, 40, 41},
      {"-c:v libx264 -g 12 -bf 2 -pix_fmt yuv444p -qp 10", QZ_IMAGE_RGB32, {1, 3, 4}, 40, 43},
      {"-c:v libx264 -g 12 -bf 2 -pix_fmt yuv444p -qp 10", QZ_IMAGE_RGB32, {0, 1, 2}, 40, 38},
      {"-c:v rawvideo -pix_fmt gray", QZ_IMAGE_U8, gaps, 30, 30},
  };
  for (const Case& c : cases) {
    std::string select;
    for (const uint32_t frame : c.dropped)
      select += (select.empty() ? "eq(n," : "+eq(n,") + std::to_string(frame) + ")";
    const std::string label = std::string(c.arguments) + " without " + select;
    const TempDir folder;
    const std::string path = folder / "gaps.avi";
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i \"nullsrc=size=64x48:rate=30:duration=" +
                         std::to_string(c.sourceFrames / 30.0) +
                         ",format=rgb24,geq=r='N*6':g='X*4+N':b='Y*5'\" -vf "
                         "\"select='not(" +
                         select + ")'\" -fps_mode passthrough " + c.arguments + " '" + path + "'")
                  .exitCode,
              0);
    // ffmpeg's own pictures, one for each chunk that holds one.
    const std::string pictures = RunCommand("ffmpeg -v error -threads 1 -i '" + path +
                                            "' -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -")
                                     .output;
    ASSERT_EQ(pictures.size(), kPictureBytes * (c.sourceFrames - c.dropped.size())) << label;
    const size_t decoded = pictures.size() / kPictureBytes;
    // Which of ffmpeg's pictures a frame shows, or `decoded` for none of them.
    const auto pictureIn = [&](const Image& image) {
      const std::string bytes = BgrBytes(image);
      size_t at = 0;
      while (at < decoded && pictures.compare(at * kPictureBytes, kPictureBytes, bytes) != 0) ++at;
      return at;
    };
    // The source frame that a frame shows: the one left before it, or before the first, the first.
    const auto expected = [&](uint32_t frame) {
      frame = std::min(frame, c.sourceFrames - 1);
      while (frame > 0 && c.dropped.count(frame)) --frame;
      while (c.dropped.count(frame)) ++frame;
      return frame - static_cast<size_t>(std::distance(c.dropped.begin(), c.dropped.lower_bound(frame)));
    };
    std::vector<uint32_t> order(c.frames);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(13));
    order.insert(order.end(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 19, 20, 21, c.frames - 1});
    for (uint32_t frame = 0; frame < c.frames; ++frame) order.push_back(frame);

    int32_t session = 0;
    ASSERT_EQ(imgDShowMovieOpen(&session, path.c_str()), QZ_OK) << label;
    uint32_t count = 0;
    ASSERT_EQ(imgDShowGetInfo(session, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr),
              QZ_OK);
    EXPECT_EQ(count, c.frames) << label;
    AviRefnum later;
    ASSERT_EQ(later.Open(path.c_str(), 0, 0, nullptr, -1, 2), QZ_OK) << label;
    EXPECT_EQ(later.frameCount, c.frames) << label;
    for (const uint32_t frame : order) {
      const TestImage first(c.type);
      ASSERT_EQ(imgDShowGetFrame(session, frame, 0, nullptr, first), QZ_OK) << label << " frame " << frame;
      EXPECT_EQ(pictureIn(*first), expected(frame)) << label << " first generation, frame " << frame;
      const TestImage second(c.type);
      later.ReadFrame(*second, frame, nullptr);
      EXPECT_EQ(pictureIn(*second), expected(frame)) << label << " later generation, frame " << frame;
    }
    EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  }
}

TEST(MovieReading, OpeningReadsTheHeadersTheIndexAndTheFirstPictureAndTextsComeWhenAsked) {
  const TempDir folder;
  const std::string path = folder / "long.avi";
  constexpr uint32_t kFrames = 64;
  constexpr int kSide = 256;
  constexpr uint64_t kPictureBytes = kSide * kSide * 4;
  int32_t session = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), "None", -1, 25, 1, 32, 0), QZ_OK);
  const TestImage picture(QZ_IMAGE_RGB32, kSide, kSide);
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < kFrames; ++i) {
    texts.push_back("text of frame " + std::to_string(i) + std::string(i % 11, '*'));
    ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, texts[i].data(), uint32_t(texts[i].size()), picture),
              QZ_OK);
  }
  ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);
  ASSERT_GT(std::filesystem::file_size(path), kFrames * kPictureBytes);

  // Opening decodes the first picture, the later generation twice over, and the first open loads the
  // codec libraries; the rest of the movie stays unread.
  const uint64_t bound = 8 * kPictureBytes;
  uint64_t before = BytesRead();
  ASSERT_EQ(imgDShowMovieOpen(&session, path.c_str()), QZ_OK);
  EXPECT_LT(BytesRead() - before, bound) << "first generation";
  before = BytesRead();
  {
    AviRefnum later;
    ASSERT_EQ(later.Open(path.c_str(), 0, 0, nullptr, -1, 0), QZ_OK);
    EXPECT_LT(BytesRead() - before, bound) << "later generation";
  }

  std::vector<uint32_t> order(kFrames);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(17));
  order.resize(12);
  for (const uint32_t frame : order) {
    Array1D_struct text{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
    ASSERT_EQ(imgDShowGetFrame(session, frame, 0, &text, TestImage(QZ_IMAGE_RGB32)), QZ_OK) << frame;
    EXPECT_EQ(std::string(static_cast<char*>(text.data), text.count), texts[frame]) << frame;
    DisposeArray1DBytes(&text);
  }
  EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
}

}  // namespace
}  // namespace qz::avi
