// Resampling as a caller sees it: checks, destinations, the lowering of methods, and sameness across cores.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "pixel/every_target.h"
#include "support/images.h"

namespace qz {
namespace {

using test::AsMat;
using test::ImageOf;
using test::SamePixels;
using test::TestImage;

constexpr InterpolationMethod kMethods[] = {QZ_INTERPOLATE_ZERO_ORDER, QZ_INTERPOLATE_BILINEAR,
                                            QZ_INTERPOLATE_QUADRATIC, QZ_INTERPOLATE_SPLINE};
// The types that all four methods accept. RGBU64 is left out because bilinear and spline refuse it
// unless a small source lowers them, and complex images are refused even at zero order.
constexpr ImageType kResampledTypes[] = {QZ_IMAGE_U8,  QZ_IMAGE_I16,   QZ_IMAGE_U16,
                                         QZ_IMAGE_SGL, QZ_IMAGE_RGB32, QZ_IMAGE_HSL32};

// The image's bytes inside its border, and its size.
std::vector<uint8_t> Contents(const Image* image) {
  std::vector<uint8_t> bytes;
  const cv::Mat mat = AsMat(image);
  // Rows are copied one at a time, so that bytes between the end of one row and the start of the
  // next stay out of the comparison.
  for (int y = 0; y < mat.rows; ++y)
    bytes.insert(bytes.end(), mat.ptr(y), mat.ptr(y) + mat.cols * mat.elemSize());
  // The size goes in as well, because images of 8 x 6 and 6 x 8 hold equally many bytes. One byte
  // for each side is enough for the small images compared here.
  bytes.push_back(static_cast<uint8_t>(image->width));
  bytes.push_back(static_cast<uint8_t>(image->height));
  return bytes;
}

// Resamples into a fresh image of the source's type, which takes its size from the call. A failure
// is reported with EXPECT because ASSERT returns without a value and cannot be used in a function
// that returns one.
TestImage Resampled(const Image* source, const QzRect* rect, int width, int height,
                    InterpolationMethod method) {
  TestImage result(source->pixelType);
  EXPECT_EQ(ResampleImpl(const_cast<Image*>(source), result, rect, width, height, method), QZ_OK)
      << "type " << source->pixelType << ", method " << method;
  return result;
}

class Resample : public testing::Test {
 protected:
  // SetNumCores(0) selects all cores again. It stands here and not at the end of the tests because
  // TearDown also runs after an ASSERT has left a test early.
  void TearDown() override { SetNumCores(0); }
};

TEST_F(Resample, RefusesWhatItCannotDo) {
  struct Case {
    ImageType type;
    QzRect rect;
    int32_t width, height;
    InterpolationMethod method;
    int32_t status;
    bool resized;  // the separate destination has taken the new size
  };
  // The smallest int32. The rectangle built from it has its right edge one below its left edge at
  // the very end of the range, and it must count as empty like any other reversed one.
  const int32_t kBig = INT32_MIN;
  // The first four rectangles keep no pixels of the 8 x 6 source: one starts at x = 20, one runs
  // from 5 back to 2, one has equal top and bottom, and one is reversed at the limit of int32. The
  // others cover the whole source and fail on the type or on the method.
  const Case cases[] = {
      {QZ_IMAGE_U8, {20, 0, 30, 5}, 4, 4, QZ_INTERPOLATE_BILINEAR, QZ_ERROR_IMAGE_TOO_SMALL, false},
      {QZ_IMAGE_U8, {5, 0, 2, 5}, 4, 4, QZ_INTERPOLATE_BILINEAR, QZ_ERROR_IMAGE_TOO_SMALL, false},
      {QZ_IMAGE_U8, {0, 3, 8, 3}, 4, 4, QZ_INTERPOLATE_BILINEAR, QZ_ERROR_IMAGE_TOO_SMALL, false},
      {QZ_IMAGE_U8, {kBig + 1, 0, kBig, 5}, 4, 4, QZ_INTERPOLATE_ZERO_ORDER, QZ_ERROR_IMAGE_TOO_SMALL, false},
      {QZ_IMAGE_COMPLEX, {0, 0, 8, 6}, 4, 4, QZ_INTERPOLATE_ZERO_ORDER, QZ_ERROR_INVALID_IMAGE_TYPE, true},
      {QZ_IMAGE_RGBU64,
       {0, 0, 8, 6},
       4,
       4,
       QZ_INTERPOLATE_BILINEAR,
       QZ_ERROR_UNSUPPORTED_INTERPOLATION_METHOD,
       true},
      {QZ_IMAGE_RGBU64,
       {0, 0, 8, 6},
       4,
       4,
       QZ_INTERPOLATE_SPLINE,
       QZ_ERROR_UNSUPPORTED_INTERPOLATION_METHOD,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", rect " << c.rect.left << " " << c.rect.right);
    const TestImage source(c.type, 8, 6, 0, 3);
    const TestImage destination(c.type, 2, 2);
    EXPECT_EQ(ResampleImpl(source, destination, &c.rect, c.width, c.height, c.method), c.status);
    // This fixes the order of the steps: an empty rectangle is found before the destination is
    // touched and leaves it 2 wide, while the type and the method are refused after it has become
    // 4 wide.
    EXPECT_EQ(destination->width, c.resized ? c.width : 2);

    // Into itself, a refusal leaves the image as it was.
    const TestImage image(c.type, 8, 6, 0, 3);
    const std::vector<uint8_t> before = Contents(image);
    EXPECT_EQ(ResampleImpl(image, image, &c.rect, c.width, c.height, c.method), c.status);
    EXPECT_EQ(Contents(image), before);
  }

  const TestImage source(QZ_IMAGE_U8, 4, 4);
  const TestImage other(QZ_IMAGE_U16, 2, 2);
  // A null rectangle stands for the whole source. Differing types are refused before the
  // destination is resized, so it is still 2 wide afterwards.
  EXPECT_EQ(ResampleImpl(source, other, nullptr, 6, 6, QZ_INTERPOLATE_ZERO_ORDER),
            QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  EXPECT_EQ(other->width, 2);
  EXPECT_EQ(ResampleImpl(nullptr, source, nullptr, 6, 6, QZ_INTERPOLATE_ZERO_ORDER), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(ResampleImpl(source, nullptr, nullptr, 6, 6, QZ_INTERPOLATE_ZERO_ORDER), QZ_ERROR_NULL_POINTER);
}

TEST_F(Resample, AnUnchangedSizeCopiesTheClippedRectangleOfEveryType) {
  for (ImageType type : kAllImageTypes) {
    const TestImage source(type, 9, 7, 2, 5);
    if (type == QZ_IMAGE_U16 || type == QZ_IMAGE_RGBU64) {
      ASSERT_EQ(SetBitDepth(source, 12), QZ_OK);
    }
    // The rectangle as given is 8 x 98, so 5 x 5 counts as unchanged only if clipping comes before
    // the sizes are compared. The copy then works even for types that the spline refuses.
    const QzRect rect = {-3, 2, 5, 100};  // clips to x 0..5, y 2..7
    const TestImage destination(type, 1, 1);
    EXPECT_EQ(ResampleImpl(source, destination, &rect, 5, 5, QZ_INTERPOLATE_SPLINE), QZ_OK) << type;
    EXPECT_TRUE(SamePixels(AsMat(destination), AsMat(source)(cv::Rect(0, 2, 5, 5)))) << type;
    EXPECT_EQ(destination->attributes->bitDepth, source->attributes->bitDepth);
  }
}

TEST_F(Resample, ASizeBelowOneGivesAnEmptyImage) {
  // One side below one is enough: 0 x 5 and 7 x -3 both succeed and leave a destination of 0 x 0,
  // which still takes over the source's bit depth.
  for (const auto& [width, height] : {std::pair(0, 5), std::pair(7, -3)}) {
    const TestImage source(QZ_IMAGE_U16, 6, 4);
    ASSERT_EQ(SetBitDepth(source, 10), QZ_OK);
    const TestImage destination(QZ_IMAGE_U16, 3, 3);
    EXPECT_EQ(ResampleImpl(source, destination, nullptr, width, height, QZ_INTERPOLATE_QUADRATIC), QZ_OK);
    EXPECT_EQ(destination->width, 0);
    EXPECT_EQ(destination->height, 0);
    EXPECT_EQ(destination->attributes->bitDepth, 10u);
    EXPECT_EQ(ResampleImpl(source, source, nullptr, width, height, QZ_INTERPOLATE_QUADRATIC), QZ_OK);
    EXPECT_EQ(source->width, 0);
  }
}

TEST_F(Resample, IntoItselfGivesWhatASeparateDestinationGets) {
  for (ImageType type : kResampledTypes) {
    for (InterpolationMethod method : kMethods) {
      const TestImage source(type, 13, 11, 1, 9);
      const QzRect rect = {1, 2, 12, 10};
      // The separate result has to come first, because the next call overwrites the source. The 11
      // x 8 rectangle becomes 17 x 6, so one direction grows while the other shrinks.
      const TestImage expected = Resampled(source, &rect, 17, 6, method);
      EXPECT_EQ(ResampleImpl(source, source, &rect, 17, 6, method), QZ_OK);
      EXPECT_EQ(source->border, 1);
      EXPECT_TRUE(SamePixels(source, expected)) << "type " << type << ", method " << method;
    }
  }
}

// The result depends only on the rectangle's pixels: the same as from a copy of it, and nothing is written
// outside the destination's pixels.
TEST_F(Resample, ReadsOnlyTheRectangleAndWritesOnlyTheDestination) {
  for (ImageType type : kResampledTypes) {
    for (InterpolationMethod method : kMethods) {
      for (const auto& [width, height] :
           {std::pair(29, 3), std::pair(5, 23), std::pair(4, 4), std::pair(1, 1)}) {
        SCOPED_TRACE(testing::Message()
                     << "type " << type << ", method " << method << ", " << width << " x " << height);
        const TestImage source(type, 16, 14, 0, 11);
        const QzRect rect = {3, 2, 13, 12};
        // The 10 x 10 pixels of the rectangle without their surroundings. A kernel that read
        // column 13 or row 12 of the source would find other data there than in this copy, and the
        // two results would differ.
        const TestImage alone(type, 10, 10);
        const QzPoint corner = {0, 0};
        ASSERT_EQ(CopyImageRect(source, &rect, alone, &corner), QZ_OK);

        TestImage destination(type, width, height, 3, 5);
        // Cloned, so that the snapshot keeps the old pixels while the resampling writes to the
        // image.
        const cv::Mat before = AsMatWithBorder(destination).clone();
        ASSERT_EQ(ResampleImpl(source, destination, &rect, width, height, method), QZ_OK);
        cv::Mat after = AsMatWithBorder(destination).clone();
        // Puts the old inside back over the new one, so that a difference that remains must lie in
        // the border of 3 pixels.
        before(cv::Rect(3, 3, width, height)).copyTo(after(cv::Rect(3, 3, width, height)));
        EXPECT_TRUE(SamePixels(after, before)) << "the border was written";
        EXPECT_TRUE(SamePixels(destination, Resampled(alone, nullptr, width, height, method)));
      }
    }
  }
}

// A source whose last row ends where its buffer does: the address sanitizer sees any read past it.
TEST_F(Resample, ReadsNothingPastTheSourceBuffer) {
  for (ImageType type : kResampledTypes) {
    for (InterpolationMethod method : kMethods) {
      const int bytes = BytesPerPixel(type);
      const TestImage noise(type, 23, 9, 0, 17);
      std::vector<uint8_t> buffer(size_t{23} * 9 * bytes);
      // The rows are packed without gaps, which puts the last pixel at the very end of the buffer.
      for (int y = 0; y < 9; ++y)
        std::memcpy(&buffer[size_t{23} * y * bytes], AsMat(noise).ptr(y), 23 * bytes);
      Image exact{};
      ASSERT_EQ(FakeImage(&exact, buffer.data(), type, 23, 9, 0), QZ_OK);
      // The second rectangle is the 4 x 4 corner that ends on the buffer's last pixel. Four rows
      // and columns are just enough to keep the spline from being lowered to another method.
      for (const QzRect& rect : {QzRect{0, 0, 23, 9}, QzRect{19, 5, 23, 9}}) {
        for (const auto& [width, height] : {std::pair(41, 13), std::pair(7, 3), std::pair(1, 1)}) {
          const TestImage destination(type);
          EXPECT_EQ(ResampleImpl(&exact, destination, &rect, width, height, method), QZ_OK)
              << "type " << type << ", method " << method;
        }
      }
    }
  }
}

TEST_F(Resample, MethodsOutsideTheRangeAreTheNearestOne) {
  const TestImage source(QZ_IMAGE_U8, 9, 9, 0, 2);
  EXPECT_TRUE(SamePixels(Resampled(source, nullptr, 14, 5, static_cast<InterpolationMethod>(-5)),
                         Resampled(source, nullptr, 14, 5, QZ_INTERPOLATE_ZERO_ORDER)));
  EXPECT_TRUE(SamePixels(Resampled(source, nullptr, 14, 5, static_cast<InterpolationMethod>(9)),
                         Resampled(source, nullptr, 14, 5, QZ_INTERPOLATE_SPLINE)));
}

TEST_F(Resample, SmallSourcesLowerTheMethodInBothDirections) {
  struct Case {
    int rows;
    InterpolationMethod asked, used;
  };
  // In a direction that changes size the spline needs 4 samples, the quadratic 3 and bilinear 2.
  // Twelve columns would allow them all, but the few rows lower the method for the columns too, so
  // the whole result equals that of the lower method.
  for (const Case& c : {Case{1, QZ_INTERPOLATE_SPLINE, QZ_INTERPOLATE_ZERO_ORDER},
                        Case{2, QZ_INTERPOLATE_SPLINE, QZ_INTERPOLATE_BILINEAR},
                        Case{2, QZ_INTERPOLATE_QUADRATIC, QZ_INTERPOLATE_BILINEAR},
                        Case{3, QZ_INTERPOLATE_SPLINE, QZ_INTERPOLATE_QUADRATIC}}) {
    const TestImage source(QZ_IMAGE_U8, 12, c.rows, 0, 4);
    const TestImage used = Resampled(source, nullptr, 19, 7, c.used);
    EXPECT_TRUE(SamePixels(Resampled(source, nullptr, 19, 7, c.asked), used)) << c.rows << " rows";
  }
  // A direction that keeps its size lowers nothing: one row widened by the spline is not zero order.
  const TestImage row(QZ_IMAGE_U8, 12, 1, 0, 4);
  EXPECT_FALSE(SamePixels(Resampled(row, nullptr, 19, 1, QZ_INTERPOLATE_SPLINE),
                          Resampled(row, nullptr, 19, 1, QZ_INTERPOLATE_ZERO_ORDER)));

  // RGBU64 is then resampled too.
  const TestImage wide(QZ_IMAGE_RGBU64, 5, 1);
  const TestImage destination(QZ_IMAGE_RGBU64);
  // One row becomes 4, so bilinear is lowered to zero order, which RGBU64 allows. With two or more
  // rows and columns the same request is refused.
  EXPECT_EQ(ResampleImpl(wide, destination, nullptr, 9, 4, QZ_INTERPOLATE_BILINEAR), QZ_OK);
}

TEST_F(Resample, GivesTheSameBytesOnAnyNumberOfCores) {
  const uint32_t all = SetNumCores(0);
  for (ImageType type : kResampledTypes) {
    for (InterpolationMethod method : kMethods) {
      const TestImage source(type, 57, 100, 0, 21);
      SetNumCores(1);
      const TestImage expected = Resampled(source, nullptr, 71, 331, method);
      for (uint32_t cores : {2u, 3u, all}) {
        // SetNumCores returns the count that it really set; where the machine has fewer cores than
        // asked for, the round is skipped.
        if (SetNumCores(cores) != cores) continue;
        EXPECT_TRUE(SamePixels(Resampled(source, nullptr, 71, 331, method), expected))
            << "type " << type << ", method " << method << ", " << cores << " cores";
      }
    }
  }
}

// SamePixels, except that any NaN matches any NaN: which operand's NaN an addition passes on when both are
// NaNs is the compiler's choice, at every width.
testing::AssertionResult SameOrBothNaN(const Image* actual, const Image* expected) {
  if (actual->pixelType != QZ_IMAGE_SGL) return SamePixels(actual, expected);
  const cv::Mat a = AsMat(actual), e = AsMat(expected);
  // Images of different size go to SamePixels for its failure message; the loops below rely on
  // equal sizes.
  if (a.size() != e.size()) return SamePixels(actual, expected);
  for (int y = 0; y < a.rows; ++y) {
    for (int x = 0; x < a.cols; ++x) {
      const float p = a.at<float>(y, x), q = e.at<float>(y, x);
      if (std::isnan(p) && std::isnan(q)) continue;
      // Compares bits, so that 0.0 and -0.0 count as different, which == would not notice.
      if (std::memcmp(&p, &q, sizeof p) != 0) {
        return testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << p << ", expected " << q;
      }
    }
  }
  return testing::AssertionSuccess();
}

// The spline's lines run side by side in vectors and on the row loop: neither the vector width, nor the
// core count, nor a block of lines cut short may change a byte, and each piece rounds as the caller does.
TEST_F(Resample, SplineGivesTheSameBytesOnEveryTargetCoreCountAndRoundingMode) {
  const uint32_t all = SetNumCores(0);
  // The cases grow both directions, shrink one while the other grows, go down to a single column,
  // and leave the width alone so that only the columns are resampled.
  struct Case {
    int width, height, newWidth, newHeight;
  } const cases[] = {{57, 100, 71, 331}, {130, 33, 4, 70}, {40, 6, 1, 2}, {5, 97, 5, 2}};
  for (ImageType type : kResampledTypes) {
    for (const Case& c : cases) {
      const TestImage source(type, c.width, c.height, 0, 21);
      if (type == QZ_IMAGE_SGL) {
        // Infinities and NaNs spread through whole lines, and each lane must spread them alike.
        cv::Mat pixels = AsMat(source);
        const float specials[] = {INFINITY, -INFINITY, NAN, -NAN};
        // Mat::at takes the row first. The steps of 7 rows and 3 columns, wrapped at the image's
        // size, put the four values into different rows and columns.
        for (int i = 0; i < 4; ++i) pixels.at<float>((i * 7) % c.height, (i * 3) % c.width) = specials[i];
      }
      for (const int rounding : {FE_TONEAREST, FE_UPWARD}) {
        SetNumCores(1);
        std::fesetround(rounding);
        // Computed on one core after the rounding mode is set. The mode belongs to the calling
        // thread, so a piece run on another thread without taking it over could round differently
        // from this reference.
        const TestImage expected = Resampled(source, nullptr, c.newWidth, c.newHeight, QZ_INTERPOLATE_SPLINE);
        test::ForEveryTarget([&] {
          for (uint32_t cores : {1u, 2u, 3u, all}) {
            if (SetNumCores(cores) != cores) continue;
            EXPECT_TRUE(SameOrBothNaN(
                Resampled(source, nullptr, c.newWidth, c.newHeight, QZ_INTERPOLATE_SPLINE), expected))
                << "type " << type << ", " << c.width << " x " << c.height << ", " << cores
                << " cores, rounding " << rounding;
          }
        });
        // TearDown restores only the core count, so the mode is put back here, before the next
        // source is made.
        std::fesetround(FE_TONEAREST);
      }
    }
  }
}

}  // namespace
}  // namespace qz
