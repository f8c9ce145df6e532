/*
 * Checks the exported decoding calls from the outside: which error a bad request gets, a small
 * mosaic worked by hand, equal bytes on different core counts, a refused allocation, and agreement
 * with OpenCV. Gen_BayerColorDecode2 is called on raw buffers with explicit strides, while the
 * CommonBayerDecode tests go through images that carry their own size, type and bit depth. The
 * core count and the instruction-set mask are shared by all tests in the process, so a test that
 * changes one sets it back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "qzocore/qzocore.h"
#include "support/allocation.h"
#include "support/images.h"

namespace qz::test {
namespace {

// NaN compares false with both ends of a range, so a gain check that only asks for "below" or
// "above" would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The defaults describe a small request with nothing wrong in it, so a case names just the fields
// it changes. Designated initializers must follow the order of declaration here.
struct Request {
  uint32_t height = 4, width = 4, destinationLineWidth = 4, sourceLineWidth = 4, pattern = 0, bitDepth = 8,
           algorithm = 0;
  uint32_t type = QZ_IMAGE_RGB32;
  double blue = 1, green = 1, red = 1;
  bool nullSource = false;
};

// The buffers are larger than any request in the table needs: source elements are 16 bits wide to
// serve both sample sizes, and one destination element holds a whole RGBU64 pixel. The source
// range is always kept.
int32_t DecodeRequest(const Request& r) {
  std::vector<uint16_t> source(64 * 64, 100);
  std::vector<uint64_t> destination(64 * 64, 0x1234);
  return Gen_BayerColorDecode2(destination.data(), r.nullSource ? nullptr : source.data(), r.height, r.width,
                               r.destinationLineWidth, r.sourceLineWidth, r.pattern, r.bitDepth, r.algorithm,
                               1, r.type, r.blue, r.green, r.red);
}

TEST(BayerDecodeRequest, IsCheckedInOrderBeforeAnythingIsWritten) {
  struct Case {
    Request request;
    int32_t status;
  };
  // Cases with two faults fix the order of the checks, as the earlier check decides the status:
  // size, null pointer, pattern, bit depth, algorithm, image type, then red, green and blue gain.
  // The gain range takes in 0 and 3.999 but not 3.9991. RGBU64 output is refused for 8-bit
  // samples.
  const Case cases[] = {
      {{.height = 1}, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {{.width = 1, .nullSource = true}, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {{.sourceLineWidth = 3}, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {{.destinationLineWidth = 3}, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {{.pattern = 4, .nullSource = true}, QZ_ERROR_NULL_POINTER},
      {{.pattern = 4, .bitDepth = 17}, QZ_ERROR_UNSUPPORTED_BAYER_PATTERN},
      {{.bitDepth = 17, .algorithm = 2}, QZ_ERROR_UNSUPPORTED_BIT_DEPTH},
      {{.algorithm = 2, .type = QZ_IMAGE_U8}, QZ_ERROR_UNSUPPORTED_BAYER_ALGORITHM},
      {{.type = QZ_IMAGE_U8, .red = 4}, QZ_ERROR_INVALID_IMAGE_TYPE},
      {{.blue = -1, .red = -1}, QZ_ERROR_RED_GAIN_OUT_OF_RANGE},
      {{.blue = 3.9991, .green = 3.9991}, QZ_ERROR_GREEN_GAIN_OUT_OF_RANGE},
      {{.blue = 3.9991}, QZ_ERROR_BLUE_GAIN_OUT_OF_RANGE},
      {{.red = kNaN}, QZ_ERROR_RED_GAIN_OUT_OF_RANGE},
      {{.green = kNaN}, QZ_ERROR_GREEN_GAIN_OUT_OF_RANGE},
      {{.blue = kNaN}, QZ_ERROR_BLUE_GAIN_OUT_OF_RANGE},
      {{.type = QZ_IMAGE_RGBU64}, QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE},
      {{.height = 2, .width = 2, .destinationLineWidth = 2, .sourceLineWidth = 2, .blue = 0, .red = 3.999},
       QZ_OK},
      {{.bitDepth = 0}, QZ_OK},
      {{.bitDepth = 12, .type = QZ_IMAGE_RGBU64}, QZ_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeRequest(c.request), c.status) << std::hex << c.status;
}

// The example of a 2 x 2 mosaic at bit depth 12 in every output form.
TEST(BayerDecode, TwoByTwoSixteenBitExample) {
  // In pattern 0 the first row is green, blue and the second red, green, so 2000 is the only blue
  // sample and 3000 the only red one.
  const uint16_t source[] = {1000, 2000, 3000, 1200};
  struct Case {
    uint32_t type;
    uint8_t keep;
    uint16_t expected[4][3];  // blue, green, red of (0,0), (1,0), (0,1), (1,1)
  };
  // Pixel (1, 0) holds blue, and its green is (1000 + 1200) / 2 = 1100. Scaled from 12 to 16 bits
  // that is 1100 * 16 = 17600, with the source range kept it stays 1100, and as a byte it is 17600
  // >> 8 = 68.
  const Case cases[] = {
      {QZ_IMAGE_RGBU64,
       0,
       {{32000, 16000, 48000}, {32000, 17600, 48000}, {32000, 17600, 48000}, {32000, 19200, 48000}}},
      {QZ_IMAGE_RGBU64, 1, {{2000, 1000, 3000}, {2000, 1100, 3000}, {2000, 1100, 3000}, {2000, 1200, 3000}}},
      {QZ_IMAGE_RGB32, 1, {{125, 62, 187}, {125, 68, 187}, {125, 68, 187}, {125, 75, 187}}},
  };
  for (const Case& c : cases) {
    // Both algorithms must give the same numbers, since an image with a side below 8 is decoded
    // bilinearly even when gradients are asked for.
    for (uint32_t algorithm : {0U, 1U}) {
      uint16_t wide[4][4] = {};
      uint8_t narrow[4][4] = {};
      void* destination = c.type == QZ_IMAGE_RGBU64 ? static_cast<void*>(wide) : static_cast<void*>(narrow);
      ASSERT_EQ(
          Gen_BayerColorDecode2(destination, source, 2, 2, 2, 2, 0, 12, algorithm, c.keep, c.type, 1, 1, 1),
          QZ_OK);
      for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < 3; ++i) {
          const uint32_t v = c.type == QZ_IMAGE_RGBU64 ? wide[p][i] : narrow[p][i];
          EXPECT_EQ(v, c.expected[p][i]) << "pixel " << p << " channel " << i;
        }
        EXPECT_EQ(c.type == QZ_IMAGE_RGBU64 ? wide[p][3] : narrow[p][3], 0);
      }
    }
  }
}

TEST(BayerDecode, SameBytesOnAnyNumberOfCores) {
  // 257 rows divide evenly among neither 2 nor 3 cores, so the pieces differ in size.
  const uint32_t width = 301, height = 257;
  std::mt19937 random(5);
  std::vector<uint16_t> source(size_t{width} * height);
  for (uint16_t& s : source) s = static_cast<uint16_t>(random() & 0xFFF);
  // Converting to bytes keeps the low 8 bits of each sample.
  std::vector<uint8_t> narrowSource(source.begin(), source.end());
  for (uint32_t algorithm : {0U, 1U}) {
    for (uint32_t bitDepth : {8U, 12U}) {
      std::vector<std::vector<uint16_t>> results;
      // The run on one core comes first and is the reference for the others.
      for (uint32_t cores : {1U, 2U, 3U, 0U}) {
        SetNumCores(cores);
        // Sized for RGBU64 in both depths. RGB32 output fills only the first half and the rest
        // stays zero in every run, so whole buffers can be compared.
        std::vector<uint16_t> destination(size_t{width} * height * 4);
        const void* samples = bitDepth > 8 ? static_cast<const void*>(source.data()) : narrowSource.data();
        ASSERT_EQ(Gen_BayerColorDecode2(destination.data(), samples, height, width, width, width, 1, bitDepth,
                                        algorithm, 0, bitDepth > 8 ? QZ_IMAGE_RGBU64 : QZ_IMAGE_RGB32, 1.2,
                                        0.9, 1.7),
                  QZ_OK);
        results.push_back(destination);
      }
      SetNumCores(0);
      for (size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[0])
            << "algorithm " << algorithm << " depth " << bitDepth << " run " << i;
    }
  }
}

// The rows of a piece that could not get its scratch stay as they were; the calling thread's rows do not.
TEST(BayerDecode, GradientPieceWithoutScratchLeavesItsRowsAndFails) {
  const uint32_t width = 16, height = 12;
  std::vector<uint8_t> source(width * height, 90);
  // A decoded pixel has a zero fourth byte and this value has no zero byte, so a pixel that still
  // equals it was not written.
  std::vector<uint32_t> destination(width * height, 0xDEADBEEF);
  auto decode = [&] {
    return Gen_BayerColorDecode2(destination.data(), source.data(), height, width, width, width, 0, 8, 1, 1,
                                 QZ_IMAGE_RGB32, 1, 1, 1);
  };
  ASSERT_EQ(decode(), QZ_OK);  // the scheduler exists from here on
  ASSERT_EQ(SetNumCores(1), 1u);
  // The first decode overwrote the marker, so it has to be put back before the run that is
  // examined.
  std::ranges::fill(destination, 0xDEADBEEF);
  {
    // The refusal lasts until the end of this block, so the calls after it allocate normally
    // again.
    const FailingAllocation fail(0);
    EXPECT_EQ(decode(), QZ_ERROR_OUT_OF_MEMORY);
    // Shows that an allocation really was refused during the call, and that the status does not
    // come from some other check.
    EXPECT_TRUE(fail.happened());
  }
  SetNumCores(0);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows 0, 1, 10 and 11 are decoded bilinearly and are written although the call fails; rows 2
    // to 9 belong to the gradient piece and keep the marker.
    const bool kept = y >= 2 && y < height - 2;
    for (uint32_t x = 0; x < width; ++x)
      EXPECT_EQ(destination[y * width + x] == 0xDEADBEEF, kept) << x << ", " << y;
  }
}

TEST(CommonBayerDecode, ResizesTheDestinationAndGivesItTheSourcesBitDepth) {
  TestImage source(QZ_IMAGE_U16, 20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      source.at<uint16_t>(x, y) = static_cast<uint16_t>((x * 397 + y * 1000) % 4096);
  // The samples above are taken modulo 4096 to fit this depth.
  ASSERT_EQ(SetBitDepth(source, 12), QZ_OK);
  // Starts with a size that differs from the source in both directions, so the decode has to
  // change it.
  TestImage destination(QZ_IMAGE_RGBU64, 3, 3);
  ASSERT_EQ(CommonBayerDecode(destination, source, 2, 1, 1, 1, 1), QZ_OK);
  EXPECT_EQ(destination->width, 20);
  EXPECT_EQ(destination->height, 10);
  uint32_t depth = 0;
  EXPECT_EQ(GetBitDepth(destination, &depth), QZ_OK);
  EXPECT_EQ(depth, 12u);
  for (const PixelRGBU64& p : PixelValues<PixelRGBU64>(destination)) {
    // Values stay on the 12-bit scale of the source and are not spread over 16 bits. Overshoot
    // from the gradients is cut at the top of that scale.
    EXPECT_LT(std::max({p.blue, p.green, p.red}), 4096);
    EXPECT_EQ(p.alpha, 0);
  }
}

TEST(CommonBayerDecode, RefusesOtherTypesBeforeLocking) {
  TestImage rgb(QZ_IMAGE_RGB32, 8, 8), grey(QZ_IMAGE_U8, 8, 8), single(QZ_IMAGE_SGL, 8, 8);
  // The first three calls have a wrong source, a wrong destination and a floating-point source.
  // The last one has valid types, so it gets as far as the gain check; the gains are passed blue,
  // green, red.
  EXPECT_EQ(CommonBayerDecode(rgb, rgb, 0, 0, 1, 1, 1), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(CommonBayerDecode(grey, grey, 0, 0, 1, 1, 1), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(CommonBayerDecode(rgb, single, 0, 0, 1, 1, 1), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(CommonBayerDecode(nullptr, grey, 0, 0, 1, 1, 1), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(CommonBayerDecode(rgb, grey, 0, 0, 1, 1, 5), QZ_ERROR_RED_GAIN_OUT_OF_RANGE);
}

// A 16-bit image whose bit depth is 8 is still read as 16-bit samples, on the 8-bit scale.
TEST(CommonBayerDecode, SixteenBitImageOfBitDepthEightReadsWords) {
  GetNumCores();
  // Without vector sets, means of bytes and of words are both truncated, so the two decodes can be
  // compared exactly.
  SetInstructionSetMask(0);
  for (uint32_t algorithm : {0U, 1U}) {
    TestImage narrow(QZ_IMAGE_U8, 16, 12, 0, 3), wide(QZ_IMAGE_U16, 16, 12);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) wide.at<uint16_t>(x, y) = narrow.at<uint8_t>(x, y);
    // At depth 16 an RGB32 channel would be the high byte of the word, which is 0 for these
    // values. Depth 8 scales the sample up by 8 bits first, so 200 comes out as 200 again.
    ASSERT_EQ(SetBitDepth(wide, 8), QZ_OK);
    // Neither destination is given a size; the decode sets it from the source.
    TestImage fromNarrow(QZ_IMAGE_RGB32), fromWide(QZ_IMAGE_RGB32);
    ASSERT_EQ(CommonBayerDecode(fromNarrow, narrow, 3, algorithm, 1, 1, 1), QZ_OK);
    ASSERT_EQ(CommonBayerDecode(fromWide, wide, 3, algorithm, 1, 1, 1), QZ_OK);
    EXPECT_TRUE(SamePixels(fromWide, fromNarrow)) << algorithm;
  }
  SetInstructionSetMask(0xFFFFFFFF);
}

// OpenCV's codes for our patterns 0 to 3.
constexpr int kBilinearCodes[] = {cv::COLOR_BayerGR2BGRA, cv::COLOR_BayerGB2BGRA, cv::COLOR_BayerRG2BGRA,
                                  cv::COLOR_BayerBG2BGRA};
// OpenCV names a pattern by the second and third pixel of the second row. Pattern 0 has red,
// green, red there, hence GR. These codes give three channels, the bilinear ones four.
constexpr int kGradientCodes[] = {cv::COLOR_BayerGR2BGR_VNG, cv::COLOR_BayerGB2BGR_VNG,
                                  cv::COLOR_BayerRG2BGR_VNG, cv::COLOR_BayerBG2BGR_VNG};

// With unit gains the rounding rules equal OpenCV's bilinear demosaicing inside the outer pixels.
TEST(BayerDecode, BilinearEqualsOpenCVInside) {
  GetNumCores();
  // OpenCV rounds its means and the scalar rules truncate: the mean of 1 and 2 is 2 for OpenCV and
  // 1 for them.
  if (!UseSSE2()) GTEST_SKIP() << "no vector rules here";
  const int width = 67, height = 41;
  cv::Mat narrow(height, width, CV_8UC1), wide(height, width, CV_16UC1);
  // The upper bound of randu is exclusive, so both images use their full sample range.
  cv::randu(narrow, 0, 256);
  cv::randu(wide, 0, 65536);
  for (uint32_t pattern = 0; pattern < 4; ++pattern) {
    for (const cv::Mat& source : {narrow, wide}) {
      const bool isWide = source.depth() == CV_16U;
      cv::Mat ours(height, width, isWide ? CV_16UC4 : CV_8UC4), theirs;
      ASSERT_EQ(
          Gen_BayerColorDecode2(ours.data, source.data, height, width, width, width, pattern, isWide ? 16 : 8,
                                0, 1, isWide ? QZ_IMAGE_RGBU64 : QZ_IMAGE_RGB32, 1, 1, 1),
          QZ_OK);
      cv::cvtColor(source, theirs, kBilinearCodes[pattern]);
      int differences = 0;
      // The outer ring is skipped because OpenCV fills it from neighbouring output pixels, not
      // from the mosaic.
      for (int y = 1; y < height - 1; ++y) {
        // Column 1 is left out: a colour sample there keeps the truncating rule.
        for (int x = 2; x < width - 1; ++x) {
          for (int i = 0; i < 3; ++i) {
            const int a = isWide ? ours.at<cv::Vec4w>(y, x)[i] : ours.at<cv::Vec4b>(y, x)[i];
            const int b = isWide ? theirs.at<cv::Vec4w>(y, x)[i] : theirs.at<cv::Vec4b>(y, x)[i];
            differences += a != b;
          }
        }
      }
      EXPECT_EQ(differences, 0) << "pattern " << pattern << (isWide ? " 16-bit" : " 8-bit");
    }
  }
}

// Gradient decoding is OpenCV's, within 1 and almost everywhere equal, away from the edges. OpenCV writes
// our row y at row y - 2, and has no 16-bit form: ours reads the 8-bit values in 16-bit words.
TEST(BayerDecode, GradientsAgreeWithOpenCV) {
  const int width = 200, height = 150, margin = 8;
  cv::Mat narrow(height, width, CV_8UC1);
  cv::randu(narrow, 0, 256);
  cv::GaussianBlur(narrow, narrow, cv::Size(5, 5), 1.2);
  cv::Mat wide;
  // No scale is given, so the words hold the same 0 to 255 as the bytes. Decoding them at depth 16
  // applies no shift, and the results stay comparable with OpenCV's bytes.
  narrow.convertTo(wide, CV_16U);
  for (uint32_t pattern = 0; pattern < 4; ++pattern) {
    cv::Mat theirs;
    cv::cvtColor(narrow, theirs, kGradientCodes[pattern]);
    for (bool isWide : {false, true}) {
      cv::Mat ours(height, width, isWide ? CV_16UC4 : CV_8UC4);
      ASSERT_EQ(Gen_BayerColorDecode2(ours.data, isWide ? wide.data : narrow.data, height, width, width,
                                      width, pattern, isWide ? 16 : 8, 1, 1,
                                      isWide ? QZ_IMAGE_RGBU64 : QZ_IMAGE_RGB32, 1, 1, 1),
                QZ_OK);
      int unequal = 0, far = 0, compared = 0;
      for (int y = margin; y < height - margin; ++y) {
        for (int x = margin; x < width - margin; ++x) {
          for (int i = 0; i < 3; ++i) {
            // Interpolation can overshoot 255, which a 16-bit channel can hold but OpenCV's bytes
            // cannot, so the value is clamped before comparing.
            const int a =
                isWide ? std::min<int>(ours.at<cv::Vec4w>(y, x)[i], 255) : ours.at<cv::Vec4b>(y, x)[i];
            const int b = theirs.at<cv::Vec3b>(y - 2, x)[i];
            unequal += a != b;
            far += std::abs(a - b) > 1;
            ++compared;
          }
        }
      }
      EXPECT_EQ(far, 0) << "pattern " << pattern << " wide " << isWide;
      // Fewer than one channel in 10000 may differ. The area compared has 184 * 134 * 3 = 73968
      // channels, so 7 differences pass and 8 fail.
      EXPECT_LT(unequal * 10000, compared) << "pattern " << pattern << " wide " << isWide;
    }
  }
}

}  // namespace
}  // namespace qz::test
