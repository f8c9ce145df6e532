// Decoding JPEG streams from memory, against OpenCV's decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "serial/jpeg_streams.h"
#include "serial/serial_support.h"
#include "support/images.h"

namespace {

using qz::test::AsMat;
using qz::test::AsMatWithBorder;
using qz::test::Bytes;
using qz::test::LibraryJpeg;
using qz::test::SamePixels;
using qz::test::TestImage;

Bytes Encode(const cv::Mat& mat, std::vector<int> parameters = {cv::IMWRITE_JPEG_QUALITY, 80}) {
  Bytes stream;
  EXPECT_TRUE(cv::imencode(".jpg", mat, stream, parameters));
  return stream;
}

// The blur turns hard noise into softer gradients. `cv::randu` draws from OpenCV's running
// generator, so two calls give different pictures, and a test must compare against the stream it
// encoded.
cv::Mat Noise(int width, int height, int type) {
  cv::Mat mat(height, width, type);
  cv::randu(mat, 0, 256);
  cv::GaussianBlur(mat, mat, {5, 5}, 2);
  return mat;
}

// The stream without its Huffman table segments, as a motion-JPEG camera sends it.
Bytes WithoutHuffmanTables(const Bytes& stream) {
  // The two bytes of the start marker have no length field, so they are copied before the walk
  // over the segments.
  Bytes out(stream.begin(), stream.begin() + 2);
  size_t at = 2;
  // Stops at the start of scan (0xDA), because the coded data after it is not divided into
  // segments with lengths. The bound of 4 keeps the marker and the length bytes inside the stream.
  while (at + 4 <= stream.size() && stream[at] == 0xFF && stream[at + 1] != 0xDA) {
    // The big-endian length counts its own two bytes but not the marker, hence the extra 2: length
    // bytes 01 A2 mean 418, so the next marker is 420 bytes on.
    const size_t length = 2 + (size_t{stream[at + 2]} << 8 | stream[at + 3]);
    if (stream[at + 1] != 0xC4) out.insert(out.end(), stream.begin() + at, stream.begin() + at + length);
    at += length;
  }
  out.insert(out.end(), stream.begin() + at, stream.end());
  return out;
}

// Gives 1 for a decoded stream and 0 for a refused one, not a status code like
// `Priv_C_ReadJPEGString`.
int32_t Decode(Image* image, const Bytes& stream) {
  return Priv_ReadJPEGString_C(image, stream.data(), static_cast<uint32_t>(stream.size()));
}

TEST(JpegString, GreyStreamReshapesTheImageAndKeepsItsBorder) {
  const cv::Mat grey = Noise(640, 480, CV_8UC1);
  const Bytes stream = Encode(grey);
  const TestImage image(QZ_IMAGE_RGB32, 33, 17, 3);
  ASSERT_EQ(Decode(image, stream), 1);
  EXPECT_EQ(image->pixelType, QZ_IMAGE_U8);
  EXPECT_EQ(image->border, 3);
  EXPECT_TRUE(SamePixels(AsMat(image), cv::imdecode(stream, cv::IMREAD_GRAYSCALE)));
  // Starts at 1 so that the 0 below must have been written by the call: decoding leaves this
  // thread on core 0.
  uint32_t core = 1;
  GetThreadCore(&core);
  EXPECT_EQ(core, 0u);
}

TEST(JpegString, ColourStreamGivesBlueGreenRedAndOpaqueAlpha) {
  const Bytes stream = Encode(Noise(45, 31, CV_8UC3));
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  ASSERT_EQ(Decode(image, stream), 1);
  cv::Mat expected;
  cv::cvtColor(cv::imdecode(stream, cv::IMREAD_COLOR), expected, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(SamePixels(AsMat(image), expected));

  // The caller's buffer, row after row, and one that is too narrow.
  std::vector<uint8_t> buffer(200 * 31, 0xAB);
  // A row of 45 pixels of 4 bytes needs 180, so a stride of 200 leaves 20 spare bytes, and the 179
  // used below is one byte too few.
  ASSERT_EQ(Priv_C_ReadJPEGString(stream.data(), stream.size(), buffer.data(), 200), QZ_OK);
  EXPECT_TRUE(SamePixels(cv::Mat(31, 45, CV_8UC4, buffer.data(), 200), expected));
  std::vector<uint8_t> narrow(179 * 31, 0xAB);
  EXPECT_EQ(Priv_C_ReadJPEGString(stream.data(), stream.size(), narrow.data(), 179),
            QZ_ERROR_BUFFER_TOO_SMALL);
  EXPECT_TRUE(std::all_of(narrow.begin(), narrow.end(), [](uint8_t b) { return b == 0xAB; }));
}

TEST(JpegString, MissingHuffmanTablesAreTheStandardOnes) {
  for (const int type : {CV_8UC1, CV_8UC3}) {
    const Bytes stream = Encode(Noise(64, 40, type));
    const Bytes stripped = WithoutHuffmanTables(stream);
    // Makes sure that tables were really removed; otherwise both decodes would read the same
    // stream and prove nothing.
    ASSERT_LT(stripped.size(), stream.size());
    const TestImage with(QZ_IMAGE_U8, 1, 1), without(QZ_IMAGE_U8, 1, 1);
    ASSERT_EQ(Decode(with, stream), 1);
    ASSERT_EQ(Decode(without, stripped), 1);
    EXPECT_TRUE(SamePixels(AsMat(without), AsMat(with)));
  }
}

// A stream that uses only its own DC table 1 keeps it although it lacks DC table 0.
TEST(JpegString, TablesThatTheStreamDefinesAreKept) {
  const cv::Mat colour = Noise(48, 32, CV_8UC3);
  cv::Mat rgb;
  cv::cvtColor(colour, rgb, cv::COLOR_BGR2RGB);
  // Optimised coding makes tables fitted to this picture, so putting standard tables in their
  // place would spoil the decoded pixels.
  const Bytes stream = LibraryJpeg(rgb, JCS_RGB, 3, [](jpeg_compress_struct& info) {
    info.optimize_coding = TRUE;
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].dc_tbl_no = 1;
  });
  const TestImage image(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(Decode(image, stream), 1);
  cv::Mat expected;
  cv::cvtColor(cv::imdecode(stream, cv::IMREAD_COLOR), expected, cv::COLOR_BGR2BGRA);
  EXPECT_TRUE(SamePixels(AsMat(image), expected));
}

TEST(JpegString, RefusalsLeaveTheImageAlone) {
  const cv::Mat cmyk = Noise(16, 16, CV_8UC4);
  const Bytes cmykStream = LibraryJpeg(cmyk, JCS_CMYK, 4);
  Bytes damaged = Encode(Noise(16, 16, CV_8UC1));
  // Thirty bytes cannot even hold one quantisation table of 64 entries, so this stream ends before
  // any scan, unlike the cut one in the last test.
  damaged.resize(30);
  for (const Bytes& stream : {cmykStream, Bytes{}, Bytes(64, 0x12), damaged}) {
    const TestImage image(QZ_IMAGE_RGB32, 5, 4, 1, 3);
    const TestImage original(QZ_IMAGE_RGB32, 5, 4, 1, 3);
    EXPECT_EQ(Decode(image, stream), 0);
    EXPECT_TRUE(SamePixels(AsMatWithBorder(image), AsMatWithBorder(original)));
    // One byte is all the memory there is, so each refusal must come before the first row is
    // written.
    uint8_t pixel = 0;
    EXPECT_EQ(Priv_C_ReadJPEGString(stream.data(), stream.size(), &pixel, 64), QZ_ERROR_UNABLE_TO_READ_DATA);
  }
  int notAnImage = 0;
  const Bytes stream = Encode(Noise(8, 8, CV_8UC1));
  EXPECT_EQ(Decode(reinterpret_cast<Image*>(&notAnImage), stream), 0);
}

// The decoder only warns of a stream cut inside its scan, which then decodes.
TEST(JpegString, StreamCutInsideItsScanStillDecodes) {
  Bytes stream = Encode(Noise(64, 64, CV_8UC1));
  // The header survives the cut and still states the full size, which is why the width can be
  // checked.
  stream.resize(stream.size() * 2 / 3);
  const TestImage image(QZ_IMAGE_U8, 1, 1);
  EXPECT_EQ(Decode(image, stream), 1);
  EXPECT_EQ(image->width, 64);
}

}  // namespace
