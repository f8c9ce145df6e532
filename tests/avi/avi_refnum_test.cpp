/*
 * Tests AVI sessions by writing movies, reading them back and comparing pixels, counts and codec
 * names, with the ffmpeg and ffprobe programs as independent witnesses. Open returns its status,
 * while WriteFrame and ReadFrame throw theirs, so an expected throw is caught and an ADD_FAILURE
 * stands right behind the call. A writing session calls FinishWriting, and mostly ends its scope,
 * before a reader opens the same path. The seek test needs no file: it plants a fake capture in
 * the session.
 */
#include "avi/refnum/avi_refnum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "avi/codecs/codec_catalogue.h"
#include "qzocore/qzocore.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::avi {
namespace {

using test::ImageOf;
using test::ReadFile;
using test::RunCommand;
using test::TempDir;
using test::TestImage;
using test::WriteFile;

// Serves both as the codec asked for when writing and as the name that a reader must report for
// such a file.
constexpr const char* kFfv1 = "FF Video Codec 1 (FFV1) (QZ Oculon)";

// The second argument of Open is 1 for writing and 0 for reading, and the last one chooses the
// back end. The defaults are a valid rate and quality, so a test passes only what it wants to
// vary.
int32_t OpenForWriting(AviRefnum& session, const std::string& name, uint32_t rate = 25, int32_t quality = -1,
                       const char* codec = kFfv1) {
  return session.Open(name.c_str(), 1, rate, codec, quality, 2);
}

TEST(AviRefnum, OpenRefusesBadSettingsAndLeavesAnExistingFile) {
  const TempDir dir;
  const std::string existing = dir / "old.avi";
  WriteFile(existing, "an old movie");
  struct Case {
    std::string name;
    uint32_t rate;
    int32_t quality;
    const char* codec;
    int32_t status;
  };
  // Each row has one thing wrong. The extension is tried too long, too short, different, and
  // present only in a directory name. The numbers lie just outside their ranges; the values just
  // inside, 99'999 and 1000, are accepted further down.
  const Case cases[] = {
      {"", 25, -1, kFfv1, QZ_ERROR_NULL_FILE_NAME},
      {dir / "a.avi2", 25, -1, kFfv1, QZ_ERROR_AVI_EXTENSION_REQUIRED},
      {dir / "a.av", 25, -1, kFfv1, QZ_ERROR_AVI_EXTENSION_REQUIRED},
      {dir / "a.mp4", 25, -1, kFfv1, QZ_ERROR_AVI_EXTENSION_REQUIRED},
      {dir / "dir.avi/file", 25, -1, kFfv1, QZ_ERROR_AVI_EXTENSION_REQUIRED},
      {existing, 0, -1, kFfv1, QZ_ERROR_INVALID_FRAMES_PER_SECOND},
      {existing, 100'000, -1, kFfv1, QZ_ERROR_INVALID_FRAMES_PER_SECOND},
      {existing, 25, -2, kFfv1, QZ_ERROR_INVALID_FILTER_QUALITY},
      {existing, 25, 1001, kFfv1, QZ_ERROR_INVALID_FILTER_QUALITY},
      {existing, 25, -1, "FF Video Codec 2 (QZ Oculon)", QZ_ERROR_UNKNOWN_CODEC},
  };
  for (const Case& c : cases) {
    AviRefnum session;
    EXPECT_EQ(OpenForWriting(session, c.name, c.rate, c.quality, c.codec), c.status) << c.name;
  }
  // Five rows above named this file with a valid extension, so its old text shows that the
  // settings are checked before the file is opened for writing.
  EXPECT_EQ(ReadFile(existing), "an old movie");
  for (const char* name : {"b.AVI", "c.Avi"}) {
    AviRefnum session;
    EXPECT_EQ(OpenForWriting(session, dir / name, 99'999, 1000), QZ_OK) << name;
  }
  EXPECT_EQ(ReadFile(dir / "b.AVI"), "") << "a session closed without frames leaves an empty file";
}

// The extension folds ASCII letters alone: in a Turkish locale the C library's folding of 'I' is not 'i'.
TEST(AviRefnum, TheExtensionIsFoundInEveryLocale) {
  const TempDir dir;
  // The locale is built inside the temporary directory, so the test does not depend on which
  // locales are installed.
  const std::string make = "localedef -i tr_TR -f UTF-8 " + (dir / "tr_TR.UTF-8") + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make tr_TR.UTF-8 here";
  // In this style the child process runs the test binary afresh instead of going on from a fork,
  // which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The environment and the locale belong to the whole process, so they are changed in a child. It
  // exits with 2 when the locale does not load and with 1 when a name is refused; only 0 passes.
  EXPECT_EXIT(
      {
        setenv("LOCPATH", dir.path().c_str(), 1);
        if (!setlocale(LC_ALL, "tr_TR.UTF-8")) _exit(2);
        for (const char* name : {"b.AVI", "c.aVI"}) {
          AviRefnum session;
          if (OpenForWriting(session, dir / name) != QZ_OK) {
            std::fprintf(stderr, "%s refused\n", name);
            _exit(1);
          }
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(AviRefnum, WrittenFramesReadBackAndTheFirstFixesTheSize) {
  const TempDir dir;
  const std::string path = dir / "movie.avi";
  {
    AviRefnum session;
    ASSERT_EQ(OpenForWriting(session, path), QZ_OK);
    // The file is reserved until the first frame.
    AviRefnum reader;
    EXPECT_EQ(reader.Open(path.c_str(), 0, 0, nullptr, -1, 2), QZ_ERROR_FILE_ACCESS_DENIED);
    // These frames fix the stream at 5 by 3 pixels.
    for (int i = 0; i < 3; ++i) session.WriteFrame(*TestImage(QZ_IMAGE_RGB32, 5, 3));
    try {
      session.WriteFrame(*TestImage(QZ_IMAGE_RGB32, 6, 3));
      ADD_FAILURE() << "another size was written";
    } catch (KPLIBError_enum status) {
      EXPECT_EQ(status, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
    }
    // The refused frame must not be counted: three were written before it.
    EXPECT_EQ(session.frameCount, 3u);
    session.FinishWriting();
  }
  // ffprobe decodes the stream to count its frames and prints the fields in its own order, not in
  // the order asked for: the tag, then the width 5, then the 3 frames.
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                       "stream=codec_tag_string,nb_read_frames,width -of csv=p=0 '" +
                       path + "'")
                .output,
            "FFV1,5,3\n");
  AviRefnum reader;
  // Back end 1 is asked for here, yet the session has to end up with the codec library.
  ASSERT_EQ(reader.Open(path.c_str(), 0, 0, nullptr, -1, 1), QZ_OK);
  EXPECT_EQ(reader.backEnd, AviBackEnd::kCodecLibrary) << "the system back end does not read FFV1";
  EXPECT_EQ(reader.frameCount, 3u);
  EXPECT_EQ(reader.width, 5u);
  EXPECT_EQ(reader.framesPerSecond, 25u);
  EXPECT_EQ(reader.fourccText, "FFV1");
  EXPECT_EQ(reader.codecName, kFfv1);
}

TEST(AviRefnum, FramesArriveInTheImagesType) {
  const TempDir dir;
  const std::string path = dir / "colour.avi";
  const TestImage first(QZ_IMAGE_RGB32, 4, 2);
  auto* pixels = static_cast<uint32_t*>(first->pixels);
  // The three colour bytes differ, so swapped channels would show.
  pixels[0] = 0x00102030;
  pixels[1] = 0x00FFFFFF;
  {
    AviRefnum session;
    ASSERT_EQ(OpenForWriting(session, path), QZ_OK);
    session.WriteFrame(*first);
    session.WriteFrame(*TestImage(QZ_IMAGE_RGB32, 4, 2));
    session.FinishWriting();
  }
  AviRefnum reader;
  ASSERT_EQ(reader.Open(path.c_str(), 0, 0, nullptr, -1, 2), QZ_OK);
  EXPECT_EQ(reader.imageType, static_cast<uint32_t>(QZ_IMAGE_RGB32));
  // Created without a size: ReadFrame has to give it the size of the frame.
  const TestImage colour(QZ_IMAGE_RGB32);
  // A start value that is not the expected type shows that ReadFrame really stores one.
  uint32_t type = 99;
  reader.ReadFrame(*colour, 0, &type);
  EXPECT_EQ(type, static_cast<uint32_t>(QZ_IMAGE_RGB32));
  // An assertion rather than an expectation, because the lines below index the pixels.
  ASSERT_EQ(colour->width, 4);
  EXPECT_EQ(static_cast<uint32_t*>(colour->pixels)[0], 0x00102030u);
  EXPECT_EQ(static_cast<uint32_t*>(colour->pixels)[1], 0x00FFFFFFu);
  // What the image carried beside its pixels does not belong to the frame.
  ASSERT_EQ(WriteCustomData(colour.get(), "key", "v", 1), QZ_OK);
  reader.ReadFrame(*colour, 1, nullptr);
  uint32_t kinds = 0;
  ASSERT_EQ(GetAllOculonInfoTypes(colour.get(), &kinds), QZ_OK);
  EXPECT_EQ(kinds, 0u);
  // The stream holds RGB32, but the frame is converted to the type that the image already has.
  const TestImage deep(QZ_IMAGE_RGBU64);
  reader.ReadFrame(*deep, 1, nullptr);
  EXPECT_EQ(deep->pixelType, QZ_IMAGE_RGBU64);
  EXPECT_EQ(deep->width, 4);
  // The movie has frames 0 and 1, so 2 is the first index past the end. The other value would be
  // -1 if it were taken as signed.
  for (uint32_t index : {2u, 0xFFFFFFFFu}) {
    try {
      reader.ReadFrame(*colour, index, nullptr);
      ADD_FAILURE() << index;
    } catch (KPLIBError_enum status) {
      EXPECT_EQ(status, QZ_ERROR_INVALID_FRAME_NUMBER) << index;
    }
  }
  // Complex is a type to which frames are not converted, so the read is refused.
  const TestImage complex(QZ_IMAGE_COMPLEX);
  try {
    reader.ReadFrame(*complex, 0, nullptr);
    ADD_FAILURE() << "complex";
  } catch (KPLIBError_enum status) {
    EXPECT_EQ(status, QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  }
}

TEST(AviRefnum, SixteenBitImagesAreShiftedByTheirBitDepth) {
  const TempDir dir;
  const std::string path = dir / "deep.avi";
  const TestImage deep(QZ_IMAGE_I16, 3, 2);
  auto* values = static_cast<int16_t*>(deep->pixels);
  // The largest 12-bit value, one in the middle and a negative one, which has no place in an
  // unsigned stream.
  values[0] = 4095;
  values[1] = 0x123;
  values[2] = -5;
  {
    AviRefnum session;
    ASSERT_EQ(OpenForWriting(session, path), QZ_OK);
    // Without a bit depth there is no telling how far to shift, so the frame is refused. The count
    // of 1 below shows that the attempt left no trace and that the session stayed usable.
    try {
      session.WriteFrame(*deep);
      ADD_FAILURE() << "no bit depth";
    } catch (KPLIBError_enum status) {
      EXPECT_EQ(status, QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC);
    }
    ASSERT_EQ(SetBitDepth(deep.get(), 12), QZ_OK);
    session.WriteFrame(*deep);
    EXPECT_EQ(session.frameCount, 1u);
    session.FinishWriting();
  }
  AviRefnum reader;
  ASSERT_EQ(reader.Open(path.c_str(), 0, 0, nullptr, -1, 2), QZ_OK);
  EXPECT_EQ(reader.imageType, static_cast<uint32_t>(QZ_IMAGE_U8));
  const TestImage grey(QZ_IMAGE_U8);
  reader.ReadFrame(*grey, 0, nullptr);
  const auto* bytes = static_cast<const uint8_t*>(grey->pixels);
  // From 12 bits to 8 is a shift by 4: 4095 becomes 255, 0x123 becomes 0x12, and -5 ends at 0.
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(bytes[2], 0);
}

// Movies that ffmpeg wrote, read in shuffled order, against its own sequential decode. Uncompressed files
// (whose handler ffmpeg leaves 0, and whose rows run top first) are named and read as uncompressed under
// every back end.
TEST(AviRefnum, MoviesOfOtherWritersReadInAnyOrder) {
  // backEnd is what the test asks for and reads is what the session must settle on; the two can
  // differ, as in the raw video rows.
  struct Case {
    const char* arguments;
    uint32_t backEnd;
    ImageType type;
    AviBackEnd reads;
    const char* name;
  };
  // A key frame comes only every 12 frames, and the second row adds B-frames, so reaching a frame
  // at random takes the decoding of others before it.
  const Case cases[] = {
      {"-c:v ffv1 -g 12 -pix_fmt bgr0", 0, QZ_IMAGE_RGB32, AviBackEnd::kSystemFirst, kFfv1},
      {"-c:v mpeg4 -g 12 -bf 2 -q:v 3", 1, QZ_IMAGE_RGB32, AviBackEnd::kSystem, "MPEG-4 Part 2"},
      {"-c:v rawvideo -pix_fmt bgr24", 1, QZ_IMAGE_RGB32, AviBackEnd::kCodecLibrary, "BI_RGB Raw Bitmap"},
      {"-c:v rawvideo -pix_fmt pal8", 0, QZ_IMAGE_RGB32, AviBackEnd::kCodecLibrary, "BI_RGB Raw Bitmap"},
      {"-c:v rawvideo -pix_fmt gray", 2, QZ_IMAGE_U8, AviBackEnd::kCodecLibrary,
       "Y800 Uncompressed Grey Scale (QZ Oculon)"},
  };
  // These must agree with the ffmpeg command below: 64x48 at 30 frames a second for one second.
  constexpr int kWidth = 64;
  constexpr int kHeight = 48;
  constexpr uint32_t kFrames = 30;
  for (const Case& c : cases) {
    const TempDir dir;
    const std::string path = dir / "ffmpeg.avi";
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=30:duration=1 " +
                         std::string(c.arguments) + " '" + path + "'")
                  .exitCode,
              0);
    // Grey pictures compare by one byte of the colour that ffmpeg gives them.
    const std::string sequential =
        RunCommand("ffmpeg -v error -threads 1 -i '" + path + "' -f rawvideo -pix_fmt bgr24 -").output;
    // 64 * 48 * 3 = 9216 bytes a frame and 276480 for all 30. A short output would make the
    // comparisons below meaningless, so the test stops here.
    ASSERT_EQ(sequential.size(), size_t{kWidth} * kHeight * 3 * kFrames) << c.arguments;
    AviRefnum reader;
    ASSERT_EQ(reader.Open(path.c_str(), 0, 0, nullptr, -1, c.backEnd), QZ_OK) << c.arguments;
    EXPECT_EQ(reader.backEnd, c.reads) << c.arguments;
    EXPECT_EQ(reader.codecName, c.name) << c.arguments;
    EXPECT_EQ(reader.imageType, static_cast<uint32_t>(c.type)) << c.arguments;
    ASSERT_EQ(reader.frameCount, kFrames) << c.arguments;
    std::vector<uint32_t> order(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) order[i] = i;
    // The fixed seed gives the same order on every run, so a failure can be repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    // Runs in order as well as jumps.
    order.insert(order.begin() + 10, {3, 4, 5, 6});
    // One image takes all the frames, so each read must fully replace the one before.
    const TestImage image(c.type);
    for (const uint32_t frame : order) {
      reader.ReadFrame(*image, frame, nullptr);
      ASSERT_EQ(image->width, kWidth);
      std::string got;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          // lineWidth can exceed the width, so rows are addressed by it and only the visible
          // pixels are collected.
          const size_t at = size_t(y) * image->lineWidth + x;
          if (c.type == QZ_IMAGE_U8) {
            // Grey in bgr24 has three equal bytes, so the single byte is repeated to match.
            got.append(3, static_cast<char>(static_cast<const uint8_t*>(image->pixels)[at]));
          } else {
            // The first three bytes of a 32-bit pixel are blue, green and red, as in bgr24; the
            // fourth is left out.
            got.append(reinterpret_cast<const char*>(image->pixels) + 4 * at, 3);
          }
        }
      }
      // got holds exactly one frame, so its size is also the step between frames: frame 3 starts
      // at byte 27648.
      EXPECT_EQ(got, sequential.substr(frame * got.size(), got.size())) << c.arguments << " frame " << frame;
    }
  }
}

// The first frame fixes the stream's pixels; later frames of the other kind are converted to them.
TEST(AviRefnum, LaterFramesOfOtherChannelsTakeTheStreamsForm) {
  const TempDir dir;
  const TestImage grey = ImageOf<PixelU8>({{10, 200}});
  const TestImage colour(QZ_IMAGE_RGB32, 2, 1);
  static_cast<uint32_t*>(colour->pixels)[0] = 0x00300C06;  // red 48, green 12, blue 6
  static_cast<uint32_t*>(colour->pixels)[1] = 0x00FFFFFF;
  struct Case {
    const Image* first;
    const Image* second;
    ImageType type;
    std::vector<uint32_t> secondRead;
  };
  // Both orders are tried. Into a grey stream the colour pixel comes back as 22 and white as 255;
  // into a colour stream grey repeats in each channel, 10 as 0x0A and 200 as 0xC8.
  const Case cases[] = {{grey.get(), colour.get(), QZ_IMAGE_U8, {22, 255}},
                        {colour.get(), grey.get(), QZ_IMAGE_RGB32, {0x000A0A0A, 0x00C8C8C8}}};
  for (const Case& c : cases) {
    // Both cases use the same path, so the second session also has to replace the first one's
    // movie.
    const std::string path = dir / "mixed.avi";
    {
      AviRefnum session;
      ASSERT_EQ(OpenForWriting(session, path), QZ_OK);
      session.WriteFrame(*c.first);
      session.WriteFrame(*c.second);
      session.FinishWriting();
    }
    AviRefnum reader;
    ASSERT_EQ(reader.Open(path.c_str(), 0, 0, nullptr, -1, 2), QZ_OK);
    EXPECT_EQ(reader.imageType, static_cast<uint32_t>(c.type));
    const TestImage image(c.type);
    // Frame 1 is the converted one; frame 0 already had the stream's form.
    reader.ReadFrame(*image, 1, nullptr);
    ASSERT_EQ(image->width, 2);
    for (size_t x = 0; x < 2; ++x) {
      const uint32_t got = c.type == QZ_IMAGE_U8 ? static_cast<const uint8_t*>(image->pixels)[x]
                                                 : static_cast<const uint32_t*>(image->pixels)[x];
      EXPECT_EQ(got, c.secondRead[x]) << c.type << " pixel " << x;
    }
  }
}

// Files that no decoder reads, or that are no movies, are refused at the open with a status.
TEST(AviRefnum, FilesThatCannotBeDecodedAreRefused) {
  const TempDir dir;
  const std::string path = dir / "movie.avi";
  {
    AviRefnum session;
    ASSERT_EQ(OpenForWriting(session, path), QZ_OK);
    session.WriteFrame(*TestImage(QZ_IMAGE_RGB32, 4, 2));
    session.FinishWriting();
  }
  // The codec becomes one that nobody knows, in the stream header and in the bitmap header.
  std::string bytes = ReadFile(path);
  // The replacement has the same length, so the sizes and offsets stored in the file stay right.
  for (size_t at = bytes.find("FFV1"); at != std::string::npos; at = bytes.find("FFV1", at))
    bytes.replace(at, 4, "QZQZ");
  const std::string unknown = dir / "unknown.avi";
  WriteFile(unknown, bytes);
  const std::string text = dir / "text.avi";
  WriteFile(text, "not a movie at all");
  // A movie without frames opens, and its first frame is what cannot be read.
  const std::string empty = dir / "empty.avi";
  for (const uint16_t backEnd : {1, 2}) {
    // Makes a file whose header gives 4 by 2 pixels but which gets no frame.
    CreateVideoWriter(empty.c_str(), static_cast<int32_t>(kUncompressedFourcc), 25.0, 4, 2, backEnd, 1, -1);
    AviRefnum reader;
    // Open reports the missing frame, yet the session has already taken the count and the width
    // from the header.
    EXPECT_EQ(reader.Open(empty.c_str(), 0, 0, nullptr, -1, backEnd), QZ_ERROR_READING_AVI_FRAME) << backEnd;
    EXPECT_EQ(reader.frameCount, 0u);
    EXPECT_EQ(reader.width, 4u);
  }
  const std::string cut = dir / "cut.avi";
  // The first 100 bytes end within the headers, before any frame.
  WriteFile(cut, ReadFile(path).substr(0, 100));
  for (const std::string& name : {unknown, text, cut}) {
    // The refusal must be the same whichever back end is asked for.
    for (uint32_t backEnd : {0u, 1u, 2u}) {
      AviRefnum reader;
      EXPECT_EQ(reader.Open(name.c_str(), 0, 0, nullptr, -1, backEnd), QZ_ERROR_OPENING_AVI_FILE)
          << name << " " << backEnd;
    }
  }
}

// A header's count and codec run to 2^32 - 1; the session keeps them as they are.
TEST(AviRefnum, CountsAndCodesPast31BitsAreKept) {
  const TempDir dir;
  const std::string path = dir / "movie.avi";
  {
    AviRefnum session;
    ASSERT_EQ(OpenForWriting(session, path), QZ_OK);
    session.WriteFrame(*TestImage(QZ_IMAGE_RGB32, 4, 2));
    session.FinishWriting();
  }
  std::string bytes = ReadFile(path);
  const size_t header = bytes.find("strh");
  ASSERT_NE(header, std::string::npos);
  // The chunk's name and size take 8 bytes; in the stream header that follows, the handler lies at
  // offset 4 and the length at offset 32.
  const size_t handler = header + 12;
  const size_t length = header + 8 + 32;
  // Confirms the computed offset before the file is patched there.
  ASSERT_EQ(bytes.substr(handler, 4), "FFV1");
  // Both new values have their top bit set, so a detour through a signed 32-bit number would show.
  // The bitmap header keeps its FFV1.
  bytes.replace(handler, 4, "FFV\xF1");
  bytes.replace(length, 4, "\xF0\xFF\xFF\xFF");
  WriteFile(path, bytes);
  AviRefnum reader;
  ASSERT_EQ(reader.Open(path.c_str(), 0, 0, nullptr, -1, 2), QZ_OK);
  EXPECT_EQ(reader.frameCount, 0xFFFFFFF0u);
  // The bytes 46 46 56 F1 read as a little-endian number.
  EXPECT_EQ(reader.fourcc, 0xF1564646u);
  EXPECT_EQ(reader.codecName, "") << "no codec of that name";
}

// A capture that counts its seeks and hands out one grey pixel, the number of the frame.
class CountingCapture final : public VideoCapture {
 public:
  // Keeps a reference, so the vector must outlive the capture; the test declares it before the
  // session for that reason.
  explicit CountingCapture(std::vector<uint32_t>& seeks) : seeks_(seeks) {}
  // Records only changes of position; other properties are accepted and ignored.
  bool SetProperty(int32_t id, double value) override {
    if (id == static_cast<int32_t>(CaptureProperty::kPositionFrames)) {
      seeks_.push_back(static_cast<uint32_t>(value));
      position_ = static_cast<uint8_t>(value);
    }
    return true;
  }
  bool GrabFrame() override {
    // Hands out the current position and then moves on, as a decoder does: after a seek to 5 the
    // grabs give 5, 6 and so on.
    pixel_ = position_++;
    return true;
  }
  const VideoFrame* RetrieveFrame(int32_t) override {
    // The frame points at pixel_, so its content changes with the next grab.
    frame_ = {1, kFrameDepth8, 0, 1, 1, &pixel_, 4};
    return &frame_;
  }

 private:
  std::vector<uint32_t>& seeks_;
  uint8_t position_ = 0;
  uint8_t pixel_ = 0;
  VideoFrame frame_;
};

TEST(AviRefnum, OnlyFramesOutOfOrderSeek) {
  std::vector<uint32_t> seeks;
  AviRefnum session;
  // No file is opened, so the count that ReadFrame checks its index against is set by hand.
  session.frameCount = 10;
  session.capture = std::make_unique<CountingCapture>(seeks);
  const TestImage image(QZ_IMAGE_U8);
  for (const uint32_t frame : {0u, 1u, 2u, 5u, 3u, 4u, 4u}) {
    session.ReadFrame(*image, frame, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(image->pixels)[0], frame);
  }
  // Frame 0 seeks because nothing was read before it. 1 and 2 follow on, 5 and 3 are jumps, and 4
  // follows 3. The second 4 seeks, since the capture has already moved past it.
  EXPECT_EQ(seeks, (std::vector<uint32_t>{0, 5, 3, 4}));
}

TEST(AviRefnum, SessionsRefuseTheWrongWork) {
  const TempDir dir;
  AviRefnum failed;
  // A session whose opening failed must answer later calls with a status of its own, unlike one
  // that was never opened.
  ASSERT_EQ(OpenForWriting(failed, dir / "x.avi", 0), QZ_ERROR_INVALID_FRAMES_PER_SECOND);
  AviRefnum written;
  ASSERT_EQ(OpenForWriting(written, dir / "y.avi"), QZ_OK);
  struct Case {
    AviRefnum* session;
    ImageType type;
    int32_t width;
    KPLIBError_enum status;
  };
  // Never opened at all: it stands for a session that is not a writing one.
  AviRefnum reading;
  // The rows for the written session show that the type and the size are checked even before a
  // first frame has fixed them.
  const Case cases[] = {{&failed, QZ_IMAGE_U8, 4, QZ_ERROR_AVI_SESSION_NOT_OPEN},
                        {&reading, QZ_IMAGE_U8, 4, QZ_ERROR_AVI_WRITE_SESSION_REQUIRED},
                        {&written, QZ_IMAGE_SGL, 4, QZ_ERROR_INVALID_IMAGE_TYPE},
                        {&written, QZ_IMAGE_COMPLEX, 4, QZ_ERROR_INVALID_IMAGE_TYPE},
                        {&written, QZ_IMAGE_U8, 0, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE}};
  for (const Case& c : cases) {
    try {
      c.session->WriteFrame(*TestImage(c.type, c.width, 3));
      ADD_FAILURE() << c.status;
    } catch (KPLIBError_enum status) {
      EXPECT_EQ(status, c.status);
    }
  }
}

}  // namespace
}  // namespace qz::avi
