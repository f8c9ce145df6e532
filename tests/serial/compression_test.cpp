// The byte forms of the compressors, against OpenCV's JPEG writer, and the compression settings.
#include <gtest/gtest.h>

#include <tuple>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "serial/serial_support.h"
#include "support/images.h"

namespace {

using qz::test::AsMat;
using qz::test::Bytes;
using qz::test::ImageOf;
using qz::test::PixelValues;
using qz::test::TestImage;

// The pixel data of a version-1000 record of `image` with the remote settings.
Bytes Compressed(const Image* image, int32_t compression, uint32_t quality = 750,
                 int32_t* pixelType = nullptr) {
  RemoteImageRecord record{};
  EXPECT_EQ(RpcConvertToRPCImage4(&record, image, 1000, QZ_SETTINGS_EXPLICIT, compression, 0, quality, 0, 0),
            QZ_OK);
  const auto* data = static_cast<const uint8_t*>(record.pixelData);
  Bytes bytes(data, data + record.pixelDataSize);
  if (pixelType) *pixelType = record.pixelType;
  rpcDisposeImageBytes2(&record, 0, 1000);
  return bytes;
}

TEST(Compression, BinPacksLeastSignificantBitFirst) {
  const TestImage image = ImageOf<uint8_t>({{1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}});
  EXPECT_EQ(Compressed(image, QZ_COMPRESSION_BIN), (Bytes{0x01, 0x02, 0x00, 0x00, 0xFF, 0x03}));
}

// Grey rows as wide as whole blocks go to the encoder where they lie, narrower ones widened.
TEST(Compression, JpegEqualsOpenCVsWriter) {
  for (const auto& [type, width, height] :
       {std::tuple(QZ_IMAGE_U8, 37, 21), std::tuple(QZ_IMAGE_U8, 40, 16), std::tuple(QZ_IMAGE_U8, 1, 1),
        std::tuple(QZ_IMAGE_RGB32, 37, 21)}) {
    SCOPED_TRACE(testing::Message() << type << ", " << width << " x " << height);
    const TestImage image(type, width, height, 2, 11);
    cv::Mat mat = AsMat(image);
    if (type == QZ_IMAGE_RGB32) cv::cvtColor(mat, mat, cv::COLOR_BGRA2BGR);
    for (const uint32_t quality : {750u, 1000u, 15u}) {
      std::vector<uint8_t> expected;
      ASSERT_TRUE(
          cv::imencode(".jpg", mat, expected, {cv::IMWRITE_JPEG_QUALITY, static_cast<int>(quality / 10)}));
      int32_t pixelType = -1;
      EXPECT_EQ(Compressed(image, QZ_COMPRESSION_TURBOJPEG, quality, &pixelType), expected) << quality;
      EXPECT_EQ(pixelType, type);
    }
  }
}

// Every other type is compressed as the picture that `Convert` gives it.
TEST(Compression, JpegCompressesThePictureThatConvertGives) {
  const struct {
    ImageType type;
    uint32_t bitDepth;
    ImageType picture;
  } kCases[] = {{QZ_IMAGE_U16, 0, QZ_IMAGE_U8},      {QZ_IMAGE_I16, 12, QZ_IMAGE_U8},
                {QZ_IMAGE_SGL, 0, QZ_IMAGE_U8},      {QZ_IMAGE_COMPLEX, 0, QZ_IMAGE_U8},
                {QZ_IMAGE_HSL32, 0, QZ_IMAGE_RGB32}, {QZ_IMAGE_RGBU64, 0, QZ_IMAGE_RGB32}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    const TestImage image(c.type, 37, 21, 2, 5);
    if (c.bitDepth) {
      ASSERT_EQ(SetBitDepth(image, c.bitDepth), QZ_OK);
    }
    const TestImage picture(c.picture);
    ASSERT_EQ(Convert(image, picture), QZ_OK);
    int32_t pixelType = -1;
    const Bytes stream = Compressed(image, QZ_COMPRESSION_TURBOJPEG, 1000, &pixelType);
    EXPECT_EQ(pixelType, c.picture);
    EXPECT_EQ(stream, Compressed(picture, QZ_COMPRESSION_TURBOJPEG, 1000));
  }
}

// I16 pixels without a bit depth are spread from their own minimum and maximum to 0 and 255; the flag of
// unsigned pixels reads -100 as 65436.
TEST(Compression, JpegMapsSixteenBitsByTheirRange) {
  const TestImage image =
      ImageOf<int16_t>(std::vector(16, std::vector<int16_t>{-100, -100, -100, -100, -100, -100, -100, -100,
                                                            100, 100, 100, 100, 100, 100, 100, 100}));
  for (const bool asUnsigned : {false, true}) {
    image->molestationFlags = asUnsigned ? 2 : 0;
    const Bytes stream = Compressed(image, QZ_COMPRESSION_TURBOJPEG, 1000);
    const cv::Mat decoded = cv::imdecode(stream, cv::IMREAD_GRAYSCALE);
    EXPECT_NEAR(decoded.at<uint8_t>(8, 1), asUnsigned ? 255 : 0, 2);
    EXPECT_NEAR(decoded.at<uint8_t>(8, 14), asUnsigned ? 0 : 255, 2);
  }
  image->molestationFlags = 0;
}

// Restores the settings that a test changes.
class CompressionSettings : public testing::Test {
 protected:
  void TearDown() override {
    int32_t type = QZ_COMPRESSION_TURBOJPEG;
    uint32_t quality = 750;
    uint32_t flattenType = 0;
    RpcImageCompression2(&type, &quality, 1);
    FlattenImageCompression(&type, &flattenType, &quality, 1);
    type = QZ_COMPRESSION_NONE;
    RpcImageCompression2(&type, nullptr, 1);
    FlattenImageCompression(&type, nullptr, nullptr, 1);
  }

  static uint32_t RemoteQuality(int32_t type) {
    uint32_t quality = 0;
    int32_t current = 0;
    RpcImageCompression2(&current, nullptr, 0);
    RpcImageCompression2(&type, nullptr, 1);
    int32_t asked = type;
    EXPECT_EQ(RpcImageCompression2(&asked, &quality, 0), QZ_OK);
    RpcImageCompression2(&current, nullptr, 1);
    return quality;
  }
};

TEST_F(CompressionSettings, QualityIsKeptWithinItsRange) {
  for (const auto& [set, status, kept] : {std::tuple{5u, QZ_OK, 10u},
                                          {1000u, QZ_OK, 1000u},
                                          {1001u, QZ_ERROR_INVALID_QUALITY, 1000u},
                                          {uint32_t(-1), QZ_ERROR_INVALID_QUALITY, 1000u}}) {
    int32_t type = QZ_COMPRESSION_TURBOJPEG;
    uint32_t quality = set;
    EXPECT_EQ(RpcImageCompression2(&type, &quality, 1), status) << set;
    EXPECT_EQ(RemoteQuality(QZ_COMPRESSION_TURBOJPEG), kept) << set;
  }
  EXPECT_EQ(RemoteQuality(QZ_COMPRESSION_NONE), 1000u);
  EXPECT_EQ(RemoteQuality(QZ_COMPRESSION_BIN), 1000u);
  int32_t unknown = 3;
  EXPECT_EQ(RpcImageCompression2(&unknown, nullptr, 1), QZ_ERROR_INVALID_COMPRESSION_TYPE);
}

TEST_F(CompressionSettings, WhichSettingsEachExportChanges) {
  auto types = [] {
    int32_t remote = -1, flatten = -1;
    RpcImageCompression2(&remote, nullptr, 0);
    FlattenImageCompression(&flatten, nullptr, nullptr, 0);
    return std::pair{remote, flatten};
  };
  int32_t type = QZ_COMPRESSION_TURBOJPEG;
  ASSERT_EQ(rpcImageCompression(&type, nullptr, 1), QZ_OK);
  EXPECT_EQ(types(), std::pair(1, 1));
  type = QZ_COMPRESSION_BIN;
  ASSERT_EQ(RpcImageCompression2(&type, nullptr, 1), QZ_OK);
  EXPECT_EQ(types(), std::pair(2, 1));
  type = 9;
  EXPECT_EQ(rpcImageCompression(&type, nullptr, 1), QZ_OK);
  EXPECT_EQ(types(), std::pair(2, 1));

  // The flatten type alone.
  uint32_t flattenType = 3;
  EXPECT_EQ(FlattenImageCompression(nullptr, &flattenType, nullptr, 1), QZ_ERROR_INVALID_FLATTEN_TYPE);
  flattenType = 2;
  EXPECT_EQ(FlattenImageCompression(nullptr, &flattenType, nullptr, 1), QZ_OK);
  flattenType = 0;
  EXPECT_EQ(FlattenImageCompression(nullptr, &flattenType, nullptr, 0), QZ_OK);
  EXPECT_EQ(flattenType, 2u);
  EXPECT_EQ(types(), std::pair(2, 1));
}

}  // namespace
