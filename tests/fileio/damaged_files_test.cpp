// Cut, damaged and foreign files: a status or the right pixels, and nothing leaked.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/array.h"
#include "fileio/png_fixtures.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Listing the folder opens a descriptor of its own, which is counted too; both counts include it,
// so they can be compared. Works only where /proc exists.
size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Every prefix of `file` either fails or gives `expected`.
void ExpectEveryCutIsSafe(const std::string& file, const Image* expected) {
  const size_t descriptors = OpenDescriptors();
  const TempDir folder;
  const std::string path = folder / "cut";
  for (size_t length = 0; length <= file.size(); ++length) {
    WriteFile(path, std::string_view(file).substr(0, length));
    // A fresh 2 by 2 image for each cut: after a failure a width of 2 shows it untouched and 0
    // shows it emptied, and another width means a read that stopped halfway.
    const TestImage image(expected->pixelType, 2, 2);
    if (ReadImage(image, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr) == QZ_OK)
      EXPECT_TRUE(SamePixels(image, expected)) << length;
    else
      EXPECT_TRUE(image->width == 0 || image->width == 2) << length;
    uint32_t width;
    // The results of these two calls are not compared; they run so that a descriptor left open on
    // a cut file shows in the count below.
    qzocore_GetFileInfo(path.c_str(), nullptr, nullptr, nullptr, &width, nullptr, nullptr);
    ReadImageAndOculonInfo(image, path.c_str(), 0, nullptr);
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(DamagedFiles, EveryCutGivesAStatusOrThePixels) {
  for (ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_I16, QZ_IMAGE_RGB32}) {
    const TestImage image(type, 5, 3, 0, 9);
    // PNG drops alpha.
    if (type == QZ_IMAGE_RGB32) {
      for (int y = 0; y < 3; ++y)
        for (auto& pixel : PixelsOf<PixelRGB32>(*image).row(y)) pixel.alpha = 0;
    }
    for (const char* format : {"PNG", "ZIDE"}) {
      SCOPED_TRACE(format);
      const TempDir folder;
      const std::string path = folder / "whole";
      ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, format, nullptr), QZ_OK);
      ExpectEveryCutIsSafe(ReadFile(path), image);
    }
  }
}

// Once the image has been sized for the file, a failure leaves it 0 by 0 and without the extra information
// that it had, also where the header already shows that the rows are missing.
TEST(DamagedFiles, AReadThatFailsInTheRowsLeavesTheImageEmpty) {
  const TempDir folder;
  const std::string path = folder / "whole";
  const TestImage written(QZ_IMAGE_U8, 64, 64, 0, 5);
  written->infoWord = 3;
  written->infoFactorX = written->infoFactorY = 0.5f;
  ASSERT_EQ(WriteImage(written, path.c_str(), nullptr, "ZIDE", nullptr), QZ_OK);
  // 600 bytes are the 512-byte header and 88 of the 4096 pixels, so the data ends inside the
  // second row.
  const std::string zide = ReadFile(path).substr(0, 600);
  ASSERT_EQ(WriteImage(written, path.c_str(), nullptr, "PNG", nullptr), QZ_OK);
  const std::string png = ReadFile(path);
  // 1000 pixels per metre make a step of 0.001 m, which the read reports as 0.1 with unit 4.
  const std::string phys = Chunk("pHYs", BigEndian32(1000) + BigEndian32(1000) + '\1');
  const struct {
    const char* name;
    std::string file;
    int32_t status;
    uint32_t unit;
    float step;
  } cases[] = {
      {"ZIDE cut in its rows", zide, QZ_ERROR_UNABLE_TO_READ_DATA, 3, 0.5f},
      {"PNG cut in its image data", png.substr(0, png.find("IDAT") + 40), QZ_ERROR_FILE_IO, 3, 0.5f},
      {"PNG with far more rows than its data holds",
       kPngSignature + Ihdr(3000, 3000, 8, 0) + phys + Chunk("IDAT", Deflate("")) + Chunk("IEND", ""),
       QZ_ERROR_FILE_IO, 4, 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile damaged(c.file);
    const TestImage image(QZ_IMAGE_U8, 2, 2);
    // Unit 5 and the key below are in none of the files, so what becomes of them shows how far the
    // read came before it failed.
    image->infoWord = 5;
    ASSERT_EQ(WriteCustomData(image, "key", "v", 1), QZ_OK);
    EXPECT_EQ(ReadImage(image, damaged.path(), nullptr, 0, nullptr, nullptr, nullptr), c.status);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    // The steps before the rows were taken, as in any read.
    EXPECT_EQ(image->infoWord, c.unit);
    EXPECT_FLOAT_EQ(image->infoFactorX, c.step);
    void* value = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(ReadCustomData(image, "key", &value, &size), QZ_ERROR_KEY_NOT_FOUND);
  }
}

TEST(DamagedFiles, BadChunksGiveAStatus) {
  const TestImage image(QZ_IMAGE_U8);
  const std::string good = GreyPng(3, 2);
  std::string badCrc = good;
  // 8 bytes of signature, 8 of chunk length and type and 13 of header data come before the CRC.
  badCrc[8 + 8 + 13] ^= 1;  // the header's CRC
  // PNG wants IHDR first. The explicit length 8 keeps the leading zero bytes, at which a plain
  // literal would end.
  const std::string privateFirst =
      kPngSignature + Chunk("scAl", std::string("\0\0QZQUOR", 8)) + good.substr(8);
  const std::string mng = "\x8aMNG\r\n\x1a\n" + good.substr(8);
  // A wrong signature is a header error, while a broken chunk sequence behind a right one is an
  // I/O error. The fourth file has a bit depth of 3, which PNG does not define, and no image data.
  const std::pair<std::string, int32_t> cases[] = {
      {badCrc, QZ_ERROR_FILE_IO},
      {privateFirst, QZ_ERROR_FILE_IO},
      {mng, QZ_ERROR_INVALID_FILE_HEADER},
      {kPngSignature + Ihdr(3, 2, 3, 0) + Chunk("IEND", ""), QZ_ERROR_FILE_IO},
      // Far more rows than the data can inflate to: refused before anything is allocated for them.
      {kPngSignature + Ihdr(30000, 30000, 8, 0) + Chunk("IDAT", Deflate("")) + Chunk("IEND", ""),
       QZ_ERROR_FILE_IO},
  };
  for (const auto& [file, status] : cases) {
    const TempFile damaged(file);
    EXPECT_EQ(ReadImage(image, damaged.path(), nullptr, 0, nullptr, nullptr, nullptr), status);
  }
}

TEST(DamagedFiles, ZideHeadersAreChecked) {
  // Builds a 512-byte header: the name, then eight 16-bit numbers with the high byte first, then
  // zeros. The cases append the rows.
  const auto header = [](int16_t version, int16_t code, int16_t width, int16_t height) {
    std::string bytes = "ZIDE";
    for (int16_t v : {version, code, int16_t(8), int16_t(1), int16_t(2), int16_t(0), width, height})
      bytes += {char(v >> 8), char(v)};
    bytes.resize(512, '\0');
    return bytes;
  };
  const TestImage image(QZ_IMAGE_U8, 4, 4);
  // The rows of the first three files are complete, for example 2 by 2 pixels of 8 bytes for the
  // 32, so the version alone is the reason for the status. The three bytes of "abc" are one short
  // of the 4 pixels.
  const std::pair<std::string, int32_t> cases[] = {
      {header(1, 7, 2, 2) + std::string(16, 'h'), QZ_ERROR_INVALID_FILE_HEADER},  // HSL needs version 2
      {header(1, 8, 2, 2) + std::string(32, 'h'), QZ_ERROR_INVALID_FILE_HEADER},  // RGBU64 needs version 3
      {header(5, 1, 2, 2) + std::string(4, 'h'), QZ_ERROR_INVALID_FILE_HEADER},
      {header(1, 1, -2, 2), QZ_ERROR_INVALID_FILE_HEADER},
      {header(1, 1, 2, 2) + "abc", QZ_ERROR_UNABLE_TO_READ_DATA},
      {header(1, 9, 1, 1) + "ab", QZ_OK},  // U16 with any version
      {header(1, 1, 0, 7), QZ_OK},
  };
  for (const auto& [file, status] : cases) {
    const TempFile damaged(file);
    EXPECT_EQ(ReadImage(image, damaged.path(), nullptr, 0, nullptr, nullptr, nullptr), status);
  }
  // The last file, 0 wide and 7 high, was read without error and still leaves both sides 0.
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->height, 0);

  // The header alone is refused for a negative side too, rather than read as a huge one.
  for (const auto& [width, height] : {std::pair<int16_t, int16_t>{-2, 2}, {2, -1}}) {
    const TempFile damaged(header(1, 1, width, height));
    // Read as unsigned, -2 would be 65534. The preset 7 shows that a refused header leaves the
    // outputs alone.
    uint32_t reportedWidth = 7, reportedHeight = 7;
    EXPECT_EQ(qzocore_GetFileInfo(damaged.path(), nullptr, nullptr, nullptr, &reportedWidth, &reportedHeight,
                                  nullptr),
              QZ_ERROR_INVALID_FILE_HEADER)
        << width << " x " << height;
    EXPECT_EQ(reportedWidth, 7u);
    EXPECT_EQ(reportedHeight, 7u);
  }
}

TEST(ZideFiles, HeaderAndRowsAreLaidOutAsStored) {
  const TempDir folder;
  const std::string path = folder / "small.zide";
  const TestImage grey = ImageOf<PixelU8>({{1, 2, 3}, {4, 5, 6}});
  grey->infoWord = 3;
  grey->infoFactorX = 0.5f;
  grey->infoFactorY = 0.25f;
  ASSERT_EQ(WriteImage(grey, path.c_str(), nullptr, "ZIDE", nullptr), QZ_OK);
  const std::string file = ReadFile(path);
  // 512 bytes of header and 2 rows of 3 bytes, with no padding after a row.
  ASSERT_EQ(file.size(), 518u);
  // After the name come version 1, type code 1, then 8, 1, 2 and 0, width 3 and height 2. The
  // length 20 is needed because of the zero bytes.
  EXPECT_EQ(file.substr(0, 20), std::string("ZIDE\0\1\0\1\0\x08\0\1\0\2\0\0\0\3\0\2", 20));
  // 0x3F000000 is 0.5 as a 32-bit float, high byte first, followed by unit 3.
  EXPECT_EQ(file.substr(20, 6), std::string("\x3f\0\0\0\0\3", 6));  // one step for both directions
  EXPECT_EQ(file.substr(512), std::string("\1\2\3\4\5\6", 6));
  const TestImage read(QZ_IMAGE_U8);
  ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(read->infoWord, 3u);
  // The vertical 0.25 is lost, since the file holds only the horizontal step.
  EXPECT_EQ(read->infoFactorY, 0.5f);

  const TestImage wide = ImageOf<PixelI16>({{0x1234}});
  ASSERT_EQ(WriteImage(wide, path.c_str(), nullptr, "ZIDE", nullptr), QZ_OK);
  // Pixels are stored low byte first, unlike the header's numbers.
  EXPECT_EQ(ReadFile(path).substr(512), "\x34\x12");
}

}  // namespace
}  // namespace qz::test
