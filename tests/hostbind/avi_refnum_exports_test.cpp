// The later movie generations through the host's doors, with the stand-in host.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host_support.h"
#include "support/files.h"

namespace qz::testing {
namespace {

using test::RunCommand;

// Codecs are asked for by their full name, suffix included: the failed-open test shows plain
// "Motion JPEG" refused as unknown. The same pointers serve as the expected names when a movie is
// read back.
constexpr const char* kFfv1 = "FF Video Codec 1 (FFV1) (QZ Oculon)";
constexpr const char* kMjpg = "Motion JPEG (QZ Oculon)";
constexpr const char* kY800 = "Y800 Uncompressed Grey Scale (QZ Oculon)";
constexpr const char* kI420 = "YUV 4:2:0 Planar (QZ Oculon)";

// Signed ints rather than bytes, so that Paint can shift a value up to a deeper pixel before it is
// narrowed.
struct Bgr {
  int b, g, r;
};

// A smooth picture that differs from frame to frame, in bytes.
Bgr PictureAt(int x, int y, int frame) {
  // For a 7 x 5 picture and frames 0 to 2, blue stays within 60 to 134, green within 86 to 150 and
  // red within 100 to 134, so nothing is clamped or wraps. Check these ranges before comparing
  // pixels of a larger picture or a longer movie.
  return {60 + 3 * x + 4 * y + 20 * frame, 150 - 2 * x - 3 * y - 20 * frame, 100 + x + 2 * y + 10 * frame};
}

// Each wrapper below passes a fresh cluster to one export and returns its code, so an error from
// one call never reaches the next. What the exports put into the clusters and handles stays with
// the fixture until TearDown.
class AviRefnumExports : public ::testing::Test {
 protected:
  void SetUp() override { PX_SetThreadCore(1); }
  void TearDown() override {
    // Ending the program comes first because it completes the sessions a test left open. The
    // fixture's own handles go next, and the books are checked last, when nothing of the fixture's
    // is left to be counted.
    host.EndProgram();
    for (const Cluster& cluster : clusters) {
      // The qualified name reaches the member of the base class, whatever Cluster itself calls
      // source. Calls that reported no error text leave it null.
      if (cluster.QzErrorCluster::source) host.Dispose(cluster.QzErrorCluster::source);
    }
    for (const QzHostHandle handle : owned) host.Dispose(handle);
    host.ExpectCleanBooks(images);
  }

  // A cluster whose source string the fixture gives back.
  Cluster& NewCluster() { return clusters.emplace_back(); }

  // The handle belongs to the fixture from here on; a test that disposed of it too would free it
  // twice in TearDown.
  QzHostHandle Keep(QzHostHandle handle) {
    owned.push_back(handle);
    return handle;
  }

  // An unnamed host image; its session's name stays with the library once the host ends it.
  QzHostImage NewHostImage(ImageType type, int width, int height, Image** image = nullptr) {
    QzHostImage value{};
    Cluster& cluster = NewCluster();
    PX_Create(nullptr, 0, type, width, height, 0, &value, &cluster);
    // An EXPECT, since the ASSERT macros return without a value and so cannot stand in a function
    // that returns one.
    EXPECT_EQ(cluster.code, QZ_OK);
    // Counted for the check of the books in TearDown, and not taken back when a test disposes of
    // the image itself.
    ++images;
    if (image) {
      EXPECT_EQ(PX_PXDTToKPImage(&value, image), QZ_OK);
    }
    return value;
  }

  // An empty host array of strings.
  QzHostHandle NewNames() {
    const QzHostHandle names = Keep(host.NewHandle(8));
    // The eight bytes are a 32-bit count and the padding that aligns the handles after it. Zeroed,
    // they are an array of no elements.
    std::memset(*names, 0, 8);
    return names;
  }

  std::vector<std::string> NamesIn(QzHostHandle names) {
    std::vector<std::string> texts;
    const int32_t count = CountOf<int32_t>(names);
    for (int32_t i = 0; i < count; ++i) {
      QzHostHandle element = nullptr;
      // Elements start at offset 8 and take 8 bytes each, so element 2 lies at offset 24. A null
      // element counts as an empty string.
      std::memcpy(&element, *names + 8 + 8 * i, sizeof element);
      texts.push_back(element ? Text(element) : "");
    }
    return texts;
  }

  int32_t Create(uint64_t& refnum, const std::string& path, const char* codec, uint32_t rate = 25,
                 int32_t quality = -1) {
    Cluster& cluster = NewCluster();
    PX_AviMovieCreate3(&refnum, path.c_str(), rate, codec, quality, &cluster);
    return cluster.code;
  }
  int32_t Open(uint64_t& refnum, const std::string& path, int32_t backEnd = 0) {
    Cluster& cluster = NewCluster();
    PX_AviMovieOpen2(&refnum, path.c_str(), backEnd, &cluster);
    return cluster.code;
  }
  int32_t Write(const uint64_t& refnum, QzHostImage& image) {
    Cluster& cluster = NewCluster();
    PX_AviMovieWriteFrame(&refnum, &image, &cluster);
    return cluster.code;
  }
  int32_t Read(const uint64_t& refnum, QzHostImage& image, uint32_t frame) {
    Cluster& cluster = NewCluster();
    PX_AviMovieGetFrame3(&refnum, &image, frame, &cluster);
    return cluster.code;
  }
  int32_t Close(const uint64_t& refnum) {
    Cluster& cluster = NewCluster();
    PX_AviMovieClose2(&refnum, &cluster);
    return cluster.code;
  }
  struct Info {
    int32_t status;
    std::vector<uint32_t> numbers;  // width, height, image type, frame count, frames per second
    std::string codec;
  };
  Info InfoOf(const uint64_t& refnum) {
    Cluster& cluster = NewCluster();
    // The numbers start at 99 and the name at "old", so an output that the export leaves unwritten
    // shows up in a comparison instead of passing for zero or empty.
    Info info{0, std::vector<uint32_t>(5, 99), {}};
    QzHostHandle name = Keep(host.NewString("old"));
    PX_AviMovieInfo2(&refnum, &info.numbers[0], &info.numbers[1], &info.numbers[2], &info.numbers[3],
                     &info.numbers[4], &name, &cluster);
    info.status = cluster.code;
    info.codec = Text(name);
    return info;
  }

  const TestHost host;
  const test::TempDir folder;
  // A deque, because adding at its end leaves references to its elements valid. Tests hold on to a
  // Cluster& while the wrappers add more; a vector would move the clusters away from under them.
  std::deque<Cluster> clusters;
  std::vector<QzHostHandle> owned;
  uint64_t images = 0;
};

// Fills frame `frame` of the picture into `image`, of any type the writers take. Deep pixels carry the
// picture in their top bits and noise below, which the reduction to bytes drops.
void Paint(Image& image, uint32_t bitDepth, int frame) {
  // The bits below the top eight. A depth of 12 leaves 4 of them; a depth of 0 or 8 leaves none,
  // which makes the mask below zero and the picture free of noise.
  const int noiseBits = bitDepth > 8 ? static_cast<int>(bitDepth) - 8 : 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Bgr p = PictureAt(x, y, frame);
      // At x = 3, y = 2 with 4 noise bits this is 27 & 15 = 11. Green in frame 0 is 138 there, so
      // the pixel becomes 138 * 16 + 11 = 2219, and dropping the low 4 bits gives 138 again.
      const int noise = (x * 7 + y * 3) & ((1 << noiseBits) - 1);
      // Rows are lineWidth pixels apart, which may be more than the width, so the index must not
      // be built from the width.
      const size_t at = static_cast<size_t>(y) * image.lineWidth + x;
      switch (image.pixelType) {
        case QZ_IMAGE_U8:
          static_cast<uint8_t*>(image.pixels)[at] = static_cast<uint8_t>(p.g);
          break;
        case QZ_IMAGE_I16:
        case QZ_IMAGE_U16:
          static_cast<uint16_t*>(image.pixels)[at] = static_cast<uint16_t>((p.g << noiseBits) + noise);
          break;
        case QZ_IMAGE_RGB32:
        case QZ_IMAGE_HSL32:
          // For HSL the same three bytes are simply taken as its components. They are not the
          // picture's colour any more, which is why the codec test gets its expected bytes from
          // Convert for this type.
          static_cast<uint32_t*>(image.pixels)[at] = uint32_t(p.b) | uint32_t(p.g) << 8 | uint32_t(p.r) << 16;
          break;
        case QZ_IMAGE_RGBU64: {
          uint16_t* words = static_cast<uint16_t*>(image.pixels) + 4 * at;
          words[0] = static_cast<uint16_t>((p.b << noiseBits) + noise);
          words[1] = static_cast<uint16_t>((p.g << noiseBits) + noise);
          words[2] = static_cast<uint16_t>((p.r << noiseBits) + noise);
          words[3] = 0xFFFF;
          break;
        }
        default:
          // FAIL returns from this function alone, which must therefore return void; the calling
          // test carries on with the image as it was.
          FAIL() << "no picture for type " << image.pixelType;
      }
    }
  }
}

// What a frame of `image` must read back as, blue, green and red: grey shows as grey colour.
std::vector<uint8_t> ExpectedColour(const Image& image) {
  // The result is packed, three bytes a pixel and no gap between rows, which is also how ffmpeg
  // writes raw bgr24 frames, so the two can be compared directly.
  std::vector<uint8_t> bytes;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t at = static_cast<size_t>(y) * image.lineWidth + x;
      if (image.pixelType == QZ_IMAGE_RGB32) {
        const uint8_t* p = static_cast<const uint8_t*>(image.pixels) + 4 * at;
        // The fourth byte of a pixel is left out, so its value never decides a comparison.
        bytes.insert(bytes.end(), p, p + 3);
      } else {
        // Every type but RGB32 is read as one byte a pixel, so callers may pass only U8 here;
        // deeper images have to be reduced first.
        bytes.insert(bytes.end(), 3, static_cast<const uint8_t*>(image.pixels)[at]);
      }
    }
  }
  return bytes;
}

// Used on images that a read session filled: those must come back as RGB32, even from a grey
// movie.
std::vector<uint8_t> ColourOf(const Image& image) {
  EXPECT_EQ(image.pixelType, QZ_IMAGE_RGB32);
  return ExpectedColour(image);
}

// Peak signal-to-noise ratio in dB over all bytes; b must be at least as long as a. If every byte
// is off by 4, the mean square is 16 and the result about 36.1, just above the floor of 36 used
// for lossy codecs.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  // Equal pictures would divide by zero, so they get 99, above every floor in use.
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// Gives one line such as "png,MPNG,25/1,3" with its line break. Counting frames makes ffprobe
// decode the whole movie, so a frame it cannot decode is missing from the last field. The path
// stands in single quotes and must hold none itself.
std::string Probe(const std::string& path) {
  return RunCommand(
             "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
             "stream=codec_name,codec_tag_string,r_frame_rate,nb_read_frames -of csv=p=0 '" +
             path + "'")
      .output;
}

// Each case goes three ways: ffprobe names the stream, ffmpeg decodes the frames, and the library
// reads its own file back. An error shared by the library's writer and reader would still show
// against ffmpeg.
TEST_F(AviRefnumExports, EveryCodecAndPixelTypeIsReadByFfmpegAndReadBack) {
  struct Case {
    const char* codec;
    ImageType type;
    uint32_t bitDepth;
    const char* probe;  // codec, tag, rate, frames
    const char* name;   // as a read session names it
    double floor;       // dB; 0: exact
  };
  // A null and an empty codec name both give an uncompressed movie. ffprobe prints its tag of four
  // zero bytes as [0][0][0][0].
  const Case cases[] = {
      {"", QZ_IMAGE_U8, 0, "rawvideo,[0][0][0][0],25/1,3", "BI_RGB Raw Bitmap", 0},
      {nullptr, QZ_IMAGE_RGB32, 0, "rawvideo,[0][0][0][0],25/1,3", "BI_RGB Raw Bitmap", 0},
      {"PNG Lossless", QZ_IMAGE_U8, 0, "png,MPNG,25/1,3", "PNG Lossless", 0},
      {"PNG Lossless", QZ_IMAGE_RGBU64, 12, "png,MPNG,25/1,3", "PNG Lossless", 0},
      {"MPEG-4 Part 2", QZ_IMAGE_RGB32, 0, "mpeg4,FMP4,25/1,3", "MPEG-4 Part 2", 36},
      {"MPEG-4 Part 2", QZ_IMAGE_I16, 10, "mpeg4,FMP4,25/1,3", "MPEG-4 Part 2", 36},
      {kFfv1, QZ_IMAGE_U8, 0, "ffv1,FFV1,25/1,3", kFfv1, 0},
      {kFfv1, QZ_IMAGE_I16, 12, "ffv1,FFV1,25/1,3", kFfv1, 0},
      {kFfv1, QZ_IMAGE_U16, 10, "ffv1,FFV1,25/1,3", kFfv1, 0},
      {kFfv1, QZ_IMAGE_RGB32, 0, "ffv1,FFV1,25/1,3", kFfv1, 0},
      {kFfv1, QZ_IMAGE_HSL32, 0, "ffv1,FFV1,25/1,3", kFfv1, 0},
      {kFfv1, QZ_IMAGE_RGBU64, 16, "ffv1,FFV1,25/1,3", kFfv1, 0},
      {kMjpg, QZ_IMAGE_U8, 0, "mjpeg,MJPG,25/1,3", kMjpg, 36},
      {kMjpg, QZ_IMAGE_RGB32, 0, "mjpeg,MJPG,25/1,3", kMjpg, 36},
      {kY800, QZ_IMAGE_U8, 0, "rawvideo,Y800,25/1,3", kY800, 0},
      {kY800, QZ_IMAGE_U16, 9, "rawvideo,Y800,25/1,3", kY800, 0},
      {kI420, QZ_IMAGE_U8, 0, "rawvideo,I420,25/1,3", kI420, 36},
      {kI420, QZ_IMAGE_RGB32, 0, "rawvideo,I420,25/1,3", kI420, 36},
  };
  // Odd on purpose in both directions: a row of 7 pixels at 3 bytes is 21 bytes, no multiple of
  // four, and the halved colour planes of 4:2:0 have to round.
  constexpr int kWidth = 7;
  constexpr int kHeight = 5;
  constexpr int kFrames = 3;
  Image* frame = nullptr;
  // One image serves all cases. It is resized and recast in place, and frameValue goes on naming
  // it.
  QzHostImage frameValue = NewHostImage(QZ_IMAGE_U8, kWidth, kHeight, &frame);
  Image* read = nullptr;
  // Starts at one pixel, so a read must give the image the movie's size; otherwise the comparisons
  // below have too few bytes.
  QzHostImage readValue = NewHostImage(QZ_IMAGE_RGB32, 1, 1, &read);
  int index = 0;
  for (const Case& c : cases) {
    // Building a std::string from a null pointer is undefined, so the null codec needs a text of
    // its own.
    const std::string label = std::string(c.codec ? c.codec : "(null)") + " type " + std::to_string(c.type);
    const std::string path = folder / ("movie" + std::to_string(index++) + ".avi");
    ASSERT_EQ(ResizeAndCastImage(frame, kWidth, kHeight, c.type), QZ_OK);
    if (c.bitDepth) {
      ASSERT_EQ(SetBitDepth(frame, c.bitDepth), QZ_OK);
    }
    uint64_t writer = 0;
    ASSERT_EQ(Create(writer, path, c.codec), QZ_OK) << label;
    std::vector<std::vector<uint8_t>> expected;
    for (int f = 0; f < kFrames; ++f) {
      Paint(*frame, c.bitDepth, f);
      ASSERT_EQ(Write(writer, frameValue), QZ_OK) << label;
      // The picture in bytes, as the reduction rule gives it; HSL is the converter's colour.
      Image* bytes = nullptr;
      // The two colour types beside RGB32 are expected as RGB32, the others as U8. These are the
      // only two types that ExpectedColour can read.
      const bool colour = c.type == QZ_IMAGE_RGB32 || c.type == QZ_IMAGE_RGBU64 || c.type == QZ_IMAGE_HSL32;
      ASSERT_EQ(NewImage(&bytes, colour ? QZ_IMAGE_RGB32 : QZ_IMAGE_U8, kWidth, kHeight, 0), QZ_OK);
      if (c.type == QZ_IMAGE_HSL32) {
        ASSERT_EQ(Convert(frame, bytes), QZ_OK);
      } else {
        // Depth 0 paints the same picture without noise. An exact match with the deep frame
        // therefore shows that the writer dropped just the low bits.
        Paint(*bytes, 0, f);
      }
      // The bytes are copied out before the image goes. It came from NewImage, not from the
      // fixture, so nothing else would dispose of it.
      expected.push_back(ExpectedColour(*bytes));
      DisposeImage(bytes);
    }
    // The file is complete only once the session is closed, so this has to come before ffprobe,
    // ffmpeg or a read session looks at it.
    ASSERT_EQ(Close(writer), QZ_OK) << label;
    EXPECT_EQ(Probe(path), std::string(c.probe) + "\n") << label;
    // ffmpeg's own pictures, blue, green and red.
    const std::string decoded =
        RunCommand("ffmpeg -v error -threads 1 -i '" + path + "' -f rawvideo -pix_fmt bgr24 -").output;
    // Three frames of 7 x 5 pixels at 3 bytes make 315 bytes. It has to be an ASSERT, because the
    // iterators below would run past a shorter output.
    ASSERT_EQ(decoded.size(), size_t{kWidth} * kHeight * 3 * kFrames) << label;
    for (int f = 0; f < kFrames; ++f) {
      const size_t frameBytes = expected[f].size();
      const std::vector<uint8_t> theirs(decoded.begin() + f * frameBytes,
                                        decoded.begin() + (f + 1) * frameBytes);
      if (c.floor == 0) {
        EXPECT_EQ(theirs, expected[f]) << label << " frame " << f << " as ffmpeg decodes it";
      } else {
        EXPECT_GT(Psnr(theirs, expected[f]), c.floor) << label << " frame " << f << " as ffmpeg decodes it";
      }
    }

    uint64_t reader = 0;
    ASSERT_EQ(Open(reader, path), QZ_OK) << label;
    const Info info = InfoOf(reader);
    EXPECT_EQ(info.numbers[0], uint32_t(kWidth)) << label;
    EXPECT_EQ(info.numbers[3], uint32_t(kFrames)) << label;
    EXPECT_EQ(info.numbers[4], 25u) << label;
    EXPECT_EQ(info.codec, c.name) << label;
    // Last frame first, then back and on again, so that a reader which can only step forward
    // fails.
    for (const int f : {2, 0, 1}) {
      ASSERT_EQ(Read(reader, readValue, static_cast<uint32_t>(f)), QZ_OK) << label << " frame " << f;
      const std::vector<uint8_t> colour = ColourOf(*read);
      if (c.floor == 0) {
        EXPECT_EQ(colour, expected[f]) << label << " frame " << f;
      } else {
        EXPECT_GT(Psnr(colour, expected[f]), c.floor) << label << " frame " << f;
      }
    }
    EXPECT_EQ(Close(reader), QZ_OK) << label;
  }
}

// Ramps up and down across the frame, gentle enough at any width for the lossy codecs.
void PaintRamps(Image& image) {
  // A triangle wave with a period of 320: it climbs from 40 to 199, holds for one step and falls
  // back to 40. Neighbours differ by at most 1 and every value fits a byte at any width.
  const auto ramp = [](int x) { return 40 + (x % 320 < 160 ? x % 320 : 319 - x % 320); };
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t at = static_cast<size_t>(y) * image.lineWidth + x;
      if (image.pixelType == QZ_IMAGE_U8) {
        static_cast<uint8_t*>(image.pixels)[at] = static_cast<uint8_t>(ramp(x + y));
      } else {
        // The offsets of 100 and 200 put the three colours at different points of the wave, so
        // swapped channels cost far more than the codecs' own loss.
        static_cast<uint32_t*>(image.pixels)[at] =
            uint32_t(ramp(x)) | uint32_t(ramp(x + 100)) << 8 | uint32_t(ramp(x + 200 + 4 * y)) << 16;
      }
    }
  }
}

// The codec library converts whole vectors of pixels at a time; at these widths it used to write past the
// end of a frame's rows, which only a memory checker sees.
TEST_F(AviRefnumExports, FramesOfEveryWidthAreDecodedInsideTheirImage) {
  struct Case {
    const char* codec;
    ImageType type;
  };
  const Case cases[] = {{kMjpg, QZ_IMAGE_RGB32},
                        {kI420, QZ_IMAGE_RGB32},
                        {kI420, QZ_IMAGE_U8},
                        {"MPEG-4 Part 2", QZ_IMAGE_RGB32}};
  Image* frame = nullptr;
  QzHostImage frameValue = NewHostImage(QZ_IMAGE_U8, 1, 1, &frame);
  Image* read = nullptr;
  QzHostImage readValue = NewHostImage(QZ_IMAGE_RGB32, 1, 1, &read);
  for (const Case& c : cases) {
    for (const int width : {7, 10, 12, 14, 24, 26, 30, 40, 1000, 1624}) {
      for (const int height : {4, 5}) {
        const std::string label = std::string(c.codec) + " " + std::to_string(width) + " x " +
                                  std::to_string(height) + " type " + std::to_string(c.type);
        // Every round writes over the same file, which is why both sessions are closed before the
        // next one begins.
        const std::string path = folder / "widths.avi";
        ASSERT_EQ(ResizeAndCastImage(frame, width, height, c.type), QZ_OK);
        PaintRamps(*frame);
        uint64_t writer = 0;
        ASSERT_EQ(Create(writer, path, c.codec), QZ_OK) << label;
        ASSERT_EQ(Write(writer, frameValue), QZ_OK) << label;
        ASSERT_EQ(Close(writer), QZ_OK) << label;
        uint64_t reader = 0;
        ASSERT_EQ(Open(reader, path), QZ_OK) << label;
        ASSERT_EQ(Read(reader, readValue, 0), QZ_OK) << label;
        // The painted frame itself is the reference, with grey shown as three equal bytes. The
        // floor of 30 dB allows a mean square error of about 65.
        EXPECT_GT(Psnr(ColourOf(*read), ExpectedColour(*frame)), 30) << label;
        EXPECT_EQ(Close(reader), QZ_OK) << label;
      }
    }
  }
}

// ffprobe's rate, as frames a second.
double ProbedRate(const std::string& path) {
  const std::string rate = RunCommand(
                               "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate "
                               "-of csv=p=0 '" +
                               path + "'")
                               .output;
  // ffprobe writes the rate as a fraction, so "30/1" becomes 30. With no slash, as in an empty
  // output, the result is 0, which fails the caller's comparison where std::stod would throw.
  const size_t slash = rate.find('/');
  return slash == std::string::npos ? 0
                                    : std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
}

TEST_F(AviRefnumExports, EveryCodecCarriesTheMoviesRate) {
  Image* frame = nullptr;
  QzHostImage frameValue = NewHostImage(QZ_IMAGE_RGB32, 16, 8, &frame);
  int index = 0;
  for (const char* codec : {"", "MPEG-4 Part 2", "PNG Lossless", kFfv1, kMjpg, kY800, kI420}) {
    for (const uint32_t rate : {30u, 7u}) {
      const std::string path = folder / ("rate" + std::to_string(index++) + ".avi");
      // This compares pointers, not texts, and works because the list above holds kY800 itself.
      // That codec is given a grey image, as it is not among those offered for colour.
      ASSERT_EQ(ResizeAndCastImage(frame, 16, 8, codec == kY800 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32), QZ_OK);
      PaintRamps(*frame);
      uint64_t writer = 0;
      ASSERT_EQ(Create(writer, path, codec, rate), QZ_OK) << codec;
      for (int i = 0; i < 2; ++i) ASSERT_EQ(Write(writer, frameValue), QZ_OK) << codec;
      ASSERT_EQ(Close(writer), QZ_OK) << codec;
      EXPECT_NEAR(ProbedRate(path), rate, 1e-4) << codec << " at " << rate;
    }
  }
}

// An open or create that fails still hands out a session, which keeps what it was told, answers
// questions about itself and has to be closed once. The existing file must come through every
// failed attempt unchanged.
TEST_F(AviRefnumExports, FailedOpensStillGiveARefnumThatCloses) {
  const std::string existing = folder / "old.avi";
  test::WriteFile(existing, "an old movie");
  struct Case {
    bool create;
    const char* name;
    const char* codec;
    int32_t backEnd;
    int32_t status;
    uint32_t rate;  // as the session keeps it: the checks of the name come first
  };
  // The cases keep only the c_str() pointers of these strings, so the strings must outlive the
  // loop.
  const std::string missing = folder / "missing.avi";
  const std::string wrongExtension = folder / "movie.mp4";
  const Case cases[] = {
      {false, missing.c_str(), "", 0, QZ_ERROR_FILE_NOT_FOUND, 0},
      {false, existing.c_str(), "", 3, QZ_ERROR_INVALID_CODEC_SOURCE, 0},
      {false, nullptr, "", 0, QZ_ERROR_NULL_FILE_NAME, 0},
      {true, existing.c_str(), "Motion JPEG", 0, QZ_ERROR_UNKNOWN_CODEC, 25},
      {true, existing.c_str(), "Motion JPEG 2 (QZ Oculon)", 0, QZ_ERROR_UNKNOWN_CODEC, 25},
      {true, nullptr, nullptr, 0, QZ_ERROR_NULL_FILE_NAME, 0},
      {true, wrongExtension.c_str(), "", 0, QZ_ERROR_AVI_EXTENSION_REQUIRED, 0},
  };
  Image* image = nullptr;
  QzHostImage value = NewHostImage(QZ_IMAGE_U8, 4, 4, &image);
  for (const Case& c : cases) {
    const std::string label = std::string(c.name ? c.name : "(null)") + " " + (c.codec ? c.codec : "(null)");
    uint64_t refnum = 0;
    Cluster& cluster = NewCluster();
    if (c.create) {
      PX_AviMovieCreate3(&refnum, c.name, 25, c.codec, -1, &cluster);
    } else {
      PX_AviMovieOpen2(&refnum, c.name, c.backEnd, &cluster);
    }
    EXPECT_EQ(cluster.code, c.status) << label;
    // The calls below all need a refnum, so a zero one ends the test here.
    ASSERT_NE(refnum, 0u) << label;
    if (c.create) {
      EXPECT_EQ(Write(refnum, value), QZ_ERROR_AVI_SESSION_NOT_OPEN) << label;
      const Info info = InfoOf(refnum);
      EXPECT_EQ(info.status, QZ_OK) << label;
      EXPECT_EQ(info.numbers, (std::vector<uint32_t>{0, 0, 0, 0, c.rate})) << label;
      // A rate of 0 marks the creates refused for their name, which keep no codec either. An
      // unknown codec such as "Motion JPEG" is reported just as it was given, at rate 25.
      EXPECT_EQ(info.codec, c.rate && c.codec ? c.codec : "") << label;
    }
    EXPECT_EQ(Close(refnum), QZ_OK) << label;
    // Closed is closed, for every export.
    EXPECT_EQ(Close(refnum), QZ_ERROR_INVALID_AVI_SESSION) << label;
    EXPECT_EQ(InfoOf(refnum).status, QZ_ERROR_INVALID_AVI_SESSION) << label;
    EXPECT_EQ(Write(refnum, value), QZ_ERROR_INVALID_AVI_SESSION) << label;
    EXPECT_EQ(Read(refnum, value, 0), QZ_ERROR_INVALID_AVI_SESSION) << label;
  }
  // A create that is refused for its codec must not have emptied the file first.
  EXPECT_EQ(test::ReadFile(existing), "an old movie");
  // Without a place for the refnum there is no session.
  Cluster& cluster = NewCluster();
  PX_AviMovieClose2(nullptr, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_INVALID_AVI_SESSION);
  Cluster& open = NewCluster();
  PX_AviMovieOpen2(nullptr, existing.c_str(), 0, &open);
  EXPECT_EQ(open.code, QZ_ERROR_INVALID_AVI_SESSION);
  Cluster& create = NewCluster();
  PX_AviMovieCreate3(nullptr, existing.c_str(), 25, "", -1, &create);
  EXPECT_EQ(create.code, QZ_ERROR_INVALID_AVI_SESSION);
  // Checked again because the create without a refnum was given this same path.
  EXPECT_EQ(test::ReadFile(existing), "an old movie");
}

// Until its first frame a write session knows only its rate, and reports size, type and count as
// 0. The frame then settles the size, and a later frame of another size is refused without ending
// the session.
TEST_F(AviRefnumExports, AWriteSessionIsHeldUntilItsFirstFrameWhichFixesTheSize) {
  const std::string path = folder / "fast.avi";
  uint64_t writer = 0;
  ASSERT_EQ(Create(writer, path, nullptr, 99'999), QZ_OK);
  EXPECT_EQ(InfoOf(writer).numbers, (std::vector<uint32_t>{0, 0, 0, 0, 99'999}));
  EXPECT_EQ(InfoOf(writer).codec, "");
  uint64_t reader = 0;
  EXPECT_EQ(Open(reader, path), QZ_ERROR_FILE_ACCESS_DENIED) << "the file is reserved";
  // The refused open gave a refnum all the same, and it needs closing like any other.
  EXPECT_EQ(Close(reader), QZ_OK);

  Image* image = nullptr;
  QzHostImage value = NewHostImage(QZ_IMAGE_U8, 5, 3, &image);
  Paint(*image, 0, 0);
  EXPECT_EQ(Read(writer, value, 0), QZ_ERROR_AVI_READ_SESSION_REQUIRED);
  ASSERT_EQ(Write(writer, value), QZ_OK);
  ASSERT_EQ(ResizeImage(image, 6, 3), QZ_OK);
  EXPECT_EQ(Write(writer, value), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  // Still 5 x 3 and one frame: the refused one changed nothing. A write session reports the type
  // it was given, U8, where the read sessions below report RGB32 for the same movie.
  EXPECT_EQ(InfoOf(writer).numbers, (std::vector<uint32_t>{5, 3, QZ_IMAGE_U8, 1, 99'999}));
  ASSERT_EQ(Close(writer), QZ_OK);
  EXPECT_EQ(Probe(path), "rawvideo,[0][0][0][0],99999/1,1\n");

  // The system names uncompressed video although the codec library reads it; the codec library alone has
  // no name for it.
  for (const auto& [backEnd, name] : {std::pair{0, "BI_RGB Raw Bitmap"}, {1, "BI_RGB Raw Bitmap"}, {2, ""}}) {
    ASSERT_EQ(Open(reader, path, backEnd), QZ_OK) << backEnd;
    const Info info = InfoOf(reader);
    EXPECT_EQ(info.numbers, (std::vector<uint32_t>{5, 3, QZ_IMAGE_RGB32, 1, 99'999})) << backEnd;
    EXPECT_EQ(info.codec, name) << backEnd;
    EXPECT_EQ(Write(reader, value), QZ_ERROR_AVI_WRITE_SESSION_REQUIRED);
    // Frames count from 0, so frame 1 is already past the end of this movie of one frame.
    EXPECT_EQ(Read(reader, value, 1), QZ_ERROR_INVALID_FRAME_NUMBER);
    EXPECT_EQ(Close(reader), QZ_OK);
  }
}

TEST_F(AviRefnumExports, ClosingClosesDespiteAnIncomingErrorAndLeavesItAlone) {
  uint64_t refnum = 0;
  ASSERT_EQ(Create(refnum, folder / "a.avi", kY800), QZ_OK);
  Cluster& failed = NewCluster();
  failed.code = QZ_ERROR_NOT_AN_IMAGE;
  failed.QzErrorCluster::status = 1;
  // Called directly, since the Close wrapper would pass a fresh cluster and lose the error set
  // here.
  PX_AviMovieClose2(&refnum, &failed);
  EXPECT_EQ(failed.code, QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(failed.QzErrorCluster::source, nullptr);
  // The refnum is no longer known, which proves that the call above closed the session although it
  // reported the older error.
  EXPECT_EQ(Close(refnum), QZ_ERROR_INVALID_AVI_SESSION);
  EXPECT_EQ(test::ReadFile(folder / "a.avi"), "") << "a session closed without frames leaves an empty file";
}

TEST_F(AviRefnumExports, ClosingReportsAFileThatCouldNotBeCompleted) {
  // The file size limit and the ignored signal hold for a whole process, so they are set in one of
  // their own and cannot reach other tests.
  InFreshProcess([this] {
    Image* image = nullptr;
    QzHostImage value = NewHostImage(QZ_IMAGE_RGB32, 64, 64, &image);
    Paint(*image, 0, 0);
    const std::string path = folder / "cut.avi";
    uint64_t refnum = 0;
    ASSERT_EQ(Create(refnum, path, ""), QZ_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Write(refnum, value), QZ_OK);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The frames fit; the index does not.
    signal(SIGXFSZ, SIG_IGN);
    // Keeps the limits as they were, to be put back before the second half writes again. With
    // SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the process.
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // Only the soft limit is lowered. An ordinary process can raise that again up to the hard
    // limit, but could not raise a lowered hard limit.
    const rlimit limit{static_cast<rlim_t>(info.st_size) + 16, RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(Close(refnum), QZ_ERROR_WRITING_AVI_FRAME);
    EXPECT_EQ(Close(refnum), QZ_ERROR_INVALID_AVI_SESSION) << "the session is gone all the same";

    // A frame that does not fit is refused, and the frames before it stay countable.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    ASSERT_EQ(Create(refnum, path, kFfv1), QZ_OK);
    ASSERT_EQ(Write(refnum, value), QZ_OK);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Measured after the first frame, so that frame is within the limit and the second one is not.
    const rlimit full{static_cast<rlim_t>(info.st_size) + 16, RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    EXPECT_EQ(Write(refnum, value), QZ_ERROR_WRITING_AVI_FRAME);
    EXPECT_EQ(InfoOf(refnum).numbers[3], 1u);
    // The limit still stands, so completing the file fails as well, and the close says so.
    EXPECT_EQ(Close(refnum), QZ_ERROR_WRITING_AVI_FRAME);
  });
}

TEST_F(AviRefnumExports, CodecNamesFollowTheImageAndTheBackEnd) {
  using Names = std::vector<std::string>;
  // The library's own codecs, in the order they are listed. They follow the system's names when
  // both are asked for.
  const Names own = {kFfv1, kMjpg, kY800, kI420};
  // Back end 1 replaces the array with the system's names, 2 appends the library's own to what is
  // there, and 0 replaces it with both. The checks below therefore depend on what the call before
  // them left in the array.
  const auto namesFor = [&](QzHostImage* image, uint32_t backEnd, QzHostHandle names) {
    Cluster& cluster = NewCluster();
    PX_AviMovieGetFilterNames2(image, backEnd, names, &cluster);
    return cluster.code;
  };
  QzHostHandle names = NewNames();
  ASSERT_EQ(namesFor(nullptr, 1, names), QZ_OK);
  EXPECT_EQ(NamesIn(names), Names{"PNG Lossless"}) << "a 640 x 480 U8 image";
  ASSERT_EQ(namesFor(nullptr, 2, names), QZ_OK);
  EXPECT_EQ(NamesIn(names), (Names{"PNG Lossless", kFfv1, kMjpg, kY800, kI420})) << "appended";
  ASSERT_EQ(namesFor(nullptr, 0, names), QZ_OK);
  EXPECT_EQ(NamesIn(names), (Names{"PNG Lossless", kFfv1, kMjpg, kY800, kI420})) << "replaced";

  Image* image = nullptr;
  QzHostImage colour = NewHostImage(QZ_IMAGE_RGB32, 641, 479, &image);
  ASSERT_EQ(namesFor(&colour, 0, names), QZ_OK);
  // Compared with grey, MPEG-4 Part 2 comes in and Y800 drops out. The odd size of 641 x 479 does
  // not rule out the 4:2:0 codec.
  EXPECT_EQ(NamesIn(names), (Names{"MPEG-4 Part 2", "PNG Lossless", kFfv1, kMjpg, kI420}));
  QzHostImage empty = NewHostImage(QZ_IMAGE_RGB32, 0, 0);
  ASSERT_EQ(namesFor(&empty, 1, names), QZ_OK);
  EXPECT_EQ(NamesIn(names), Names{"PNG Lossless"}) << "an image without pixels asks as U8";

  QzHostImage deep = NewHostImage(QZ_IMAGE_RGBU64, 8, 8);
  ASSERT_EQ(namesFor(&deep, 2, names), QZ_OK);
  EXPECT_EQ(NamesIn(names), Names{"PNG Lossless"}) << "no bit depth: nothing added";
  ASSERT_EQ(namesFor(&deep, 0, names), QZ_OK);
  EXPECT_EQ(NamesIn(names), Names{});

  EXPECT_EQ(namesFor(nullptr, 3, names), QZ_ERROR_INVALID_CODEC_SOURCE);
  // What resolves to no live image is refused once it is locked.
  QzHostImage disposed = NewHostImage(QZ_IMAGE_U8, 4, 4);
  PX_Dispose(&disposed, 0, &NewCluster());
  EXPECT_EQ(namesFor(&disposed, 2, names), QZ_ERROR_NOT_AN_IMAGE);
  int32_t notAnImage = 0;
  // Points at real memory that holds no image, so the refusal has to come from looking at what is
  // there and not from a null pointer.
  QzHostImage stranger{0x7777, reinterpret_cast<Image*>(&notAnImage)};
  EXPECT_EQ(namesFor(&stranger, 2, names), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(NamesIn(names), Names{}) << "a failure leaves the array empty";
}

TEST_F(AviRefnumExports, TheHostsCleanUpCompletesLeftSessionsAndClosesNothingElse) {
  Image* image = nullptr;
  QzHostImage value = NewHostImage(QZ_IMAGE_U8, 6, 4, &image);
  Paint(*image, 0, 0);
  const std::string path = folder / "left.avi";
  uint64_t refnum = 0;
  ASSERT_EQ(Create(refnum, path, kY800), QZ_OK);
  ASSERT_EQ(Write(refnum, value), QZ_OK);
  ASSERT_EQ(Write(refnum, value), QZ_OK);
  // The host may hand this export any value. One that names no AVI session, here an image's
  // address and then 0, is answered with QZ_OK and left alone.
  EXPECT_EQ(PX_AviClose(reinterpret_cast<uint64_t>(image)), QZ_OK);
  EXPECT_EQ(PX_AviClose(0), QZ_OK);
  EXPECT_EQ(Write(refnum, value), QZ_OK) << "the image is still there";
  // TearDown ends the program a second time, so doing it twice has to be harmless. The three
  // frames ffprobe then finds show that the session was completed, not just dropped.
  host.EndProgram();
  EXPECT_EQ(Probe(path), "rawvideo,Y800,25/1,3\n");
  EXPECT_EQ(Close(refnum), QZ_ERROR_INVALID_AVI_SESSION);
}

// The file stops short of 2 GiB, with room for ten frames of four bytes a pixel, and stays readable.
TEST_F(AviRefnumExports, A2048By2048GreyMovieTakes470Frames) {
  Image* image = nullptr;
  QzHostImage value = NewHostImage(QZ_IMAGE_U8, 2048, 2048, &image);
  const std::string path = folder / "large.avi";
  uint64_t refnum = 0;
  ASSERT_EQ(Create(refnum, path, kY800), QZ_OK);
  for (int i = 0; i < 470; ++i) {
    // Marks each frame with its number modulo 256, so the read at the end can tell that it got
    // frame 469, marked 213.
    static_cast<uint8_t*>(image->pixels)[0] = static_cast<uint8_t>(i);
    ASSERT_EQ(Write(refnum, value), QZ_OK) << i;
  }
  // A frame is 4,194,304 bytes and the room for ten at four bytes a pixel is 167,772,160. With 469
  // frames written the two make 2,134,900,736 and another is taken; with 470 they make
  // 2,139,095,040 and it is refused.
  EXPECT_EQ(Write(refnum, value), QZ_ERROR_AVI_FILE_TOO_LARGE);
  EXPECT_EQ(InfoOf(refnum).numbers[3], 470u);
  ASSERT_EQ(Close(refnum), QZ_OK);
  // Counts packets instead of decoding frames as Probe does, which spares decoding nearly 2 GB.
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                       "stream=codec_tag_string,nb_read_packets -of csv=p=0 '" +
                       path + "'")
                .output,
            "Y800,470\n");
  ASSERT_EQ(Open(refnum, path), QZ_OK);
  ASSERT_EQ(Read(refnum, value, 469), QZ_OK);
  // The first byte is the grey value whether the image is now grey or colour, as grey reads back
  // as three equal bytes.
  EXPECT_EQ(static_cast<uint8_t*>(image->pixels)[0], 469 % 256);
  EXPECT_EQ(Close(refnum), QZ_OK);

  // Above 53,424,947 pixels the room for ten frames alone passes the limit: no frame is written.
  ASSERT_EQ(ResizeImage(image, 7312, 7312), QZ_OK);
  // 7312 x 7312 is 53,465,344 pixels, and forty bytes for each make 2,138,613,760.
  ASSERT_EQ(Create(refnum, path, kY800), QZ_OK);
  EXPECT_EQ(Write(refnum, value), QZ_ERROR_AVI_FILE_TOO_LARGE);
  EXPECT_EQ(InfoOf(refnum).numbers[3], 0u);
  // Refusing a frame for its size is no failure of the file, so closing succeeds here, unlike
  // after a write that the system refused.
  EXPECT_EQ(Close(refnum), QZ_OK);
}

}  // namespace
}  // namespace qz::testing
