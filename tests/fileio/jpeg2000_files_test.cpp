// JP2 files through the reading and writing entry points: every accepted image type, the options, the
// refusals, and files held against an independent codec.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/array.h"
#include "fileio/convert/file_data_format.h"
#include "fileio/palette.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

constexpr uint32_t kJpeg2000Index = 6;

// Option words are 32-bit integers, so the ratio and the quantization step travel as the bit
// pattern of a float: 0.5f goes in as 0x3F000000, where a plain cast would give 0.
uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }

// The colour channels of an image whose pixels carry a fourth field, in OpenCV's order.
cv::Mat Colours(const Image* image) {
  cv::Mat colours;
  cv::cvtColor(AsMat(image), colours, cv::COLOR_BGRA2BGR);
  return colours;
}

// The form in which two images are compared. The files hold three components for the colour types,
// so the fourth field cannot survive a round trip and is left out.
cv::Mat Comparable(const Image* image) {
  return image->pixelType == QZ_IMAGE_RGB32 || image->pixelType == QZ_IMAGE_RGBU64 ? Colours(image)
                                                                                   : AsMat(image);
}

int32_t Read(const Image* image, const std::string& path, uint32_t* format = nullptr) {
  return ReadImage(const_cast<Image*>(image), path.c_str(), nullptr, 0, nullptr, format, nullptr);
}

struct TypeCase {
  ImageType type;
  uint32_t dataFormat;
};

TEST(Jpeg2000Files, EveryAcceptedTypeIsWrittenLosslessByDefault) {
  const TypeCase cases[] = {{QZ_IMAGE_U8, FileDataU8},
                            {QZ_IMAGE_U16, FileDataU16},
                            {QZ_IMAGE_I16, FileDataI16},
                            {QZ_IMAGE_RGB32, FileDataRGB24},
                            {QZ_IMAGE_RGBU64, FileDataRGB48}};
  // Width 3 pads colour rows; 1 x 1 and a single column have no wavelet levels to speak of.
  const std::pair<int, int> sizes[] = {{3, 5}, {33, 17}, {1, 1}, {1, 9}};
  for (const TypeCase& c : cases) {
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(testing::Message() << c.type << " " << width << " x " << height);
      const TempDir folder;
      const std::string path = folder / "image.jp2";
      const TestImage image(c.type, width, height, 2, 7);
      ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG2000", nullptr), QZ_OK);
      // The target starts at 1 x 1, so for the other sizes the read has to resize it before the
      // pixels can match.
      const TestImage read(c.type, 1, 1, 1);
      uint32_t format = 0;
      ASSERT_EQ(Read(read, path, &format), QZ_OK);
      EXPECT_EQ(format, c.dataFormat);
      EXPECT_TRUE(SamePixels(Comparable(read), Comparable(image)));
      EXPECT_EQ(folder.names(), std::vector<std::string>{"image.jp2"});
    }
  }
}

TEST(Jpeg2000Files, FileInformationAndCalibrationComeFromTheHeader) {
  const TempDir folder;
  const std::string path = folder / "image.jp2";
  const TestImage image(QZ_IMAGE_RGB32, 40, 30);
  image->infoWord = 3;  // millimetres: 2000 pixels per metre
  // In x, 0.5 mm per pixel is 2 pixels per mm; in y, 0.25 mm is 4, or 4000 per metre. Two
  // different steps expose swapped axes.
  image->infoFactorX = 0.5f;
  image->infoFactorY = 0.25f;
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG2000", nullptr), QZ_OK);
  OwnedArray1D name;
  uint32_t format = 0, type = 0, width = 0, height = 0;
  QzFileCalibration calibration{};
  ASSERT_EQ(qzocore_GetFileInfo(path.c_str(), name.get(), &format, &type, &width, &height, &calibration),
            QZ_OK);
  EXPECT_EQ(std::string(static_cast<char*>(name.get()->data), name.get()->count), "JPEG2000");
  EXPECT_EQ(format, uint32_t{FileDataRGB24});
  EXPECT_EQ(type, uint32_t{QZ_IMAGE_RGB32});
  EXPECT_EQ(width, 40u);
  EXPECT_EQ(height, 30u);
  EXPECT_EQ(calibration.unit, 5u);  // read back in metres
  // The step is the inverse of a stored resolution, so it is held only to a thousandth of its
  // value: 1 / 2000 m, give or take 0.0000005.
  EXPECT_NEAR(calibration.stepX, 0.0005, 0.0005 * 1e-3);
  EXPECT_NEAR(calibration.stepY, 0.00025, 0.00025 * 1e-3);

  // Without calibration the file has no resolution, and reads as uncalibrated.
  const TestImage plain(QZ_IMAGE_U8, 4, 4);
  ASSERT_EQ(WriteImage(plain, path.c_str(), nullptr, "JPEG2000", nullptr), QZ_OK);
  const TestImage read(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(Read(read, path), QZ_OK);
  EXPECT_EQ(read->infoWord, 0u);
  EXPECT_EQ(read->infoFactorX, 1.0f);
  EXPECT_EQ(read->infoFactorY, 1.0f);
}

TEST(Jpeg2000Files, APaletteIsWrittenBesideTheIndices) {
  const TempDir folder;
  const std::string path = folder / "indexed.jp2";
  const TestImage image = ImageOf<PixelU8>({{0, 1, 2}, {2, 1, 0}});
  OwnedArray1D palette;
  const PaletteEntry entries[] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  AssignArray<PaletteEntry>(*palette, entries);
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG2000", palette.get()), QZ_OK);

  const TestImage read(QZ_IMAGE_U8, 1, 1);
  OwnedArray1D readPalette;
  // Read asks for no palette, so the call is made directly, with 1 as fourth argument and an array
  // for the entries. The target gets the indices, not their colours.
  ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 1, nullptr, nullptr, readPalette.get()), QZ_OK);
  EXPECT_TRUE(SamePixels(read, image));
  const auto* bytes = static_cast<const uint8_t*>(readPalette.get()->data);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + readPalette.get()->count * sizeof(PaletteEntry)),
            (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST(Jpeg2000Files, WriteImageLeavesOptionsFourToSixAtTheirDefaults) {
  const TempDir folder;
  const std::string path = folder / "image.jp2";
  const TestImage image(QZ_IMAGE_U8, 20, 10);
  // Words 1 to 3: colour transform, integer wavelet, 3 levels. The record's filler word must not make the
  // file lossy.
  const uint32_t integer[] = {1, 1, 0, 3};
  // The array ends after word 3, so WriteImage must not read on; words 4 to 6 have to come from
  // the defaults.
  ASSERT_EQ(WriteImage(image, path.c_str(), integer, "JPEG2000", nullptr), QZ_OK);
  const TestImage read(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(Read(read, path), QZ_OK);
  EXPECT_TRUE(SamePixels(read, image));
  // Lossless stays the default, so the floating-point wavelet is refused.
  const uint32_t floating[] = {1, 1, 1, 3};
  EXPECT_EQ(WriteImage(image, path.c_str(), floating, "JPEG2000", nullptr),
            QZ_ERROR_LOSSLESS_WITH_FLOAT_WAVELET);
}

TEST(Jpeg2000Files, WriteImageExTakesAllSevenWords) {
  const TempDir folder;
  const std::string lossless = folder / "lossless.jp2", lossy = folder / "lossy.jp2";
  const TestImage image(QZ_IMAGE_RGB32, 64, 64);
  ASSERT_EQ(WriteImageEx(image, lossless.c_str(), nullptr, kJpeg2000Index, nullptr), QZ_OK);
  // The raw pixels take 64 * 64 * 3 = 12288 bytes. A lossless file above half of that shows that
  // this picture cannot meet the lossy limit below, 12288 / 20 + 400 = 1014 bytes, without loss.
  EXPECT_GT(ReadFile(lossless).size(), 64u * 64 * 3 / 2);
  // Word 0 is not read, whatever it holds: 20 is the size of the record that a write by type name makes.
  for (const uint32_t word0 : {0u, 20u, 0xFFFFFFFFu}) {
    // Words 1 to 3 are colour transform, floating-point wavelet and 5 levels. Word 4 is 0, which
    // turns lossless off and so allows that wavelet; word 5 is the ratio and word 6 the
    // quantization step.
    const uint32_t words[] = {word0, 1, 1, 5, 0, FloatBits(20.5f), 0};
    ASSERT_EQ(WriteImageEx(image, lossy.c_str(), words, kJpeg2000Index, nullptr), QZ_OK);
    // Ratio 20 of the padded rows, headers aside.
    EXPECT_LE(ReadFile(lossy).size(), 64u * 64 * 3 / 20 + 400) << word0;
    const TestImage read(QZ_IMAGE_RGB32, 1, 1);
    EXPECT_EQ(Read(read, lossy), QZ_OK);
    EXPECT_EQ(read->width, 64);
  }
}

TEST(Jpeg2000Files, RefusedWritesLeaveTheOldFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ImageType type;
    int width;
    std::vector<uint32_t> words;
    int32_t status;
  };
  // NaN has its own row because every ordered comparison with it is false, so a test like ratio <
  // minimum would let it pass. Level 256 does not fit in a byte and would become 0 if narrowed.
  // The negative quantization step is refused even with lossless on (word 4 is 1).
  const Case cases[] = {
      {QZ_IMAGE_SGL, 4, {}, QZ_ERROR_INVALID_IMAGE_TYPE},
      {QZ_IMAGE_U8, 0, {}, QZ_ERROR_IMAGE_TOO_SMALL},
      {QZ_IMAGE_U8, 4, {0, 1, 1, 5, 1, 0, 0}, QZ_ERROR_LOSSLESS_WITH_FLOAT_WAVELET},
      {QZ_IMAGE_U8, 4, {0, 1, 0, 5, 0, FloatBits(0.5f), 0}, QZ_ERROR_INVALID_COMPRESSION_RATIO},
      {QZ_IMAGE_U8, 4, {0, 1, 0, 5, 0, FloatBits(nan), 0}, QZ_ERROR_INVALID_COMPRESSION_RATIO},
      {QZ_IMAGE_U8, 4, {0, 1, 2, 5, 1, 0, 0}, QZ_ERROR_INVALID_WAVELET_MODE},
      {QZ_IMAGE_U8, 4, {0, 1, 0, 256, 1, 0, 0}, QZ_ERROR_INVALID_WAVELET_LEVEL},
      {QZ_IMAGE_U8, 4, {0, 1, 0, 5, 1, 0, FloatBits(-1.0f)}, QZ_ERROR_INVALID_QUANTIZATION_STEP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.width << " " << c.status);
    const TempFile file("old contents");
    const TestImage image(c.type, c.width, c.width);
    // data() of an empty vector need not be null, so null is passed explicitly.
    EXPECT_EQ(
        WriteImageEx(image, file.path(), c.words.empty() ? nullptr : c.words.data(), kJpeg2000Index, nullptr),
        c.status);
    EXPECT_EQ(file.contents(), "old contents");
    EXPECT_EQ(file.folder().names(), std::vector<std::string>{"file"});
  }
  // Memory output has nowhere for the codec to write.
  OwnedArray1D bytes;
  EXPECT_EQ(WriteImageStringEx(TestImage(QZ_IMAGE_U8, 4, 4), bytes.get(), nullptr, kJpeg2000Index, nullptr),
            QZ_ERROR_FILE_IO);
}

TEST(Jpeg2000Files, FailedWritesAreReportedAndLeaveTheOldFile) {
  const TestImage image(QZ_IMAGE_U8, 300, 300);
  // On Linux /dev/full can be opened but fails writes with "no space left", which gives this
  // status without filling a disk.
  EXPECT_EQ(WriteImage(image, "/dev/full", nullptr, "JPEG2000", nullptr), QZ_ERROR_DISK_FULL);

  // A file-size limit fails the write half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const TempFile file("old contents");
  // Only the soft limit is lowered: with the hard limit unchanged, an unprivileged process may
  // raise the soft one again.
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The status is kept and checked only once the limit is lifted. The limit holds for the whole
  // process, so it could also stop a failed check from being logged to a file.
  const int32_t status = WriteImage(image, file.path(), nullptr, "JPEG2000", nullptr);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(status, QZ_ERROR_FILE_IO);
  EXPECT_EQ(file.contents(), "old contents");
  EXPECT_EQ(file.folder().names(), std::vector<std::string>{"file"});
}

TEST(Jpeg2000Files, PathsOfAnyLengthAreTaken) {
  const TempDir folder;
  // Each folder name fits the usual 255 bytes for one name, but the path passes 400 characters,
  // too long for a fixed buffer of 256 or 260.
  const std::filesystem::path deep = folder.path() / std::string(200, 'a') / std::string(200, 'b');
  std::filesystem::create_directories(deep);
  const std::string path = deep / "image.jp2";
  const TestImage image(QZ_IMAGE_U16, 9, 4);
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG2000", nullptr), QZ_OK);
  const TestImage read(QZ_IMAGE_U16, 1, 1);
  ASSERT_EQ(Read(read, path), QZ_OK);
  EXPECT_TRUE(SamePixels(read, image));
}

// The offset of the first `type` box's contents.
size_t BoxContents(const std::string& file, std::string_view type) {
  // A box is a 4-byte length, a 4-byte type and then the contents, hence the 4 added below. The
  // search takes the first match in the raw bytes; "ihdr" comes ahead of the codestream, so coded
  // pixels cannot match before it. For a missing type the check fails and the sum wraps round to
  // 3.
  const size_t at = file.find(type);
  EXPECT_NE(at, std::string::npos) << type;
  return at + 4;
}

TEST(Jpeg2000Files, DamagedFilesAreRefused) {
  const TempDir folder;
  const std::string path = folder / "image.jp2";
  const TestImage image(QZ_IMAGE_U8, 24, 16);
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG2000", nullptr), QZ_OK);
  const std::string good = ReadFile(path);
  const size_t header = BoxContents(good, "ihdr");  // height, width, components, bits per component
  struct Case {
    const char* what;
    std::string bytes;
    int32_t status;
  };
  std::string wider = good, taller = good, twelveBits = good, twoComponents = good;
  // The fields are big-endian, so their last bytes are changed: width (bytes 4 to 7) from 24 to
  // 25, height (0 to 3) from 16 to 17, components (8 and 9) from 1 to 2. Byte 10 holds the bit
  // depth less one, so 11 means 12 bits.
  wider[header + 7] = char(25);
  taller[header + 3] = char(17);
  twelveBits[header + 10] = char(11);
  twoComponents[header + 9] = char(2);
  // The status tells how far the read came: a cut within the 12-byte signature box is a file
  // error, an incomplete or unsupported header a header error, and missing coded data, or a size
  // that disagrees with the codestream's own, a data error.
  const Case cases[] = {
      {"width of the header box", wider, QZ_ERROR_UNABLE_TO_READ_DATA},
      {"height of the header box", taller, QZ_ERROR_UNABLE_TO_READ_DATA},
      {"12 bits", twelveBits, QZ_ERROR_INVALID_FILE_HEADER},
      {"two components", twoComponents, QZ_ERROR_INVALID_FILE_HEADER},
      {"cut in the codestream", good.substr(0, good.size() - 20), QZ_ERROR_UNABLE_TO_READ_DATA},
      {"cut in the header box", good.substr(0, header + 6), QZ_ERROR_INVALID_FILE_HEADER},
      {"cut in the signature", good.substr(0, 10), QZ_ERROR_FILE_IO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.bytes);
    const TestImage read(QZ_IMAGE_U8, 3, 3);
    EXPECT_EQ(Read(read, path), c.status);
  }

  // Every cut fails, or gives the whole image when only the end marker is gone.
  for (size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    WriteFile(path, good.substr(0, size));
    const TestImage read(QZ_IMAGE_U8, 3, 3);
    // The status of a failure is left open, as it depends on where the cut falls. The end marker
    // is 2 bytes, so a file short of 1 or 2 bytes may still decode, but then every pixel must be
    // right.
    if (Read(read, path) == QZ_OK) {
      EXPECT_TRUE(SamePixels(read, image));
    }
  }
}

// Independent codec

bool PeersPresent() {
  return RunCommand("command -v opj_compress && command -v opj_decompress").exitCode == 0;
}

TEST(Jpeg2000Files, ThePeerDecodesOurFilesExactly) {
  if (!PeersPresent()) GTEST_SKIP() << "opj_compress and opj_decompress are not installed";
  // PGM and PPM hold unsigned samples, so I16 has no case here.
  const std::pair<ImageType, const char*> cases[] = {
      {QZ_IMAGE_U8, "pgm"}, {QZ_IMAGE_U16, "pgm"}, {QZ_IMAGE_RGB32, "ppm"}, {QZ_IMAGE_RGBU64, "ppm"}};
  for (const auto& [type, extension] : cases) {
    SCOPED_TRACE(type);
    const TempDir folder;
    const std::string ours = folder / "ours.jp2", decoded = folder / (std::string("peer.") + extension);
    const TestImage image(type, 37, 21, 0, 11);
    ASSERT_EQ(WriteImage(image, ours.c_str(), nullptr, "JPEG2000", nullptr), QZ_OK);
    const CommandResult result = RunCommand("opj_decompress -i '" + ours + "' -o '" + decoded + "' 2>&1");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // IMREAD_UNCHANGED keeps 16-bit samples and single channels; the default would turn them into
    // 8-bit colour.
    EXPECT_TRUE(SamePixels(cv::imread(decoded, cv::IMREAD_UNCHANGED), Comparable(image)));
  }
}

TEST(Jpeg2000Files, PeerFilesReadExactly) {
  if (!PeersPresent()) GTEST_SKIP() << "opj_compress and opj_decompress are not installed";
  const std::pair<ImageType, const char*> cases[] = {
      {QZ_IMAGE_U8, "pgm"}, {QZ_IMAGE_U16, "pgm"}, {QZ_IMAGE_RGB32, "ppm"}, {QZ_IMAGE_RGBU64, "ppm"}};
  for (const auto& [type, extension] : cases) {
    SCOPED_TRACE(type);
    const TempDir folder;
    const std::string source = folder / (std::string("source.") + extension), peer = folder / "peer.jp2";
    const TestImage image(type, 70, 45, 0, 5);
    // OpenCV writes the source and the peer codes it, losslessly by default; only the last step,
    // the read, is ours.
    ASSERT_TRUE(cv::imwrite(source, Comparable(image)));
    const CommandResult result = RunCommand("opj_compress -i '" + source + "' -o '" + peer + "' 2>&1");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const TestImage read(type, 1, 1);
    ASSERT_EQ(Read(read, peer), QZ_OK);
    EXPECT_TRUE(SamePixels(Comparable(read), Comparable(image)));
  }

  // A 12-bit source is not taken.
  const TempDir folder;
  const std::string source = folder / "twelve.pgm", peer = folder / "twelve.jp2";
  std::string samples;
  // Samples above 255 take two bytes in a PGM, high byte first. i = 3 gives 0x03FF = 1023 and i =
  // 15 gives 0x0FFF = 4095, the maximum stated in the header below.
  for (int i = 0; i < 16; ++i) samples += std::string{char(i % 16), char(0xFF)};
  WriteFile(source, "P5\n4 4\n4095\n" + samples);
  // -n 1 asks for a single resolution, because 4 x 4 pixels are too few for the tool's default
  // number of levels.
  const CommandResult result = RunCommand("opj_compress -n 1 -i '" + source + "' -o '" + peer + "' 2>&1");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(Read(TestImage(QZ_IMAGE_U16, 1, 1), peer), QZ_ERROR_INVALID_FILE_HEADER);
}

}  // namespace
}  // namespace qz::test
