// Images written and read back, and written files held against independent readers.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/array.h"
#include "fileio/png_fixtures.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Writes images as ZIDE and PNG files, reads them back, and checks pixels, calibration fields, bit
// depth and format names. The PNG files are also examined from outside the library, by their
// chunks, by the pngcheck tool and by OpenCV's reader. That catches errors which the writer and
// the reader share and which a plain round trip would hide.
struct Case {
  const char* typeName;
  ImageType type;
};

// A copy of the image with alpha cleared, as a format without alpha gives it back.
cv::Mat WithoutAlpha(const Image* image) {
  // The clone keeps the clearing away from the caller's pixels. The image must have four channels,
  // since channel 3 is cleared without a check.
  cv::Mat mat = AsMat(image).clone();
  std::vector<cv::Mat> channels;
  cv::split(mat, channels);
  channels[3].setTo(0);
  cv::merge(channels, mat);
  return mat;
}

TEST(ImageFiles, EveryTypeSurvivesItsFormats) {
  const Case cases[] = {
      {"ZIDE", QZ_IMAGE_U8},      {"ZIDE", QZ_IMAGE_I16},   {"ZIDE", QZ_IMAGE_SGL},
      {"ZIDE", QZ_IMAGE_COMPLEX}, {"ZIDE", QZ_IMAGE_RGB32}, {"ZIDE", QZ_IMAGE_HSL32},
      {"ZIDE", QZ_IMAGE_RGBU64},  {"ZIDE", QZ_IMAGE_U16},   {"PNG", QZ_IMAGE_U8},
      {"PNG", QZ_IMAGE_I16},      {"PNG", QZ_IMAGE_RGB32},  {"PNG", QZ_IMAGE_RGBU64},
      {"PNG", QZ_IMAGE_U16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeName << " " << c.type);
    const TempDir folder;
    const TestImage image(c.type, 7, 5, 2, 3);
    // These three values must come back from the file, so they are set before writing and compared
    // at the end.
    image->infoWord = 3;
    image->infoFactorX = 0.5f;
    image->infoFactorY = 0.5f;
    const std::string path = folder / "image";
    ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, c.typeName, nullptr), QZ_OK);
    // Size and border differ from the written image, so the read has to adopt the file's size.
    const TestImage read(c.type, 1, 1, 1);
    OwnedArray1D name;
    uint32_t format = 0;
    ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 0, name.get(), &format, nullptr), QZ_OK);
    // The string is built from the count, so no terminating zero is assumed in the array.
    EXPECT_EQ(std::string(static_cast<char*>(name.get()->data), name.get()->count), c.typeName);
    // Among the PNG cases this leaves RGB32 and RGBU64. Alpha is then cleared on both sides, so
    // the comparison covers the colour channels only.
    const bool dropsAlpha = std::string(c.typeName) == "PNG" && c.type != QZ_IMAGE_U8 &&
                            c.type != QZ_IMAGE_I16 && c.type != QZ_IMAGE_U16;
    EXPECT_TRUE(SamePixels(dropsAlpha ? WithoutAlpha(read) : AsMat(read),
                           dropsAlpha ? WithoutAlpha(image) : AsMat(image)));
    EXPECT_EQ(read->infoWord, 3u);
    EXPECT_EQ(read->infoFactorX, 0.5f);
    EXPECT_EQ(read->infoFactorY, 0.5f);
    // Nothing but the image itself may remain in the folder, such as a temporary file from the
    // writing.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"image"});
  }
}

// Complex data read into a colour image is its display rendering; the image keeps its border and takes the
// file's calibration, as with any other data.
TEST(ImageFiles, ComplexDataInColourKeepsWhatTheFileGives) {
  const TempFile file;
  const TestImage complex(QZ_IMAGE_COMPLEX, 7, 5, 0, 3);
  complex->infoWord = 3;
  complex->infoFactorX = complex->infoFactorY = 0.5f;
  ASSERT_EQ(WriteImage(complex, file.path(), nullptr, "ZIDE", nullptr), QZ_OK);
  // Created with another size and a border of 2, to show that the size changes while the border
  // stays.
  const TestImage colour(QZ_IMAGE_RGB32, 1, 1, 2);
  ASSERT_EQ(ReadImage(colour, file.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(colour->infoWord, 3u);
  EXPECT_EQ(colour->infoFactorX, 0.5f);
  EXPECT_EQ(colour->infoFactorY, 0.5f);
  EXPECT_EQ(colour->border, 2);
  // The reference comes from converting the original in memory, so reading the file must give the
  // same rendering as that call.
  const TestImage display(QZ_IMAGE_RGB32);
  ASSERT_EQ(ConvertComplexToRGBDisplay(complex, display), QZ_OK);
  EXPECT_TRUE(SamePixels(colour, display));
}

TEST(ImageFiles, SignedSamplesAreStoredAboveTheirOffset) {
  const TempDir folder;
  const TestImage image(QZ_IMAGE_I16, 4, 1);
  // The lowest value, -100, becomes the stored offset, and the span up to 900 is 1000.
  const int16_t values[] = {-100, 0, 555, 900};
  std::ranges::copy(values, &image.at<PixelI16>(0, 0));
  const std::string path = folder / "a.png";
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "PNG", nullptr), QZ_OK);
  const std::string file = ReadFile(path);
  EXPECT_EQ(ChunkTypes(file), "IHDR sBIT bKGD scAl zTXt tEXt IDAT IEND");
  for (const auto& [type, data] : ChunksOf(file)) {
    if (type == "sBIT") {
      EXPECT_EQ(data, "\x0a");  // 1000 needs 10 bits
    } else if (type == "scAl") {
      // 0xFF9C is -100 as a big-endian 16-bit two's complement number.
      EXPECT_EQ(data, std::string("\xff\x9cQZQUOR", 8));
    } else if (type == "tEXt") {
      // The literal is split because \0 followed directly by 1 would be read as one octal escape.
      // The length of 15 is 13 letters and spaces, the zero byte and the digit.
      EXPECT_EQ(data, std::string("QZ Image Type\0"
                                  "1",
                                  15));
    }
  }
  EXPECT_EQ(RunCommand("pngcheck -q " + path + " >/dev/null 2>&1").exitCode, 0);
  const TestImage read(QZ_IMAGE_I16);
  uint32_t format = 0;
  ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 0, nullptr, &format, nullptr), QZ_OK);
  EXPECT_EQ(format, 6u);
  // The reader adds the offset again, so the negative value returns as well.
  EXPECT_TRUE(SamePixels(read, image));
  // Another reader sees the samples spread over 16 bits.
  const cv::Mat seen = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(seen.type(), CV_16UC1);
  for (int x = 0; x < 4; ++x) {
    // The 10-bit value moves to the top of the 16 bits, and its highest bits are repeated in the 6
    // free ones. For 900 that is 1000 << 6 = 64000, ORed with 64000 >> 10 = 62, which gives 64062.
    // The lowest sample gives 0.
    const uint32_t v = static_cast<uint32_t>(values[x] + 100) << 6;
    EXPECT_EQ(seen.at<uint16_t>(0, x), (v | v >> 10) & 0xFFFF) << x;
  }
}

TEST(ImageFiles, WrittenPngReadsRightElsewhere) {
  const TempDir folder;
  const TestImage grey(QZ_IMAGE_U8, 33, 9, 1, 5);
  const TestImage colour(QZ_IMAGE_RGB32, 33, 9, 0, 6);
  const TestImage wide(QZ_IMAGE_U16, 33, 9, 0, 7);
  for (const Image* image : {grey.get(), colour.get(), wide.get()}) {
    const std::string path = folder / "x.png";
    // The format name is in lower case here, and the writer has to accept it like the upper-case
    // form.
    ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "png", nullptr), QZ_OK);
    EXPECT_EQ(RunCommand("pngcheck -q " + path + " >/dev/null 2>&1").exitCode, 0);
    const cv::Mat seen = cv::imread(path, cv::IMREAD_UNCHANGED);
    cv::Mat expected = AsMat(image);
    // OpenCV returns three channels for this file, so the fourth is removed from the expected
    // pixels before comparing.
    if (image->pixelType == QZ_IMAGE_RGB32) cv::cvtColor(expected, expected, cv::COLOR_BGRA2BGR);
    EXPECT_TRUE(SamePixels(seen, expected)) << image->pixelType;
  }
}

TEST(ImageFiles, BitDepthTravelsWithTheOption) {
  const TempDir folder;
  const std::string path = folder / "deep.png";
  const TestImage image(QZ_IMAGE_RGBU64, 3, 2);
  // The pixels are masked to 12 bits so that they fit the depth set below, and alpha is cleared
  // because PNG does not bring it back.
  auto pixels = PixelsOf<PixelRGBU64>(*image);
  for (int y = 0; y < 2; ++y)
    for (auto& p : pixels.row(y))
      p = {uint16_t(p.blue & 0xFFF), uint16_t(p.green & 0xFFF), uint16_t(p.red & 0xFFF), 0};
  ASSERT_EQ(SetBitDepth(image, 12), QZ_OK);
  // The words after the first two are zero.
  const uint32_t options[7] = {500, 1};
  ASSERT_EQ(WriteImageEx(image, path.c_str(), options, 4, nullptr), QZ_OK);
  // Looks for the chunk name in the raw bytes, which shows that the depth is stored in the file
  // itself.
  EXPECT_NE(ReadFile(path).find("usBd"), std::string::npos);
  const TestImage read(QZ_IMAGE_RGBU64);
  ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(read->attributes->bitDepth, 12u);
  EXPECT_TRUE(SamePixels(read, image));

  // ZIDE keeps the depth without any option.
  const std::string zide = folder / "deep.zide";
  ASSERT_EQ(WriteImage(image, zide.c_str(), nullptr, "ZIDE", nullptr), QZ_OK);
  // The depth is a little-endian 32-bit number at byte 48. The length of 4 keeps the zero bytes of
  // the literal in the comparison.
  EXPECT_EQ(ReadFile(zide).substr(48, 4), std::string("\x0c\0\0\0", 4));
  const TestImage fromZide(QZ_IMAGE_RGBU64);
  ASSERT_EQ(ReadImage(fromZide, zide.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(fromZide->attributes->bitDepth, 12u);
}

}  // namespace
}  // namespace qz::test
