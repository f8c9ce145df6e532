/*
 * Writes short AVI movies through the video layer's writers and reads them back through its
 * captures, to check pixels, positions, qualities and refusals. Picture makes frames whose bytes
 * follow a formula, SamePixels compares them row by row, and Probe asks ffprobe as a reader
 * outside the library. A movie is opened again only after its writer is gone, so the tests that do
 * both keep the writer in an inner block. The last test asks about the state of a whole process
 * and so runs its checks in child processes.
 */
#include "avi/video_layer/video_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/avi_writer.h"
#include "support/files.h"

namespace qz::avi {
namespace {

using test::RunCommand;
using test::TempDir;

// Values for the back end argument of writers and captures. A movie that kSystem refuses can still
// open with kSystemFirst, as the FFV1 movie in RefusedWritersAndCaptures does.
constexpr uint16_t kSystemFirst = 0;
constexpr uint16_t kSystem = 1;
constexpr uint16_t kCodecLibrary = 2;

// Packs four characters with the first in the lowest byte, so "DIB " gives 0x20424944. The step
// through uint8_t keeps a character above 127 from spreading its sign into the higher bytes. The
// text needs at least four characters.
int32_t Code(const char* text) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

// A frame of `channels` whose bytes differ by frame number and place.
OwnedFrame Picture(int32_t width, int32_t height, int32_t channels, int32_t number) {
  OwnedFrame frame;
  frame.Reset(width, height, channels);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width * channels; ++x) {
      // Rows are placed by pitch, which may exceed width * channels. The sum wraps at 256: frame 1
      // at y = 63, x = 191 gives 37 + 693 + 955 = 1685, stored as 149.
      frame.pixels[static_cast<size_t>(y * frame.frame.rowPitch + x)] =
          static_cast<uint8_t>(number * 37 + y * 11 + x * 5);
    }
  }
  return frame;
}

// Each frame is walked by its own pitch and bytes past the row's pixels are left out, so frames
// with different padding can be equal.
bool SamePixels(const VideoFrame& a, const VideoFrame& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) return false;
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width * a.channels; ++x) {
      if (a.data[y * a.rowPitch + x] != b.data[y * b.rowPitch + x]) return false;
    }
  }
  return true;
}

// With -count_frames ffprobe reads the stream and counts its frames instead of relying on the
// header. The answer is one line, "tag,frames", with its line end.
std::string Probe(const std::string& path) {
  return RunCommand(
             "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
             "stream=codec_tag_string,nb_read_frames -of csv=p=0 '" +
             path + "'")
      .output;
}

TEST(VideoLayer, LosslessMoviesReadBackExactlyThroughEitherBackEnd) {
  struct Case {
    const char* fourcc;
    uint16_t backEnd;
    int32_t channels;
    const char* probed;
  };
  // For the "DIB " movies ffprobe shows a tag of four zero bytes, not the code that the writer was
  // given.
  const Case cases[] = {{"DIB ", kSystem, 3, "[0][0][0][0],3"},
                        {"DIB ", kSystem, 1, "[0][0][0][0],3"},
                        {"Y800", kCodecLibrary, 1, "Y800,3"},
                        {"FFV1", kSystemFirst, 3, "FFV1,3"},
                        {"MPNG", kSystem, 1, "MPNG,3"}};
  const TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir / "movie.avi";
    std::vector<OwnedFrame> frames;
    for (int32_t i = 0; i < 3; ++i) frames.push_back(Picture(7, 5, c.channels, i));
    {
      std::unique_ptr<VideoWriter> writer =
          CreateVideoWriter(path.c_str(), Code(c.fourcc), 25.0, 7, 5, c.backEnd, c.channels > 1, -1);
      ASSERT_TRUE(writer) << c.fourcc;
      for (const OwnedFrame& frame : frames) EXPECT_EQ(WriteFrame(writer.get(), &frame.frame), 1) << c.fourcc;
      // The size is asked while the writer is still open, so it must count what has been written
      // so far.
      EXPECT_GT(GetVideoFileSize(writer.get()), 0) << c.fourcc;
      // Finishing by hand gives a result to check; the destructor at the end of the block could
      // not report one.
      EXPECT_TRUE(FinishVideoWriter(*writer)) << c.fourcc;
    }
    EXPECT_EQ(Probe(path), std::string(c.probed) + "\n") << c.fourcc;
    // The codec library reads every movie here, including those that the system back end wrote.
    std::unique_ptr<VideoCapture> capture = CreateFileCapture(path.c_str(), kCodecLibrary);
    ASSERT_TRUE(capture) << c.fourcc;
    EXPECT_EQ(GetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kFrameCount)), 3);
    EXPECT_EQ(GetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kFramesPerSecond)), 25);
    // Read in reverse, so that every read seeks.
    for (int32_t i = 2; i >= 0; --i) {
      ASSERT_TRUE(
          SetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kPositionFrames), i));
      const VideoFrame* frame = QueryFrame(capture.get());
      ASSERT_TRUE(frame) << c.fourcc << " frame " << i;
      EXPECT_TRUE(SamePixels(*frame, frames[static_cast<size_t>(i)].frame)) << c.fourcc << " frame " << i;
    }
    // Position 3 is the place just after the last of three frames: setting it succeeds, and only
    // the read there finds nothing.
    ASSERT_TRUE(SetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kPositionFrames), 3));
    EXPECT_FALSE(QueryFrame(capture.get())) << "past the last frame";
  }
}

// Writers also take colour as blue, green, red and a spare byte, which no stream keeps: such frames, of a
// pitch wider than their rows, make the same file as their three-byte form.
TEST(VideoLayer, FramesWithASpareByteWriteTheSameMovie) {
  struct Case {
    const char* fourcc;
    uint16_t backEnd;
  };
  // Lossy codecs can take part because the two files are compared with each other, not with the
  // source pixels.
  const Case cases[] = {{"DIB ", kSystem},       {"FFV1", kCodecLibrary}, {"MJPG", kCodecLibrary},
                        {"I420", kCodecLibrary}, {"MPNG", kSystem},       {"FMP4", kSystem}};
  const TempDir dir;
  for (const Case& c : cases) {
    std::string files[2];
    for (int32_t form = 0; form < 2; ++form) {
      files[form] = dir / (std::string("movie") + std::to_string(form) + ".avi");
      std::unique_ptr<VideoWriter> writer =
          CreateVideoWriter(files[form].c_str(), Code(c.fourcc), 25.0, 7, 5, c.backEnd, 1, -1);
      ASSERT_TRUE(writer) << c.fourcc;
      for (int32_t i = 0; i < 2; ++i) {
        const OwnedFrame three = Picture(7, 5, 3, i);
        // Made 8 pixels wide and then narrowed to 7, so every row ends in at least 4 bytes that
        // are not picture. Number i + 1 fills the spare bytes and that tail with other values,
        // which would change the file if a writer used them.
        OwnedFrame four = Picture(8, 5, 4, i + 1);
        four.frame.width = 7;
        for (int32_t y = 0; y < 5; ++y) {
          for (int32_t x = 0; x < 7; ++x) {
            // Pixel x moves from byte 3x to byte 4x of its row; byte 4x + 3 keeps its filler.
            std::memcpy(&four.pixels[static_cast<size_t>(y * four.frame.rowPitch + 4 * x)],
                        &three.pixels[static_cast<size_t>(y * three.frame.rowPitch + 3 * x)], 3);
          }
        }
        EXPECT_EQ(WriteFrame(writer.get(), form ? &four.frame : &three.frame), 1) << c.fourcc;
      }
      EXPECT_TRUE(FinishVideoWriter(*writer)) << c.fourcc;
    }
    EXPECT_EQ(test::ReadFile(files[1]), test::ReadFile(files[0])) << c.fourcc;
  }
}

TEST(VideoLayer, PositionsAreLimitedToTheStream) {
  const TempDir dir;
  const std::string path = dir / "long.avi";
  {
    // This writer is never finished explicitly: its destructor alone must leave a movie that opens
    // with all 100 frames.
    std::unique_ptr<VideoWriter> writer =
        CreateVideoWriter(path.c_str(), Code("DIB "), 10.0, 2, 2, kSystem, 0, -1);
    ASSERT_TRUE(writer);
    const OwnedFrame frame = Picture(2, 2, 1, 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(WriteFrame(writer.get(), &frame.frame), 1);
  }
  std::unique_ptr<VideoCapture> capture = CreateFileCapture(path.c_str(), kSystem);
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->CaptureDomain(), 200);
  const auto position = static_cast<int32_t>(CaptureProperty::kPositionFrames);
  EXPECT_EQ(GetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kFrameCount)), 100);
  // A position past the end is accepted but limited to the frame count, 100, not to the last
  // frame, 99.
  ASSERT_TRUE(SetCaptureProperty(capture.get(), position, 250));
  EXPECT_EQ(GetCaptureProperty(capture.get(), position), 100);
  // The relative position is a share of the whole stream: 0.5 of 100 frames is frame 50.
  ASSERT_TRUE(
      SetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kRelativePosition), 0.5));
  EXPECT_EQ(GetCaptureProperty(capture.get(), position), 50);
  EXPECT_FALSE(SetCaptureProperty(capture.get(), static_cast<int32_t>(CaptureProperty::kFrameWidth), 3));
}

TEST(VideoLayer, RefusedWritersAndCaptures) {
  const TempDir dir;
  const std::string path = dir / "refused.avi";
  // Asking the user for a compressor acts as a cancel; the system back end takes no codec of the library.
  EXPECT_FALSE(CreateVideoWriter(path.c_str(), -1, 25.0, 4, 4, kSystem, 1, -1));
  EXPECT_FALSE(CreateVideoWriter(path.c_str(), Code("FFV1"), 25.0, 4, 4, kSystem, 1, -1));
  // 3 names no back end, so even a codec that the library has is refused.
  EXPECT_FALSE(CreateVideoWriter(path.c_str(), Code("FFV1"), 25.0, 4, 4, 3, 1, -1));
  // An FFV1 movie is for the codec library only.
  {
    std::unique_ptr<VideoWriter> writer =
        CreateVideoWriter(path.c_str(), Code("FFV1"), 25.0, 4, 4, kCodecLibrary, 1, -1);
    ASSERT_TRUE(writer);
    const OwnedFrame frame = Picture(4, 4, 3, 0);
    ASSERT_EQ(WriteFrame(writer.get(), &frame.frame), 1);
    const OwnedFrame other = Picture(5, 4, 3, 0);
    // The refused frame must not spoil the movie, which is opened below with its one good frame.
    EXPECT_EQ(WriteFrame(writer.get(), &other.frame), 0) << "another size";
  }
  EXPECT_FALSE(CreateFileCapture(path.c_str(), kSystem));
  EXPECT_TRUE(CreateFileCapture(path.c_str(), kSystemFirst));
  EXPECT_FALSE(CreateFileCapture((dir / "missing.avi").c_str(), kSystemFirst));
}

TEST(VideoLayer, QualityRunsFromCoarseToFine) {
  const TempDir dir;
  int64_t previous = 0;
  // The same picture is written each time, so only the quality can make a file larger. Starting
  // from 0 also requires the coarsest file to have a size.
  for (int32_t quality : {0, 500, 1000}) {
    const std::string path = dir / ("quality" + std::to_string(quality) + ".avi");
    std::unique_ptr<VideoWriter> writer =
        CreateVideoWriter(path.c_str(), Code("MJPG"), 25.0, 64, 64, kCodecLibrary, 1, quality);
    ASSERT_TRUE(writer);
    const OwnedFrame frame = Picture(64, 64, 3, 1);
    ASSERT_EQ(WriteFrame(writer.get(), &frame.frame), 1);
    EXPECT_GT(GetVideoFileSize(writer.get()), previous) << quality;
    previous = GetVideoFileSize(writer.get());
  }
}

TEST(VideoLayerDeathTest, TheSystemBackEndNeverAsksForTheCodecLibrary) {
  // In this style the child starts the test program anew and runs this body up to its own
  // EXPECT_EXIT. Nothing that other tests loaded is present there, but the code that writes the
  // movie runs in the child too and must not ask for the codec library.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempDir dir;
  // A grey movie that only the codec library reads, written without asking for it.
  const std::string path = dir / "grey.avi";
  {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    media::AviVideoStream stream;
    stream.width = 4;
    stream.height = 2;
    stream.bitCount = 8;
    stream.compression = static_cast<uint32_t>(Code("Y800"));
    stream.handler = stream.compression;
    media::AviWriter writer(fd, stream, false, 0);
    // 4 x 2 pixels of one byte make 8 bytes; a row of 4 needs no padding.
    writer.WriteVideo(std::vector<uint8_t>(8, 100));
    writer.Finish();
    // The test opened the descriptor and closes it, after Finish has written through it.
    close(fd);
  }
  // Exit code 0 needs both a refused movie and a library that was not asked for.
  EXPECT_EXIT(
      {
        const bool opened = CreateFileCapture(path.c_str(), kSystem) != nullptr;
        std::exit(opened || CodecLibraryAsked() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  // Here code 1 is the expected one: the movie opened, and the codec library was asked for to do
  // it.
  EXPECT_EXIT(
      {
        const bool opened = CreateFileCapture(path.c_str(), kSystemFirst) != nullptr;
        std::exit(opened && CodecLibraryAsked() ? 1 : 0);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace qz::avi
