/*
 * Drives the movie functions of the public C interface from end to end on real files, with ffmpeg
 * and ffprobe as an independent judge of what was written and as a source of movies to read. A
 * write session goes through create, put frame and close; a read session through open, get info or
 * get frame, and close. Sessions are numbers in tables shared by the whole process, so each test
 * has to close what it opens, or later tests would see other numbers. Tests about loading
 * libraries and ending the process run in a child process for that reason.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qzocore/qzocore.h"
#include "support/files.h"
#include "support/images.h"

namespace qz {
namespace {

using test::RunCommand;
using test::TempDir;
using test::TestImage;

// The bytes of an image's pixels, row after row without padding.
std::vector<uint8_t> PixelBytes(const Image* image) {
  const size_t bytesPerPixel = image->pixelType == QZ_IMAGE_U8 ? 1 : 4;
  std::vector<uint8_t> bytes;
  for (int y = 0; y < image->height; ++y) {
    // lineWidth counts pixels, so it is scaled to bytes like the width. The row offset is worked
    // out in size_t, so a large image cannot overflow an int.
    const auto* row =
        static_cast<const uint8_t*>(image->pixels) + size_t(y) * image->lineWidth * bytesPerPixel;
    bytes.insert(bytes.end(), row, row + image->width * bytesPerPixel);
  }
  return bytes;
}

// What `ffmpeg` decodes from the file, as raw frames of blue, green, red and a fourth byte, or of grey
// bytes ("gray": the blue of each pixel, so that a grey palette is not weighed again).
std::string FfmpegFrames(const std::string& path, const std::string& pixelFormat) {
  const bool grey = pixelFormat == "gray";
  // The path is quoted for the shell, so it must not contain a single quote itself. With -v error
  // only errors are logged, and the raw frames arrive on standard output.
  const test::CommandResult result =
      RunCommand("ffmpeg -v error -threads 1 -i '" + path + "' -map 0:v -f rawvideo -pix_fmt " +
                 (grey ? "bgr24" : pixelFormat) + " -");
  EXPECT_EQ(result.exitCode, 0) << path;
  if (!grey) return result.output;
  std::string blue;
  // Each bgr24 pixel is three bytes with blue first, so a step of 3 picks one byte per pixel: 07
  // 07 07 becomes 07.
  for (size_t i = 0; i < result.output.size(); i += 3) blue += result.output[i];
  return blue;
}

// -count_frames makes ffprobe decode the stream, so nb_read_frames counts the frames that really
// came out and not what the header claims. ffprobe prints fields in its own order, not in the
// order asked for: "nb_read_frames,r_frame_rate" comes back as "25/1,3". A failed run shows up as
// missing output.
std::string Probe(const std::string& path, const char* entries) {
  return RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=" +
                    std::string(entries) + " -of csv=p=0 '" + path + "'")
      .output;
}

struct WrittenMovie {
  ImageType type;
  int width;
  int height;
  const char* ffmpegFormat;
};

bool CodecLibrariesLoaded() {
  for (const char* name : {"libavformat.so.59", "libavcodec.so.59", "libswscale.so.6"}) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process and loads nothing
    // itself, so asking does not disturb the answer. The handle still counts as a reference and
    // has to be closed. One library out of the three is enough.
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(handle);
      return true;
    }
  }
  return false;
}

TEST(FirstGenerationMoviesDeathTest, TheCodecsAreLoadedOnlyByTheFirstMovieThatNeedsThem) {
  // The threadsafe style runs the test program again for the child, so the child starts without
  // the codec libraries that earlier tests have loaded into this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if no library was present before the first open and at least one
  // is present after it. The check after the uncompressed movie has been closed is what proves
  // that writing it loaded nothing.
  EXPECT_EXIT(
      {
        const TempDir folder;
        const std::string path = folder / "first.avi";
        bool loadedEarly = CodecLibrariesLoaded();
        int32_t session = 0;
        // Uncompressed writing needs no codec.
        imgDShowOutMovieCreate(&session, path.c_str(), nullptr, -1, 25, 0, 0, 0);
        imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_U8, 2, 2));
        imgDShowClose(session, 0);
        loadedEarly = loadedEarly || CodecLibrariesLoaded();
        imgDShowMovieOpen(&session, path.c_str());
        imgDShowClose(session, 0);
        std::exit(!loadedEarly && CodecLibrariesLoaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FirstGenerationMoviesDeathTest, SessionsLeftOpenDoNotStopTheProcessFromEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the destructors of static objects while both sessions are open, so the library
  // has to shut down its streaming threads by itself. Exit code 0 shows that this ended without a
  // crash.
  EXPECT_EXIT(
      {
        const TempDir folder;
        const std::string written = folder / "written.avi";
        const std::string open = folder / "open.avi";
        int32_t session = 0;
        imgDShowOutMovieCreate(&session, written.c_str(), nullptr, -1, 25, 1, 4, 0);
        imgDShowOutMoviePutFrame(session, 0, "ab", 2, TestImage(QZ_IMAGE_U8, 2, 2));
        imgDShowClose(session, 0);
        imgDShowMovieOpen(&session, written.c_str());
        imgDShowGetFrame(session, 0, 0, nullptr, TestImage(QZ_IMAGE_U8));
        // A write session whose streams wait for frames, and a read session, both still open.
        imgDShowOutMovieCreate(&session, open.c_str(), nullptr, -1, 25, 1, 4, 0);
        if (imgDShowOutMoviePutFrame(session, 0, "ab", 2, TestImage(QZ_IMAGE_U8, 2, 2)) != QZ_OK)
          std::exit(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FirstGenerationMovies, UncompressedFramesAndTextsRoundTripThroughFfmpegAndBack) {
  // The sizes are chosen for their rows: 5 grey pixels need filling in the file, 641 by 479 is odd
  // both ways, and 1 by 1 is the smallest image there is.
  for (const WrittenMovie movie :
       {WrittenMovie{QZ_IMAGE_U8, 5, 3, "gray"}, WrittenMovie{QZ_IMAGE_RGB32, 641, 479, "bgra"},
        WrittenMovie{QZ_IMAGE_U8, 1, 1, "gray"}}) {
    const TempDir folder;
    const std::string path = folder / "movie.AVI";
    // The first text uses up the whole 40 bytes announced below, and the last is empty, which must
    // still take up a sample of its own.
    const std::vector<std::string> texts = {std::string(40, 'x'), "ab", ""};
    int32_t session = 0;
    ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), "None", -1, 25, 1, 40, 0), QZ_OK);
    // Write sessions are numbered from 33, so the first free one has this number, provided that
    // earlier tests closed theirs.
    EXPECT_EQ(session, 33);
    std::vector<TestImage> frames;
    std::string expected;
    for (uint32_t i = 0; i < texts.size(); ++i) {
      frames.emplace_back(movie.type, movie.width, movie.height, 0, i + 7);
      const std::vector<uint8_t> bytes = PixelBytes(frames.back());
      expected.append(bytes.begin(), bytes.end());
      ASSERT_EQ(
          imgDShowOutMoviePutFrame(session, 0, texts[i].data(), uint32_t(texts[i].size()), frames.back()),
          QZ_OK);
    }
    ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);

    EXPECT_EQ(FfmpegFrames(path, movie.ffmpegFormat), expected) << movie.width;
    std::string samples;
    // Each sample is a two-byte head, the letter C and a zero flag, followed by the text, so "ab"
    // is stored as 43 00 61 62. The length 2 has to be given, or the string would end at the zero.
    for (const std::string& text : texts) samples += std::string("C\0", 2) + text;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:1 -c copy -f data -").output, samples);
    EXPECT_EQ(Probe(path, "nb_read_frames,r_frame_rate"), "25/1,3\n");

    int32_t reader = 0;
    ASSERT_EQ(imgDShowMovieOpen(&reader, path.c_str()), QZ_OK);
    uint32_t width = 0, height = 0, count = 0, rate = 0, largest = 0;
    int32_t type = -1, hasText = 0;
    char* name = nullptr;
    ASSERT_EQ(imgDShowGetInfo(reader, &width, &height, &type, &count, &rate, &name, &hasText, &largest),
              QZ_OK);
    // The three frames at rate 25 and the 40 bytes of text come back as they were set; the two
    // extra bytes of the head are not counted.
    EXPECT_EQ(
        std::vector<uint32_t>({width, height, uint32_t(type), count, rate, uint32_t(hasText), largest}),
        std::vector<uint32_t>({uint32_t(movie.width), uint32_t(movie.height), movie.type, 3, 25, 1, 40}));
    EXPECT_STREQ(name, "None");
    // The name was allocated by the library and is the caller's to free.
    DisposeMemory(name);
    // Starts with the last frame, so the first read has to skip ahead, the second has to go back,
    // and the third moves on by one.
    for (uint32_t i : {2u, 0u, 1u}) {
      const TestImage image(movie.type);
      Array1D_struct text{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
      ASSERT_EQ(imgDShowGetFrame(reader, i, 0, &text, image), QZ_OK);
      EXPECT_EQ(PixelBytes(image), PixelBytes(frames[i])) << i;
      EXPECT_EQ(std::string(static_cast<char*>(text.data), text.count), texts[i]);
      DisposeArray1DBytes(&text);
    }
    EXPECT_EQ(imgDShowClose(reader, 0), QZ_OK);
    // A closed number is refused as not open, not as invalid.
    EXPECT_EQ(imgDShowClose(reader, 0), QZ_ERROR_AVI_SESSION_NOT_OPEN);
  }
}

TEST(FirstGenerationMovies, FramesWrittenByFfmpegReadInAnyOrder) {
  struct Case {
    const char* arguments;
    const char* ffmpegFormat;
    ImageType type;
  };
  // With -g 12 only about every twelfth picture is a key frame, so a frame in between can be had
  // only by decoding from an earlier one. With -bf the stored order differs from the order shown,
  // so the place of a chunk in the file no longer gives the number of its picture. The raw formats
  // cover a palette, which must come out in colour, and plain grey.
  for (const Case& c : {Case{"-c:v ffv1 -g 12 -pix_fmt bgr0", "bgra", QZ_IMAGE_RGB32},
                        Case{"-c:v mpeg4 -g 12 -q:v 3", "bgra", QZ_IMAGE_RGB32},
                        Case{"-c:v mpeg4 -g 12 -bf 2 -q:v 3", "bgra", QZ_IMAGE_RGB32},
                        // A key frame in every second chunk, the first of them before the first picture
                        // comes out.
                        Case{"-c:v mpeg4 -g 2 -bf 1 -q:v 3", "bgra", QZ_IMAGE_RGB32},
                        Case{"-c:v rawvideo -pix_fmt pal8", "bgra", QZ_IMAGE_RGB32},
                        Case{"-c:v rawvideo -pix_fmt gray", "gray", QZ_IMAGE_U8}}) {
    const TempDir folder;
    const std::string path = folder / "ffmpeg.avi";
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=30:duration=2 " +
                         std::string(c.arguments) + " '" + path + "'")
                  .exitCode,
              0);
    // One decode from start to end gives the pictures that every later read, in whatever order,
    // must match byte for byte.
    std::string sequential = FfmpegFrames(path, c.ffmpegFormat);
    int32_t session = 0;
    ASSERT_EQ(imgDShowMovieOpen(&session, path.c_str()), QZ_OK) << c.arguments;
    uint32_t count = 0;
    int32_t type = -1;
    ASSERT_EQ(imgDShowGetInfo(session, nullptr, nullptr, &type, &count, nullptr, nullptr, nullptr, nullptr),
              QZ_OK);
    EXPECT_EQ(type, c.type);
    // Two seconds at 30 frames a second.
    ASSERT_EQ(count, 60u);
    const size_t frameBytes = 64 * 48 * (c.type == QZ_IMAGE_U8 ? 1 : 4);
    // The loop below cuts the frames out of this string by position, so a wrong length has to end
    // the test here.
    ASSERT_EQ(sequential.size(), frameBytes * count);
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    // The fixed seed repeats the same order from run to run, so a failure can be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (uint32_t i : order) {
      const TestImage image(c.type);
      ASSERT_EQ(imgDShowGetFrame(session, i, 0, nullptr, image), QZ_OK) << c.arguments << " frame " << i;
      std::vector<uint8_t> got = PixelBytes(image);
      std::string want = sequential.substr(i * frameBytes, frameBytes);
      if (c.type == QZ_IMAGE_RGB32) {
        // A stream of fewer than 32 bits has no fourth byte.
        for (size_t p = 3; p < want.size(); p += 4) want[p] = 0;
      }
      EXPECT_EQ(std::string(got.begin(), got.end()), want) << c.arguments << " frame " << i;
    }
    // Frames count from 0, so the count itself is the first number past the end.
    EXPECT_EQ(imgDShowGetFrame(session, count, 0, nullptr, TestImage(c.type)), QZ_ERROR_INVALID_FRAME_NUMBER);
    EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  }
}

TEST(FirstGenerationMovies, RefusesBadRequestsWithTheirStatus) {
  const TempDir folder;
  const std::string good = folder / "a.avi";
  std::filesystem::create_directory(folder / "folder.avi");
  // Starts at a value that is no session, so the zeros checked below show that a failed call
  // resets the number.
  int32_t session = 99;
  struct Case {
    const char* name;
    const char* filter;
    int32_t quality;
    uint32_t rate;
    int32_t status;
  };
  // A name needs the full extension: "avi" without a dot is refused just like "a.av". Quality runs
  // from 0 to 1000, with -1 accepted as well. The rows with rates 0 and 100000 use quality 1000
  // and get as far as the rate check, which shows that 1000 itself is accepted.
  for (const Case& c : {Case{"a.av", nullptr, -1, 25, QZ_ERROR_INVALID_FILE_FORMAT},
                        Case{"avi", nullptr, -1, 25, QZ_ERROR_INVALID_FILE_FORMAT},
                        Case{"a.avi", nullptr, -2, 25, QZ_ERROR_INVALID_FILTER_QUALITY},
                        Case{"a.avi", nullptr, 1001, 25, QZ_ERROR_INVALID_FILTER_QUALITY},
                        Case{"a.avi", nullptr, 1000, 0, QZ_ERROR_INVALID_FRAMES_PER_SECOND},
                        Case{"a.avi", nullptr, 1000, 100000, QZ_ERROR_INVALID_FRAMES_PER_SECOND},
                        Case{"a.avi", "No Such Codec", -1, 25, QZ_ERROR_UNKNOWN_CODEC},
                        Case{"missing/a.avi", nullptr, -1, 25, QZ_ERROR_FILE_ACCESS_DENIED},
                        Case{"folder.avi", nullptr, -1, 25, QZ_ERROR_FILE_ACCESS_DENIED}}) {
    const std::string path = folder / c.name;
    EXPECT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), c.filter, c.quality, c.rate, 0, 0, 1), c.status)
        << c.name;
    EXPECT_EQ(session, 0);
  }
  // There is nowhere to store a session here, so only the status can report the failure.
  EXPECT_EQ(imgDShowOutMovieCreate(nullptr, good.c_str(), nullptr, -1, 25, 0, 0, 0), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(imgDShowMovieOpen(&session, (folder / "missing.avi").c_str()), QZ_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(session, 0);
  EXPECT_EQ(imgDShowMovieOpen(&session, (folder / "folder.avi").c_str()), QZ_ERROR_FILE_IO);
  EXPECT_EQ(session, 0);
  test::WriteFile(folder / "text.avi", "not a movie at all");
  EXPECT_EQ(imgDShowMovieOpen(&session, (folder / "text.avi").c_str()), QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  EXPECT_EQ(session, 0);
  // The header promises 16 more bytes after the first 8, but the file ends after 16 in all. Since
  // it starts like an AVI file it counts as damaged, while the plain text above is not taken for a
  // movie at all. The explicit length keeps the zero bytes.
  test::WriteFile(folder / "damaged.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
  EXPECT_EQ(imgDShowMovieOpen(&session, (folder / "damaged.avi").c_str()), QZ_ERROR_INVALID_FILE_FORMAT);
  EXPECT_EQ(session, 0);
  // Numbers 0 and 64 lie outside both tables.
  for (int32_t id : {0, 64})
    EXPECT_EQ(imgDShowGetInfo(id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              QZ_ERROR_INVALID_AVI_SESSION);
  // 33 belongs to the write table. No session is open at this point, so the answer comes from the
  // range of the number and not from what is open.
  EXPECT_EQ(imgDShowGetInfo(33, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QZ_ERROR_AVI_READ_SESSION_REQUIRED);

  // Frames of another size or type, and texts that do not fit, leave the session usable.
  ASSERT_EQ(imgDShowOutMovieCreate(&session, good.c_str(), nullptr, -1, 25, 1, 4, 0), QZ_OK);
  // A 16-bit image is refused before any frame has been accepted. The first good frame, 4 by 4 in
  // grey, then fixes size and type for the rest of the movie, which is why the next two are turned
  // away.
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, "", 0, TestImage(QZ_IMAGE_I16, 4, 4)),
            QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, "12345", 5, TestImage(QZ_IMAGE_U8, 4, 4)),
            QZ_ERROR_FRAME_DATA_TOO_LARGE);
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, "1234", 4, TestImage(QZ_IMAGE_U8, 4, 4)), QZ_OK);
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, "", 0, TestImage(QZ_IMAGE_U8, 5, 4)),
            QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, "", 0, TestImage(QZ_IMAGE_RGB32, 4, 4)),
            QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  // 3 is a number from the read table.
  EXPECT_EQ(imgDShowOutMoviePutFrame(3, 0, "", 0, TestImage(QZ_IMAGE_U8, 4, 4)),
            QZ_ERROR_AVI_WRITE_SESSION_REQUIRED);
  EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  // Of all the attempts only the accepted frame is in the file.
  EXPECT_EQ(Probe(good, "nb_read_frames"), "1\n");

  // Text sizes whose samples would pass 2 GiB are refused at the first frame, the largest ones included.
  for (uint32_t largest : {0x7FFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    // Creating the movie accepts these sizes, since the streams are connected only when the first
    // frame arrives. The refused frame leaves the session open, so it can still be closed
    // normally.
    ASSERT_EQ(imgDShowOutMovieCreate(&session, good.c_str(), nullptr, -1, 25, 1, largest, 0), QZ_OK);
    EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, "x", 1, TestImage(QZ_IMAGE_U8, 4, 4)),
              QZ_ERROR_DIRECTX_INTERNAL)
        << largest;
    EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  }
}

TEST(FirstGenerationMovies, EachTableHoldsThirtyOneSessions) {
  const TempDir folder;
  const std::string movie = folder / "movie.avi";
  int32_t session = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&session, movie.c_str(), nullptr, -1, 25, 0, 0, 0), QZ_OK);
  ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_U8, 2, 2)), QZ_OK);
  ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);

  std::vector<int32_t> writers, readers;
  // Fills the write table: numbers 33 to 63 are 31 sessions, and one more is refused.
  for (int i = 0; i < 31; ++i) {
    const std::string path = folder / ("w" + std::to_string(i) + ".avi");
    ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), nullptr, -1, 25, 0, 0, 0), QZ_OK);
    writers.push_back(session);
  }
  EXPECT_EQ(writers.front(), 33);
  EXPECT_EQ(writers.back(), 63);
  EXPECT_EQ(imgDShowOutMovieCreate(&session, (folder / "more.avi").c_str(), nullptr, -1, 25, 0, 0, 0),
            QZ_ERROR_TOO_MANY_AVI_SESSIONS);
  // No trial movie can be made either, so no compressor is offered.
  char** names = nullptr;
  // Starts below zero to show that an empty list is reported as a written 0.
  int32_t count = -1;
  ASSERT_EQ(GetCompressionFilterNames(&names, &count), QZ_OK);
  EXPECT_EQ(count, 0);
  DisposeMemory(names);

  // Write sessions do not count against read sessions.
  for (int i = 0; i < 31; ++i) {
    const std::string path = folder / ("r" + std::to_string(i) + ".avi");
    // A name that is already open cannot be opened again, so each reader gets its own copy.
    std::filesystem::copy_file(movie, path);
    ASSERT_EQ(imgDShowMovieOpen(&session, path.c_str()), QZ_OK) << i;
    readers.push_back(session);
  }
  EXPECT_EQ(readers.front(), 1);
  EXPECT_EQ(readers.back(), 31);
  EXPECT_EQ(imgDShowMovieOpen(&session, movie.c_str()), QZ_ERROR_TOO_MANY_AVI_SESSIONS);
  // The failed open also clears the number left by the last successful one.
  EXPECT_EQ(session, 0);

  for (const int32_t id : writers) EXPECT_EQ(imgDShowClose(id, 0), QZ_OK) << "no frames: nothing to wait for";
  for (const int32_t id : readers) EXPECT_EQ(imgDShowClose(id, 0), QZ_OK);
  // A write session closed without a frame must leave no file. What may remain are the movie made
  // at the start and its copies, whose names begin with m and r.
  for (const std::string& name : folder.names())
    EXPECT_NE(name[0], 'w') << name << ": a movie without frames";
}

TEST(FirstGenerationMovies, TheTextFormatDecidesVersionAndLargestText) {
  const TempDir folder;
  const std::string path = folder / "text.avi";
  int32_t session = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), nullptr, -1, 25, 1, 4, 0), QZ_OK);
  ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, "abc", 3, TestImage(QZ_IMAGE_U8, 2, 2)), QZ_OK);
  ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);
  const std::string original = test::ReadFile(path);
  // The block holds little-endian numbers: 00 01 07 00 is version 0x00070100 and 06 00 00 00 is
  // the sample size, the 4 bytes asked for plus the head of 2.
  const std::string block("\x00\x01\x07\x00\x06\x00\x00\x00\x00\x00\x00\x00", 12);
  const size_t at = original.find(block);
  ASSERT_NE(at, std::string::npos) << "the format block {0x00070100, 4 + 2, 0}";
  struct Case {
    std::string block;
    int32_t status;
    uint32_t largest;
  };
  // Version 0x00070101 is too new to open. A size of 1 is smaller than the head, so the largest
  // text is reported as 0, yet "abc" is still read in full: the size is information for the caller
  // and does not cut texts short.
  for (const Case& c : {Case{std::string("\x01\x01\x07\x00\x06\x00\x00\x00\x00\x00\x00\x00", 12),
                             QZ_ERROR_AVI_FILE_TOO_NEW, 0},
                        Case{std::string("\x00\x01\x07\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12), QZ_OK, 0},
                        Case{block, QZ_OK, 4}}) {
    std::string patched = original;
    // The replacement is as long as the original, so the chunk sizes and offsets elsewhere in the
    // file stay right.
    patched.replace(at, 12, c.block);
    test::WriteFile(path, patched);
    EXPECT_EQ(imgDShowMovieOpen(&session, path.c_str()), c.status);
    // A refused file leaves no session to read from or to close.
    if (c.status != QZ_OK) continue;
    uint32_t largest = 99;
    EXPECT_EQ(
        imgDShowGetInfo(session, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &largest),
        QZ_OK);
    EXPECT_EQ(largest, c.largest);
    Array1D_struct text{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
    EXPECT_EQ(imgDShowGetFrame(session, 0, 0, &text, TestImage(QZ_IMAGE_U8)), QZ_OK);
    EXPECT_EQ(std::string(static_cast<char*>(text.data), text.count), "abc");
    DisposeArray1DBytes(&text);
    EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  }

  // A sample whose flag is set holds no text.
  std::string flagged = original;
  const size_t sample = flagged.find(std::string("C\0abc", 5));
  ASSERT_NE(sample, std::string::npos);
  // The flag is the second byte of the sample, right after the letter C. The text itself stays in
  // the file and must still not be handed out.
  flagged[sample + 1] = 1;
  test::WriteFile(path, flagged);
  ASSERT_EQ(imgDShowMovieOpen(&session, path.c_str()), QZ_OK);
  Array1D_struct text{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
  EXPECT_EQ(imgDShowGetFrame(session, 0, 0, &text, TestImage(QZ_IMAGE_U8)), QZ_OK);
  EXPECT_EQ(text.count, 0u);
  DisposeArray1DBytes(&text);
  EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
}

TEST(FirstGenerationMovies, NamesAreOnlyFileNames) {
  const TempDir folder;
  test::WriteFile(folder / "secret.bin", "secret");
  const std::string previous = std::filesystem::current_path();
  // The names are used relative to this folder, because ffmpeg reads something like "concat:" as a
  // protocol only at the very start of a name. A folder in front would hide the very case under
  // test.
  std::filesystem::current_path(folder.path());
  for (const char* name :
       {"concat:secret.bin|a.avi", "pipe:0.avi", "pipe:1.avi", "12:30.avi", "http:x.avi"}) {
    int32_t session = 0;
    const TestImage frame(QZ_IMAGE_U8, 3, 2);
    ASSERT_EQ(imgDShowOutMovieCreate(&session, name, nullptr, -1, 25, 0, 0, 0), QZ_OK) << name;
    ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, frame), QZ_OK) << name;
    ASSERT_EQ(imgDShowClose(session, 0), QZ_OK) << name;
    // The file must exist under its literal name, colon and all.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / name)) << name;
    ASSERT_EQ(imgDShowMovieOpen(&session, name), QZ_OK) << name;
    const TestImage image(QZ_IMAGE_U8);
    EXPECT_EQ(imgDShowGetFrame(session, 0, 0, nullptr, image), QZ_OK) << name;
    EXPECT_EQ(PixelBytes(image), PixelBytes(frame)) << name;
    EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  }
  // A playlist that names another movie is a text file, not a movie.
  test::WriteFile(folder / "list.avi", "ffconcat version 1.0\nfile '12:30.avi'\n");
  int32_t session = 0;
  EXPECT_EQ(imgDShowMovieOpen(&session, "list.avi"), QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  // Goes back before the temporary folder disappears, so later tests do not run in a deleted
  // directory.
  std::filesystem::current_path(previous);
  EXPECT_EQ(test::ReadFile(folder / "secret.bin"), "secret");
}

TEST(FirstGenerationMovies, AMovieBeingWrittenCannotBeOpened) {
  const TempDir folder;
  const std::string path = folder / "busy.avi";
  int32_t writer = 0, reader = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&writer, path.c_str(), nullptr, -1, 25, 0, 0, 0), QZ_OK);
  ASSERT_EQ(imgDShowOutMoviePutFrame(writer, 0, nullptr, 0, TestImage(QZ_IMAGE_U8, 3, 2)), QZ_OK);
  // The file exists and has a frame, but it is not finished until the writer closes it; the same
  // open succeeds right after that.
  EXPECT_EQ(imgDShowMovieOpen(&reader, path.c_str()), QZ_ERROR_FILE_IO);
  EXPECT_EQ(reader, 0);
  ASSERT_EQ(imgDShowClose(writer, 0), QZ_OK);
  ASSERT_EQ(imgDShowMovieOpen(&reader, path.c_str()), QZ_OK);
  EXPECT_EQ(imgDShowMovieOpen(&writer, path.c_str()), QZ_ERROR_FILE_OPEN_FOR_WRITING)
      << "one name, one session";
  EXPECT_EQ(imgDShowClose(reader, 0), QZ_OK);
}

TEST(FirstGenerationMovies, AMovieThatCannotBeStartedEndsItsSession) {
  const TempDir folder;
  std::filesystem::create_directory(folder / "gone");
  const std::string path = folder / "gone/movie.avi";
  int32_t session = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), nullptr, -1, 25, 0, 0, 0), QZ_OK);
  // This removes empty directories only and throws for others, so it also shows that creating the
  // session has left no file behind. The movie file itself is due with the first frame, which now
  // has nowhere to go.
  std::filesystem::remove(folder / "gone");
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_U8, 2, 2)),
            QZ_ERROR_INCOMPATIBLE_COMPRESSION_FILTER);
  // The failed start has already closed the session and freed its number, so there is nothing left
  // to close.
  EXPECT_EQ(imgDShowClose(session, 0), QZ_ERROR_AVI_SESSION_NOT_OPEN);
}

TEST(FirstGenerationMovies, AFailedWriteFailsTheLaterFramesAndTheClose) {
  struct Case {
    const char* compressor;
    int32_t hasText;
  };
  // The rows cover a plain movie, one with a text stream beside the pictures, and one with a
  // compressor between the source and the file, so the error has to find its way back through each
  // kind of graph.
  for (const Case& c : {Case{nullptr, 0}, Case{nullptr, 1}, Case{"PNG Lossless", 1}}) {
    const TempDir folder;
    const std::string path = folder / "full.avi";
    int32_t session = 0;
    ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), c.compressor, -1, 25, c.hasText, 8, 0), QZ_OK);
    struct sigaction ignore {
    }, previous{};
    // A write past the file size limit raises SIGXFSZ, which would end the process by default.
    // Once it is ignored, the write fails with an error that the library can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // A frame of 100 by 100 four-byte pixels takes 40,000 bytes, so the third uncompressed frame
    // crosses this limit. Only the soft limit is lowered, since an ordinary process may raise that
    // again but not the hard one.
    limit.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const TestImage frame(QZ_IMAGE_RGB32, 100, 100);
    int32_t status = QZ_OK;
    // The failure happens on the streaming thread; a put reports it at the latest two frames later.
    for (int i = 0; i < 10 && status == QZ_OK; ++i)
      status = imgDShowOutMoviePutFrame(session, 0, "text", 4, frame);
    EXPECT_EQ(status, QZ_ERROR_DISK_FULL) << c.hasText;
    // The failure sticks: the next put and the close report it again.
    EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, "text", 4, frame), QZ_ERROR_DISK_FULL);
    EXPECT_EQ(imgDShowClose(session, 0), QZ_ERROR_DISK_FULL);
    // The limit goes back before the signal handling, so at no time does a low limit meet the
    // default action that kills the process.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    // The close that reported the full disk has still ended the session.
    EXPECT_EQ(imgDShowClose(session, 0), QZ_ERROR_AVI_SESSION_NOT_OPEN);
  }
}

TEST(FirstGenerationMovies, EveryReadGivesTheFrameAndTextAskedForWhateverTheReadsBefore) {
  for (const char* compressor : {"None", "PNG Lossless"}) {
    const TempDir folder;
    const std::string path = folder / "texts.avi";
    constexpr uint32_t kFrames = 40;
    int32_t session = 0;
    ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), compressor, -1, 30, 1, 16, 0), QZ_OK);
    std::vector<TestImage> frames;
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < kFrames; ++i) {
      frames.emplace_back(QZ_IMAGE_U8, 9, 5, 0, i + 1);
      // The plus signs vary the length, so a shorter text often follows a longer one. The longest
      // are those such as frame 17, with 6 + 8 + 2 = 16 characters, exactly the limit given above.
      texts.push_back("frame " + std::string(i % 9, '+') + std::to_string(i));
      ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, texts[i].data(), uint32_t(texts[i].size()), frames[i]),
                QZ_OK);
    }
    ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);

    ASSERT_EQ(imgDShowMovieOpen(&session, path.c_str()), QZ_OK);
    std::vector<uint32_t> order;
    // Three rounds make 120 reads, so each frame is read three times with different neighbours
    // before it.
    for (uint32_t round = 0; round < 3; ++round)
      for (uint32_t i = 0; i < kFrames; ++i) order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (size_t n = 0; n < order.size(); ++n) {
      const uint32_t i = order[n];
      // Later frames still streaming, and texts nobody fetched, must not reach the next read.
      const uint32_t stopOffset = n % 4 == 0 ? 0 : uint32_t(n % 7);
      // Every third read passes no text array, so its text stays unfetched. The stop offset
      // follows a different rhythm (0, 1, 2, 3, 0, 5, 6, 0 and so on), so the two mix in many
      // combinations.
      const bool withText = n % 3 != 0;
      const TestImage image(QZ_IMAGE_U8);
      Array1D_struct text{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
      ASSERT_EQ(imgDShowGetFrame(session, i, stopOffset, withText ? &text : nullptr, image), QZ_OK) << n;
      EXPECT_EQ(PixelBytes(image), PixelBytes(frames[i])) << compressor << " read " << n << " frame " << i;
      if (withText) {
        EXPECT_EQ(std::string(static_cast<char*>(text.data), text.count), texts[i]) << n;
      }
      DisposeArray1DBytes(&text);
    }
    EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  }
}

TEST(FirstGenerationMovies, AFrameThatCannotBeDecodedFailsAtOnceAndLeavesTheSessionUsable) {
  const TempDir folder;
  const std::string path = folder / "damaged.avi";
  int32_t session = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), "PNG Lossless", -1, 30, 1, 4, 0), QZ_OK);
  // The lambda is called on the spot, which lets the vector be filled in a loop and still be
  // const.
  const std::vector<TestImage> frames = [] {
    std::vector<TestImage> made;
    for (uint32_t i = 0; i < 3; ++i) made.emplace_back(QZ_IMAGE_U8, 7, 5, 0, i + 3);
    return made;
  }();
  const char* const texts[] = {"one", "two", "six"};
  for (size_t i = 0; i < frames.size(); ++i)
    ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, texts[i], 3, frames[i]), QZ_OK);
  ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);
  std::string bytes = test::ReadFile(path);
  // The inner search finds the first picture, and the outer one starts a single byte behind it, so
  // it lands on the next signature.
  const size_t picture = bytes.find("\x89PNG", bytes.find("\x89PNG") + 1);  // the second frame's
  ASSERT_NE(picture, std::string::npos);
  // Overwrites the signature and the bytes after it without changing the length, so the movie
  // still opens and only this one picture cannot be decoded.
  bytes.replace(picture, 16, std::string(16, '\0'));
  test::WriteFile(path, bytes);

  ASSERT_EQ(imgDShowMovieOpen(&session, path.c_str()), QZ_OK);
  const TestImage image(QZ_IMAGE_U8);
  Array1D_struct text{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
  // With a stop offset the frame after the damaged one is on its way too; it must not stand in for it.
  for (uint32_t stopOffset : {0u, 1u}) {
    const auto start = std::chrono::steady_clock::now();
    // The status is the one for a timeout, but it must come back quickly: the end of the stream
    // already tells that no frame will arrive.
    EXPECT_EQ(imgDShowGetFrame(session, 1, stopOffset, &text, image), QZ_ERROR_DIRECTX_TIMED_OUT)
        << stopOffset;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "the stream ended: no wait";
  }
  // Reads the neighbours on both sides of the damaged frame in the same session. The text array is
  // used again as well, so it must end up with exactly the new text.
  for (const uint32_t frame : {2u, 0u}) {
    EXPECT_EQ(imgDShowGetFrame(session, frame, 0, &text, image), QZ_OK);
    EXPECT_EQ(PixelBytes(image), PixelBytes(frames[frame]));
    EXPECT_EQ(std::string(static_cast<char*>(text.data), text.count), texts[frame]);
  }
  DisposeArray1DBytes(&text);
  EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
}

TEST(FirstGenerationMovies, CompressorsWriteWhatFfmpegReads) {
  char** names = nullptr;
  int32_t count = 0;
  {
    // The trial movies that test each compressor leave nothing behind.
    const TempDir temporary;
    const char* previous = std::getenv("TMPDIR");
    // Copies the value, since the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string kept = previous ? previous : "";
    setenv("TMPDIR", temporary.path().c_str(), 1);
    ASSERT_EQ(GetCompressionFilterNames(&names, &count), QZ_OK);
    // If the variable did not exist before, it is removed again; an empty value would not be the
    // same thing.
    previous ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(temporary.names(), std::vector<std::string>());
  }
  // The names are copied before they are freed. Each string is an allocation of its own, and so is
  // the array that holds them.
  std::vector<std::string> listed(names, names + count);
  for (int32_t i = 0; i < count; ++i) DisposeMemory(names[i]);
  DisposeMemory(names);
  EXPECT_EQ(listed, std::vector<std::string>({"MPEG-4 Part 2", "PNG Lossless"}));

  const TempDir folder;
  const std::string path = folder / "png.avi";
  int32_t session = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), "PNG Lossless", -1, 30, 0, 0, 1), QZ_OK);
  const TestImage frame(QZ_IMAGE_U8, 7, 5, 0, 3);
  ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, frame), QZ_OK);
  ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);
  const std::vector<uint8_t> bytes = PixelBytes(frame);
  // PNG compression loses nothing, so ffmpeg must give back exactly the pixels that were put in.
  EXPECT_EQ(FfmpegFrames(path, "gray"), std::string(bytes.begin(), bytes.end()));
  int32_t reader = 0;
  ASSERT_EQ(imgDShowMovieOpen(&reader, path.c_str()), QZ_OK);
  const TestImage image(QZ_IMAGE_U8);
  ASSERT_EQ(imgDShowGetFrame(reader, 0, 0, nullptr, image), QZ_OK);
  EXPECT_EQ(PixelBytes(image), bytes);
  EXPECT_EQ(imgDShowClose(reader, 0), QZ_OK);
}

// The codec library converts whole vectors of pixels at a time; at these widths it used to write past the
// end of the frame's buffer, which only a memory checker sees.
TEST(FirstGenerationMovies, CompressedFramesOfEveryWidthAreDecodedInsideTheirBuffer) {
  const TempDir folder;
  const std::string path = folder / "widths.avi";
  for (const int width : {7, 10, 12, 14, 24, 26, 30, 40, 1000, 1624}) {
    int32_t session = 0;
    ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), "MPEG-4 Part 2", -1, 25, 0, 0, 1), QZ_OK);
    const TestImage frame(QZ_IMAGE_RGB32, width, 4);
    for (int y = 0; y < 4; ++y) {
      // The first component climbs from 0 to 63 and starts again while the others stay constant,
      // which gives every width a simple, repeatable picture.
      for (int x = 0; x < width; ++x) frame.at<PixelRGB32>(x, y) = PixelRGB32{uint8_t(x % 64), 96, 64, 0};
    }
    ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, frame), QZ_OK) << width;
    ASSERT_EQ(imgDShowClose(session, 0), QZ_OK) << width;
    int32_t reader = 0;
    ASSERT_EQ(imgDShowMovieOpen(&reader, path.c_str()), QZ_OK) << width;
    const TestImage image(QZ_IMAGE_RGB32);
    ASSERT_EQ(imgDShowGetFrame(reader, 0, 0, nullptr, image), QZ_OK) << width;
    // MPEG-4 changes the pixel values, so they are not compared; the test asks for a successful
    // read of the right width.
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(imgDShowClose(reader, 0), QZ_OK) << width;
  }
}

TEST(FirstGenerationMovies, CompressorsCarryTheMoviesRate) {
  const TempDir folder;
  const std::string path = folder / "rate.avi";
  for (const char* compressor : {"MPEG-4 Part 2", "PNG Lossless"}) {
    int32_t session = 0;
    ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), compressor, -1, 30, 0, 0, 1), QZ_OK);
    for (uint32_t i = 0; i < 2; ++i)
      ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_RGB32, 16, 8, 0, i)),
                QZ_OK);
    ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);
    // The stream header counts 333,333 units of 100 ns a frame.
    const std::string rate = Probe(path, "r_frame_rate");
    // A thirtieth of a second is 333,333.3 units, cut to a whole number in the header. The exact
    // quotient is therefore a little above 30, and ffprobe may show it either rounded or as it
    // stands.
    EXPECT_TRUE(rate == "30/1\n" || rate == "10000000/333333\n") << compressor << ": " << rate;
  }
}

TEST(FirstGenerationMovies, ACompressorTakesTheQualityAndRefusesFramesItCannotEncode) {
  const TempDir folder;
  std::vector<uintmax_t> sizes;
  // These are the two ends of the quality scale; the same three frames go into both movies, so the
  // sizes can be compared.
  for (const int32_t quality : {0, 1000}) {
    const std::string path = folder / ("q" + std::to_string(quality) + ".avi");
    int32_t session = 0;
    ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), "MPEG-4 Part 2", quality, 25, 0, 0, 1), QZ_OK);
    for (uint32_t i = 0; i < 3; ++i)
      ASSERT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_RGB32, 64, 48, 0, i)),
                QZ_OK);
    ASSERT_EQ(imgDShowClose(session, 0), QZ_OK);
    // The right codec and all three frames must be there at either end, so the smaller file is not
    // smaller for lack of frames.
    EXPECT_EQ(Probe(path, "codec_name,nb_read_frames"), "mpeg4,3\n") << quality;
    sizes.push_back(std::filesystem::file_size(path));
  }
  EXPECT_LT(sizes[0], sizes[1]) << "finer quality, larger file";

  // Grey frames do not fit this compressor: the graph cannot be built, and the session stays open.
  const std::string path = folder / "grey.avi";
  int32_t session = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), "MPEG-4 Part 2", -1, 25, 0, 0, 1), QZ_OK);
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_U8, 64, 48)),
            QZ_ERROR_INCOMPATIBLE_COMPRESSION_FILTER);
  // The same session takes a colour frame right after the refusal, so the failed attempt must not
  // have fixed the movie's type to grey.
  EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_RGB32, 64, 48)), QZ_OK);
  EXPECT_EQ(imgDShowClose(session, 0), QZ_OK);
  EXPECT_EQ(Probe(path, "nb_read_frames"), "1\n");
}

}  // namespace
}  // namespace qz
