/*
 * Compares ImageToImage and ExtractImpl with the same operations done on OpenCV matrices. Pasted
 * is the reference for pastes: it clips by intersecting rectangles and works on a clone. AsMat
 * gives a view of an image's own pixels, so an expected matrix has to be computed, or the pixels
 * cloned, before a call that overwrites that image. The remaining tests cover refused arguments,
 * results written over an input, and steps and rectangles at the limits of int.
 */
#include <gtest/gtest.h>

#include <climits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pixel/every_target.h"
#include "support/images.h"

namespace qz {
namespace {

using test::AsMat;
using test::SamePixels;
using test::TestImage;

// What a paste at (x, y) gives, by array slicing.
cv::Mat Pasted(const cv::Mat& target, const cv::Mat& source, int x, int y, const cv::Mat& mask = {}) {
  cv::Mat out = target.clone();
  const cv::Rect inTarget =
      cv::Rect(x, y, source.cols, source.rows) & cv::Rect(0, 0, target.cols, target.rows);
  if (inTarget.empty()) return out;
  // Moves the clipped rectangle back into source coordinates. A 4x4 source at (-2, -2) covers (0,
  // 0, 2, 2) of the target, which is (2, 2, 2, 2) of the source, its lower right quarter.
  const cv::Rect inSource = inTarget - cv::Point(x, y);
  if (mask.empty()) {
    source(inSource).copyTo(out(inTarget));
  } else {
    source(inSource).copyTo(out(inTarget), mask(inSource));
  }
  return out;
}

TEST(ImageToImage, ClipsToTheTargetAtAnyOffset) {
  const TestImage source(QZ_IMAGE_RGB32, 4, 4, 1, 2);
  // Against a 10x10 target, (3, 8) keeps two of the four rows, (10, 0) and (0, -4) just miss, and
  // (6, 6) just fits. The INT_MIN and INT_MAX offsets would overflow int if the source size were
  // added to them or they were negated carelessly.
  for (const QzPoint offset : {QzPoint{-2, -2}, QzPoint{3, 8}, QzPoint{10, 0}, QzPoint{0, -4},
                               QzPoint{INT_MIN, 5}, QzPoint{INT_MAX, INT_MAX}, QzPoint{6, 6}}) {
    SCOPED_TRACE(testing::Message() << offset.x << "," << offset.y);
    const TestImage destination(QZ_IMAGE_RGB32, 10, 10, 2, 3);
    const cv::Mat expected = [&] {
      // The reference works in int, so the offset is limited to a range where x + 4 cannot
      // overflow. At -100 or 100 the source is already wholly outside the target, so the expected
      // result is the same as for the extreme offset.
      const int64_t x = std::clamp<int64_t>(offset.x, -100, 100),
                    y = std::clamp<int64_t>(offset.y, -100, 100);
      return Pasted(AsMat(destination), AsMat(source), int(x), int(y));
    }();
    ASSERT_EQ(ImageToImage(destination, source, nullptr, &offset, nullptr, 0), QZ_OK);
    EXPECT_TRUE(SamePixels(AsMat(destination), expected));
  }
}

TEST(ImageToImage, CopiesOnlyUnderTheMask) {
  const TestImage source(QZ_IMAGE_U16, 6, 5, 0, 4), destination(QZ_IMAGE_U16, 8, 8, 1, 5);
  TestImage mask(QZ_IMAGE_U8, 4, 4, 0, 6);
  cv::Mat bits = AsMat(mask);
  // Turns the mask into zeros and ones in place, through the view. A pixel is copied where its
  // mask value is not zero.
  cv::threshold(bits, bits, 127, 1, cv::THRESH_BINARY);
  ASSERT_EQ(SetOffset(mask, 3, -1), QZ_OK);  // covers source columns 3 to 5, rows 0 to 2
  cv::Mat placed = cv::Mat::zeros(5, 6, CV_8U);
  // Rebuilds the mask in source coordinates for the reference. At offset (3, -1), mask row 1 falls
  // on source row 0 and mask column 0 on source column 3, leaving a 3x3 part inside the 6x5
  // source. The rest of placed stays 0, so nothing outside the mask is copied.
  bits(cv::Rect(0, 1, 3, 3)).copyTo(placed(cv::Rect(3, 0, 3, 3)));
  const QzPoint offset{-1, 2};
  const cv::Mat expected = Pasted(AsMat(destination), AsMat(source), -1, 2, placed);
  ASSERT_EQ(ImageToImage(destination, source, nullptr, &offset, mask, 0), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMat(destination), expected));
}

TEST(ImageToImage, MasksRowsOfEveryPixelSizeInVectors) {
  test::ForEveryTarget([] {
    for (const ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_U16, QZ_IMAGE_RGB32, QZ_IMAGE_RGBU64}) {
      SCOPED_TRACE(type);
      // The paste at (7, 1) ends at column 157 and row 4, inside the 160x5 destination, so nothing
      // is clipped and whole rows of 150 mask bytes are used. The four types hold pixels of 1, 2,
      // 4 and 8 bytes.
      const TestImage source(type, 150, 3, 0, 1), destination(type, 160, 5, 1, 2),
          mask(QZ_IMAGE_U8, 150, 3, 0, 3);
      cv::Mat bits = AsMat(mask);
      cv::threshold(bits, bits, 127, 1, cv::THRESH_BINARY);
      const cv::Mat expected = Pasted(AsMat(destination), AsMat(source), 7, 1, bits);
      const QzPoint offset{7, 1};
      ASSERT_EQ(ImageToImage(destination, source, nullptr, &offset, mask, 0), QZ_OK);
      EXPECT_TRUE(SamePixels(AsMat(destination), expected));
    }
  });
}

TEST(ImageToImage, RefusesMismatchedImagesAndMasksOutsideTheSource) {
  const TestImage source(QZ_IMAGE_U8, 4, 4), destination(QZ_IMAGE_U8, 10, 10), other(QZ_IMAGE_I16, 10, 10);
  const QzPoint origin{0, 0};
  EXPECT_EQ(ImageToImage(other, source, nullptr, &origin, nullptr, 0), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  EXPECT_EQ(ImageToImage(destination, source, other, &origin, nullptr, 0), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  EXPECT_EQ(ImageToImage(destination, source, nullptr, &origin, other, 0), QZ_ERROR_INVALID_IMAGE_TYPE);
  const TestImage mask(QZ_IMAGE_U8, 5, 2);
  // A mask 5 wide at -5 covers columns -5 to -1 and so misses source column 0 by one.
  ASSERT_EQ(SetOffset(mask, -5, 0), QZ_OK);
  EXPECT_EQ(ImageToImage(destination, source, nullptr, &origin, mask, 0), QZ_ERROR_MASK_OUTSIDE_IMAGE);
  // The result image and the mask may be null, but the offset may not.
  EXPECT_EQ(ImageToImage(destination, source, nullptr, nullptr, nullptr, 0), QZ_ERROR_NULL_POINTER);
}

TEST(ImageToImage, ResultsGoWhereTheyAreAsked) {
  const TestImage source(QZ_IMAGE_SGL, 3, 3, 0, 1), destination(QZ_IMAGE_SGL, 5, 5, 0, 2);
  const QzPoint offset{1, 2};
  const cv::Mat before = AsMat(destination).clone();
  const cv::Mat expected = Pasted(before, AsMat(source), 1, 2);

  const TestImage result(QZ_IMAGE_SGL);
  ASSERT_EQ(ImageToImage(destination, source, result, &offset, nullptr, 0), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMat(result), expected));
  EXPECT_TRUE(SamePixels(AsMat(destination), before));

  // With the source as result, the 3x3 source turns into the full 5x5 image. Its old pixels are
  // needed for the paste, so expected was computed beforehand.
  ASSERT_EQ(ImageToImage(destination, source, source, &offset, nullptr, 0), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMat(source), expected));
  EXPECT_TRUE(SamePixels(AsMat(destination), before));
}

TEST(ImageToImage, PastingOntoItselfReadsThePixelsAsTheyWere) {
  // The offsets shift the overlap down and right, up and left, and along the row, so no single
  // copying order would read every pixel before it is overwritten.
  for (const QzPoint offset : {QzPoint{1, 1}, QzPoint{-1, -2}, QzPoint{2, 0}}) {
    const TestImage image(QZ_IMAGE_RGBU64, 6, 5, 1, 9);
    const cv::Mat expected = Pasted(AsMat(image), AsMat(image).clone(), offset.x, offset.y);
    ASSERT_EQ(ImageToImage(image, image, nullptr, &offset, nullptr, 0), QZ_OK);
    EXPECT_TRUE(SamePixels(AsMat(image), expected)) << offset.x << "," << offset.y;
  }
}

TEST(ExtractImpl, TakesEveryStepthPixelOfTheClippedRectangle) {
  struct Case {
    QzRect rect;
    int xStep, yStep;
    cv::Rect expectedRect;  // of the source, before sub-sampling
  };
  // The rectangles are left, top, right, bottom, with the last two exclusive. Sampling starts at
  // the corner of the clipped rectangle: for {-3, 2, 7, 9} with steps 3 and 2 it takes columns 0,
  // 3 and 6 and rows 2, 4, 6 and 8. Steps of 0 or less act as 1, and INT_MAX leaves a single
  // pixel.
  const Case cases[] = {
      {{0, 0, 5, 5}, 2, 2, {0, 0, 5, 5}},
      {{8, 8, 20, 20}, 1, 1, {8, 8, 2, 2}},
      {{-3, 2, 7, 9}, 3, 2, {0, 2, 7, 7}},
      {{1, 1, 10, 10}, 0, -3, {1, 1, 9, 9}},
      {{2, 0, 10, 10}, INT_MAX, INT_MAX, {2, 0, 8, 10}},
  };
  const TestImage source(QZ_IMAGE_I16, 10, 10, 1, 3);
  for (const Case& c : cases) {
    const TestImage destination(QZ_IMAGE_I16);
    ASSERT_EQ(ExtractImpl(source, destination, &c.rect, c.xStep, c.yStep), QZ_OK);
    const cv::Mat region = AsMat(source)(c.expectedRect);
    const int xs = std::max(c.xStep, 1), ys = std::max(c.yStep, 1);
    // The size is rounded up, so 5 pixels at step 2 give 3. The sum is done in 64 bits because
    // adding INT_MAX to the region size would overflow int.
    cv::Mat expected(int((region.rows + int64_t{ys} - 1) / ys), int((region.cols + int64_t{xs} - 1) / xs),
                     CV_16S);
    for (int y = 0; y < expected.rows; ++y)
      for (int x = 0; x < expected.cols; ++x) expected.at<int16_t>(y, x) = region.at<int16_t>(y * ys, x * xs);
    EXPECT_TRUE(SamePixels(AsMat(destination), expected)) << c.rect.left << "," << c.rect.top;
  }
}

TEST(ExtractImpl, ReversedOrOutsideRectanglesGiveAnEmptyImage) {
  const TestImage source(QZ_IMAGE_U8, 10, 10, 0, 3);
  for (const QzRect rect : {QzRect{5, 5, 0, 0}, QzRect{12, 0, 20, 5}, QzRect{0, 0, -5, 10},
                            QzRect{INT_MIN, INT_MIN, INT_MIN + 1, 3}, QzRect{10, 10, INT_MAX, INT_MAX}}) {
    // Starts at 3x3, so the zeros below show that the destination really was emptied.
    const TestImage destination(QZ_IMAGE_U8, 3, 3);
    EXPECT_EQ(ExtractImpl(source, destination, &rect, 8, 8), QZ_OK);
    EXPECT_EQ(destination->width, 0);
    EXPECT_EQ(destination->height, 0);
  }
}

TEST(ExtractImpl, WorksInPlaceAndRefusesWhatItCannotCopy) {
  const TestImage image(QZ_IMAGE_RGB32, 7, 5, 2, 4);
  // The clone is needed because the image is replaced by its own part in the next call.
  const cv::Mat expected = AsMat(image)(cv::Rect(1, 1, 4, 3)).clone();
  const QzRect rect{1, 1, 5, 4};
  ASSERT_EQ(ExtractImpl(image, image, &rect, 1, 1), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMat(image), expected));
  EXPECT_EQ(image->border, 2);

  const TestImage complex(QZ_IMAGE_COMPLEX, 4, 4, 0, 1), other(QZ_IMAGE_U8);
  EXPECT_EQ(ExtractImpl(complex, complex, &rect, 1, 1), QZ_ERROR_INVALID_IMAGE_TYPE);
  // A successful extraction would have left a 3x3 image, so width 4 shows that the type is refused
  // before the image is touched.
  EXPECT_EQ(complex->width, 4);
  EXPECT_EQ(ExtractImpl(image, other, &rect, 1, 1), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
}

}  // namespace
}  // namespace qz
