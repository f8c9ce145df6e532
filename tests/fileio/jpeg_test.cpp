// JPEG files: ours decoded by OpenCV as we decode them, OpenCV's read as it reads them, and damaged or
// unsupported streams refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "serial/jpeg_streams.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// A smooth picture, which the coder keeps close.
TestImage Gradient(ImageType type, int width, int height) {
  TestImage image(type, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // At the sizes used here no value passes 255 (y * 3 reaches 189 in 64 rows). A larger
      // picture would wrap from 255 to 0, a sharp edge that lossy coding does not keep close.
      if (type == QZ_IMAGE_U8)
        image.at<uint8_t>(x, y) = static_cast<uint8_t>(x * 3 + y);
      else
        image.at<PixelRGB32>(x, y) = {uint8_t(x * 2), uint8_t(y * 3), uint8_t(x + y), 0};
    }
  return image;
}

cv::Mat WithoutFourthChannel(const Image* image) {
  cv::Mat out;
  cv::cvtColor(AsMat(image), out, cv::COLOR_BGRA2BGR);
  return out;
}

int32_t Read(const Image* image, const std::string& path) {
  return ReadImage(const_cast<Image*>(image), path.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
}

// A CMYK stream made with the codec library itself.
std::string CmykJpeg() {
  // The stream is well-formed, so a read can refuse it only for its four-component colour space.
  const std::vector<uint8_t> stream = LibraryJpeg(cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(100)), JCS_CMYK, 4);
  return {stream.begin(), stream.end()};
}

TEST(JpegFiles, OursDecodeAsOpenCvDecodesThem) {
  const TempDir folder;
  for (ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_RGB32}) {
    SCOPED_TRACE(type);
    const TestImage image = Gradient(type, 37, 21);
    const std::string path = folder / "out.jpg";
    ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG", nullptr), QZ_OK);
    // JPEG loses detail, so the exact comparison is between two decoders of the same file, not
    // with the source.
    const cv::Mat peer = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(peer.channels(), type == QZ_IMAGE_U8 ? 1 : 3);
    const TestImage back(type);
    ASSERT_EQ(Read(back, path), QZ_OK);
    EXPECT_TRUE(SamePixels(type == QZ_IMAGE_U8 ? AsMat(back) : WithoutFourthChannel(back), peer));
    // Close to what was written.
    const cv::Mat written = type == QZ_IMAGE_U8 ? AsMat(image) : WithoutFourthChannel(image);
    // NORM_INF is the largest difference in any channel. It also catches a channel order that the
    // writer got wrong and both decoders agree on: at (36, 0) the first and third fields are 72
    // and 36, so a swap would differ by 36.
    EXPECT_LT(cv::norm(peer, written, cv::NORM_INF), 12);
  }
}

TEST(JpegFiles, OtherWritersFilesReadAsOpenCvReadsThem) {
  const TestImage source = Gradient(QZ_IMAGE_RGB32, 40, 24);
  for (bool progressive : {false, true}) {
    for (bool grey : {false, true}) {
      SCOPED_TRACE(testing::Message() << progressive << grey);
      cv::Mat picture = WithoutFourthChannel(source);
      if (grey) cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0}));
      const cv::Mat peer = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
      // From memory, as from a file.
      const TestImage image(grey ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32);
      ASSERT_EQ(ReadImageString(image, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr), QZ_OK);
      EXPECT_TRUE(SamePixels(grey ? AsMat(image) : WithoutFourthChannel(image), peer));
    }
  }
}

TEST(JpegFiles, DamagedAndUnsupportedStreamsFail) {
  const TempDir folder;
  const std::string path = folder / "good.jpg";
  ASSERT_EQ(WriteImage(Gradient(QZ_IMAGE_RGB32, 64, 64), path.c_str(), nullptr, "JPEG", nullptr), QZ_OK);
  const std::string good = ReadFile(path);
  std::string damaged = good;
  // A marker in the middle of the coded data.
  const size_t scan = good.find("\xFF\xDA") + 20;
  ASSERT_LT(scan + 4, good.size());
  damaged.replace(scan, 2, "\xFF\xD9");
  // Twelve-bit samples, and the lossless process, in the frame header.
  const size_t frame = good.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  std::string twelveBits = good;
  twelveBits[frame + 4] = 12;
  std::string lossless = good;
  lossless[frame + 1] = '\xC3';
  const struct {
    const char* name;
    std::string file;
  } cases[] = {{"cut", good.substr(0, good.size() / 2)},
               {"damaged", damaged},
               {"CMYK", CmykJpeg()},
               {"12 bits", twelveBits},
               {"lossless", lossless}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.file);
    const TestImage image(QZ_IMAGE_RGB32, 2, 2);
    EXPECT_EQ(Read(image, path), QZ_ERROR_UNABLE_TO_READ_DATA);
    EXPECT_EQ(ReadImageString(image, c.file.data(), static_cast<uint32_t>(c.file.size()), nullptr),
              QZ_ERROR_UNABLE_TO_READ_DATA);
  }
}

TEST(JpegFiles, WritingChecksTheImage) {
  const TempDir folder;
  const std::string path = folder / "out.jpg";
  EXPECT_EQ(WriteImage(TestImage(QZ_IMAGE_I16, 4, 4), path.c_str(), nullptr, "JPEG", nullptr),
            QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(WriteImage(TestImage(QZ_IMAGE_U8, 0, 4), path.c_str(), nullptr, "JPEG", nullptr),
            QZ_ERROR_IMAGE_TOO_SMALL);
  // 65501 is one past the largest dimension libjpeg codes, although the format's 16-bit field
  // could hold it.
  EXPECT_EQ(WriteImage(TestImage(QZ_IMAGE_U8, 65501, 1), path.c_str(), nullptr, "JPEG", nullptr),
            QZ_ERROR_UNABLE_TO_WRITE_DATA);
}

TEST(JpegFiles, QualityWordsGiveTheirQuality) {
  const TempDir folder;
  const std::string path = folder / "q.jpg";
  const TestImage image(QZ_IMAGE_U8, 64, 64);  // noise: the size follows the quality
  const auto sizeWith = [&](const uint32_t* options) {
    // EXPECT, since ASSERT can only stand in a function that returns void. The size is taken
    // before the lambda returns, so two calls in one check can share the path.
    EXPECT_EQ(WriteImageEx(image, path.c_str(), options, 3, nullptr), QZ_OK);
    return ReadFile(path).size();
  };
  // The quality is the word divided by 10, rounded down and held to 1 to 100: 5 gives 0 and
  // becomes 1, 755 gives 75, 5000 gives 500 and becomes 100.
  const auto sizeOfWord = [&](uint32_t word) {
    const uint32_t options[2] = {8, word};
    return sizeWith(options);
  };
  EXPECT_EQ(sizeOfWord(0), sizeOfWord(5));        // both quality 1
  EXPECT_EQ(sizeOfWord(755), sizeWith(nullptr));  // 75
  EXPECT_EQ(sizeOfWord(1000), sizeOfWord(5000));  // 100
  EXPECT_LT(sizeOfWord(300), sizeOfWord(900));
}

TEST(JpegFiles, DensitiesCarryTheCalibration) {
  const TempDir folder;
  const std::string path = folder / "cal.jpg";
  TestImage image(QZ_IMAGE_U8, 8, 8);
  image->infoWord = 3;  // millimetres
  image->infoFactorX = 0.125f;
  image->infoFactorY = 0.1f;
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG", nullptr), QZ_OK);
  // The density fields start at byte 13, after the start marker (2), the APP0 marker and length
  // (4), the identifier (5) and the version (2). In x, 10 mm / 0.125 mm is 80 = 0x50; in y the
  // quotient is just under 100 and is cut to 99 = 0x63.
  const std::string file = ReadFile(path);
  // JFIF: unit 2 (per centimetre), 80 and 99 (the single-precision 0.1 is slightly above it).
  EXPECT_EQ(file.substr(13, 5), std::string("\x02\x00\x50\x00\x63", 5));
  QzFileCalibration calibration{};
  ASSERT_EQ(qzocore_GetFileInfo(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, &calibration),
            QZ_OK);
  // The unit read back is the file's centimetre, not the millimetre that was set, and the step is
  // 1 / 80 of it.
  EXPECT_EQ(calibration.unit, 4u);
  EXPECT_FLOAT_EQ(calibration.stepX, 0.0125f);
  // This would be 1e10 pixels per centimetre, against a maximum of 65535. The write still
  // succeeds, but with unit 0 and densities of 1, so the y step is dropped as well.
  image->infoFactorX = 1e-9f;  // beyond the 16-bit field
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "JPEG", nullptr), QZ_OK);
  EXPECT_EQ(ReadFile(path).substr(13, 5), std::string("\x00\x00\x01\x00\x01", 5));
}

}  // namespace
}  // namespace qz::test
