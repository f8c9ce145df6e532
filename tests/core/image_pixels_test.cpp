/*
 * Checks the pixel operations on images: border modes, plain and masked fills, rectangle copies,
 * exchange with arrays, and scans for extremes. In most tests the expected pixels are built in a
 * cv::Mat by OpenCV or a plain loop, the library call runs on the TestImage, and SamePixels
 * compares the two. AsMat gives the inner pixels and AsMatWithBorder the border as well, so an
 * inner pixel (x, y) sits at (x + border, y + border) in the latter. Expected pixels are cloned
 * before the call, since they must not follow the image when it changes. Several tests go on using
 * an image that an earlier step changed, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "pixel/every_target.h"
#include "qzocore/qzocore.h"
#include "support/images.h"

namespace {

using qz::test::AsMat;
using qz::test::AsMatWithBorder;
using qz::test::SamePixels;
using qz::test::TestImage;

// A pixel takes at most eight bytes, which is why the fill tests pass eight bytes as the value and
// copy elemSize() of them.
constexpr ImageType kTypes[] = {QZ_IMAGE_U8,    QZ_IMAGE_I16,   QZ_IMAGE_SGL,    QZ_IMAGE_COMPLEX,
                                QZ_IMAGE_RGB32, QZ_IMAGE_HSL32, QZ_IMAGE_RGBU64, QZ_IMAGE_U16};

// The expected borders come from OpenCV's own border modes.
TEST(Borders, MatchOpenCVsBorderModes) {
  // The bytes all differ, so a fill that repeats the first byte or starts at the wrong one is
  // noticed.
  const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const ImageType type : kTypes) {
    // In the last two cases the border is as wide as the shorter side (1 and 2), the largest
    // border that mirroring accepts.
    for (const auto& [width, height, border] : {std::tuple{5, 5, 2}, {13, 4, 3}, {1, 1, 1}, {3, 2, 2}}) {
      SCOPED_TRACE(testing::Message() << type << " " << width << "x" << height << " border " << border);
      const TestImage image(type, width, height, border);
      cv::Mat expected;
      // BORDER_REFLECT repeats the edge pixel: a row a b c with a border of 2 becomes b a a b c c
      // b. A border of n therefore needs n pixels to read from.
      cv::copyMakeBorder(AsMat(image), expected, border, border, border, border, cv::BORDER_REFLECT);
      ASSERT_EQ(MirrorBorder(image), QZ_OK);
      EXPECT_TRUE(SamePixels(AsMatWithBorder(image), expected));

      cv::copyMakeBorder(AsMat(image), expected, border, border, border, border, cv::BORDER_REPLICATE);
      ASSERT_EQ(CopyBorder(image), QZ_OK);
      EXPECT_TRUE(SamePixels(AsMatWithBorder(image), expected));

      cv::Mat filled(expected.size(), expected.type());
      filled.setTo(cv::Scalar::all(0));
      // Raw bytes are copied pixel by pixel because a Scalar holds one number per channel, while
      // the fill value is a run of bytes whose meaning depends on the type.
      for (int y = 0; y < filled.rows; ++y)
        for (int x = 0; x < filled.cols; ++x) std::memcpy(filled.ptr(y, x), value, filled.elemSize());
      // Putting the inner pixels back leaves only the frame filled, so the comparison also fails
      // if FillBorder touches the inside.
      AsMat(image).copyTo(filled(cv::Rect(border, border, width, height)));
      ASSERT_EQ(FillBorder(image, value), QZ_OK);
      EXPECT_TRUE(SamePixels(AsMatWithBorder(image), filled));

      ASSERT_EQ(ClearBorder(image), QZ_OK);
      // The two counts agree only if the border adds no nonzero element. reshape(1) turns channels
      // into columns, since countNonZero takes a single channel.
      EXPECT_EQ(cv::countNonZero(AsMatWithBorder(image).reshape(1)),
                cv::countNonZero(AsMat(image).reshape(1)));
    }
  }
}

TEST(Borders, MirroringNeedsAnImageAsLargeAsItsBorder) {
  // The width of 2 is below the border of 3, which is enough to refuse mirroring although the
  // height of 8 would do. CopyBorder repeats only the edge pixel and so still works.
  const TestImage narrow(QZ_IMAGE_U8, 2, 8, 3);
  EXPECT_EQ(MirrorBorder(narrow), QZ_ERROR_IMAGE_SMALLER_THAN_BORDER);
  EXPECT_EQ(CopyBorder(narrow), QZ_OK);
  // An image of 0x0 passes although 0 is less than 3: with no pixels to mirror there is nothing to
  // do.
  const TestImage empty(QZ_IMAGE_U8, 0, 0, 3);
  EXPECT_EQ(MirrorBorder(empty), QZ_OK);
  // The failed rebuild leaves the image without a pixel buffer, so the same call that succeeded
  // above now reports an error.
  ASSERT_EQ(ReconstructImage(empty, static_cast<ImageType>(8), 1, 1, 0, 0), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(MirrorBorder(empty), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE) << "without pixels";
  EXPECT_EQ(FillBorder(narrow, nullptr), QZ_ERROR_NULL_POINTER);
}

TEST(FillImage, FillsTheBorderOnlyForComplexAndRGBU64) {
  const uint8_t value[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  for (const ImageType type : kTypes) {
    const TestImage image(type, 6, 4, 2);
    const cv::Mat before = AsMatWithBorder(image).clone();
    ASSERT_EQ(FillImage(image, value), QZ_OK);
    const bool withBorder = type == QZ_IMAGE_COMPLEX || type == QZ_IMAGE_RGBU64;
    cv::Mat expected = withBorder ? cv::Mat(before.size(), before.type()) : before.clone();
    // Both forms of inner share memory with expected, so the loop below writes straight into
    // expected. With the border included, the new Mat starts uninitialised and the loop covers all
    // of it.
    cv::Mat inner = withBorder ? expected : expected(cv::Rect(2, 2, 6, 4));
    for (int y = 0; y < inner.rows; ++y)
      for (int x = 0; x < inner.cols; ++x) std::memcpy(inner.ptr(y, x), value, inner.elemSize());
    EXPECT_TRUE(SamePixels(AsMatWithBorder(image), expected)) << type;
    ASSERT_EQ(ClearImage(image), QZ_OK);
    // Only the inner pixels are looked at here; what ClearImage does to the border is not checked.
    EXPECT_EQ(cv::countNonZero(AsMat(image).reshape(1) != 0), 0) << type;
  }
}

TEST(FillMaskedImage, FillsWhereTheMaskIsSet) {
  const TestImage image(QZ_IMAGE_U16, 8, 6, 1);
  const TestImage mask(QZ_IMAGE_U8, 5, 5);
  // The offset moves mask pixel (3, 2) onto image pixel (0, 0).
  ASSERT_EQ(SetOffset(mask, -3, -2), QZ_OK);
  QzMaskPart part{};
  ASSERT_EQ(CalcMaskPart(image, mask, &part), QZ_OK);
  // Of the 5x5 mask, 5 - 3 = 2 columns and 5 - 2 = 3 rows still lie on the image, starting at its
  // corner.
  EXPECT_EQ((std::array{part.x, part.y, part.maskX, part.maskY, part.width, part.height}),
            (std::array{0, 0, 3, 2, 2, 3}));

  cv::Mat expected = AsMatWithBorder(image).clone();
  const uint16_t value = 4242;
  // The rectangle starts at (1, 1) because expected includes the border of 1. The mask is cut to
  // the same 2x3 part, as setTo needs both to have one size.
  expected(cv::Rect(1, 1, 2, 3)).setTo(value, AsMat(mask)(cv::Rect(3, 2, 2, 3)));
  ASSERT_EQ(FillMaskedImage(image, mask, &value), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMatWithBorder(image), expected));

  // An offset of 100 puts the mask to the right of the 8 pixel wide image. The overlap is empty,
  // which counts as success and changes nothing.
  ASSERT_EQ(SetOffset(mask, 100, 0), QZ_OK);
  ASSERT_EQ(CalcMaskPart(image, mask, &part), QZ_OK);
  EXPECT_EQ(part.width, 0);
  EXPECT_EQ(FillMaskedImage(image, mask, &value), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMatWithBorder(image), expected));

  const TestImage wrongMask(QZ_IMAGE_U16, 2, 2);
  EXPECT_EQ(FillMaskedImage(image, wrongMask, &value), QZ_ERROR_INVALID_IMAGE_TYPE);
  // Without a mask the whole inner image is filled; a mask of another type than U8 is an error
  // instead.
  ASSERT_EQ(FillMaskedImage(image, nullptr, &value), QZ_OK);
  EXPECT_EQ(cv::countNonZero(AsMat(image) != value), 0);
}

// A block that held other bytes comes back from the heap as it was; a new image's border must not show them.
TEST(NewImage, StartsWithAZeroBorder) {
  for (const ImageType type : kTypes) {
    const size_t size = 4096;
    void* used = nullptr;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(AllocateMemory(&used, size), QZ_OK);
      std::memset(used, 0xAB, size);
      ASSERT_EQ(DisposeMemory(used), QZ_OK);
    }
    const TestImage image(type);
    // The border is set first, so the resize that follows has to lay out a buffer with the border
    // around 17x9 pixels.
    ASSERT_EQ(ResizeBorder(image, 3), QZ_OK);
    ASSERT_EQ(ResizeImage(image, 17, 9), QZ_OK);
    cv::Mat around = AsMatWithBorder(image).clone();
    // The inner pixels are blanked in the clone because only the border has to be zero; what a new
    // image's own pixels hold is left open.
    around(cv::Rect(3, 3, 17, 9)).setTo(0);
    EXPECT_EQ(cv::countNonZero(around.reshape(1) != 0), 0) << type;
  }
}

// Whole vectors and the pixels after them, for every word size and instruction set.
TEST(FillMaskedImage, FillsEveryPixelTypeAsASelectionWould) {
  const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // 131 is 2 * 64 + 3 and 4 * 32 + 3, so a few pixels remain after whole vectors in each row.
  const TestImage mask(QZ_IMAGE_U8, 131, 3, 0, 9);
  const cv::Mat selected = AsMat(mask) > 128;
  qz::test::ForEveryTarget([&] {
    for (const ImageType type : kTypes) {
      // The image is made anew inside the loop. One that an earlier target had filled would match
      // even if this target wrote nothing.
      const TestImage image(type, 131, 3, 1, 4);
      cv::Mat expected = AsMat(image).clone();
      for (int y = 0; y < expected.rows; ++y) {
        for (int x = 0; x < expected.cols; ++x) {
          // Any nonzero mask byte selects its pixel, not just 255 or values above 128.
          if (AsMat(mask).at<uint8_t>(y, x)) std::memcpy(expected.ptr(y, x), value, expected.elemSize());
        }
      }
      ASSERT_EQ(FillMaskedImage(image, mask, value), QZ_OK);
      EXPECT_TRUE(SamePixels(AsMat(image), expected)) << type;
    }
  });
  // Guards the test itself: with an all-zero mask, a fill that did nothing would pass.
  EXPECT_GT(cv::countNonZero(selected), 0);
}

TEST(FillImageRect, FillsARectangleThatMayReachIntoTheBorder) {
  const TestImage image(QZ_IMAGE_RGB32, 8, 6, 2);
  cv::Mat expected = AsMatWithBorder(image).clone();
  const uint32_t value = 0x11223344;
  // With the border of 2 added, (-2, -1) becomes (0, 1). The value lies in memory lowest byte
  // first, so the first channel is 0x44 and the last 0x11.
  expected(cv::Rect(0, 1, 4, 3)).setTo(cv::Scalar(0x44, 0x33, 0x22, 0x11));
  // Left, top, right, bottom, with right and bottom excluded: 2 - (-2) = 4 columns and 2 - (-1) =
  // 3 rows.
  const QzRect rect = {-2, -1, 2, 2};
  ASSERT_EQ(FillImageRect(image, &rect, &value), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMatWithBorder(image), expected));

  struct Case {
    QzRect rect;
    int32_t status;
  };
  // With 8x6 pixels and a border of 2, x may run from -2 to 10 and y from -2 to 8. A right of 11
  // and a left of -3 are each one too far. The empty rectangle gives QZ_OK although its bottom of
  // 9 is outside. In the last case the width does not fit in 32 bits, so a check based on right -
  // left would overflow.
  const Case cases[] = {
      {{3, 3, 3, 9}, QZ_OK},                         // empty: nothing happens
      {{5, 4, 2, 5}, QZ_ERROR_INVALID_COORDINATE},   // reversed
      {{0, 0, 11, 1}, QZ_ERROR_INVALID_COORDINATE},  // past the border
      {{-3, 0, 1, 1}, QZ_ERROR_INVALID_COORDINATE},
      {{INT32_MIN, 0, INT32_MAX, 1}, QZ_ERROR_INVALID_COORDINATE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillImageRect(image, &c.rect, &value), c.status) << c.rect.left << "," << c.rect.right;
    // Still compared with the result of the first fill, so neither the empty nor the refused
    // rectangles may have written a pixel.
    EXPECT_TRUE(SamePixels(AsMatWithBorder(image), expected));
  }
  Image* empty = image;
  // empty points to the same image, which has no pixels after this failure. The rectangle that
  // worked above is now refused.
  ASSERT_EQ(ReconstructImage(empty, static_cast<ImageType>(8), 1, 1, 0, 0), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(FillImageRect(image, &rect, &value), QZ_ERROR_IMAGE_TOO_SMALL);
}

TEST(CopyImageRect, CopiesWithinOneImageInEitherDirection) {
  // The 10x10 blocks overlap in each pair. Moving (0, 0) to (5, 5) from the top down would
  // overwrite source row 5 with row 0 before reading it, while moving up needs the opposite order.
  // The last pair overlaps within each row.
  for (const auto& [from, to] : {std::pair{QzPoint{0, 0}, QzPoint{5, 5}},
                                 {QzPoint{5, 5}, QzPoint{0, 0}},
                                 {QzPoint{0, 3}, QzPoint{0, 0}},
                                 {QzPoint{2, 0}, QzPoint{0, 0}}}) {
    const TestImage image(QZ_IMAGE_I16, 20, 20, 1);
    cv::Mat expected = AsMat(image).clone();
    // The clone acts as a temporary, so the expected result is what a copy without overlap would
    // give.
    const cv::Mat source = expected(cv::Rect(from.x, from.y, 10, 10)).clone();
    source.copyTo(expected(cv::Rect(to.x, to.y, 10, 10)));
    const QzRect rect = {from.x, from.y, from.x + 10, from.y + 10};
    ASSERT_EQ(CopyImageRect(image, &rect, image, &to), QZ_OK);
    EXPECT_TRUE(SamePixels(AsMat(image), expected)) << from.x << "," << from.y;
  }
}

TEST(CopyImageRect, CutsTheCopyAtBothImages) {
  const TestImage source(QZ_IMAGE_U8, 10, 10, 2);
  const TestImage destination(QZ_IMAGE_U8, 6, 6);
  cv::Mat expected = AsMat(destination).clone();
  // Source pixel (-2, -1) is (0, 1) in the view with a border of 2. At position (2, 2) the 6x6
  // destination has room for 4x4 pixels, which is where the copy ends.
  AsMatWithBorder(source)(cv::Rect(0, 1, 4, 4)).copyTo(expected(cv::Rect(2, 2, 4, 4)));
  const QzRect rect = {-2, -1, 100, 100};
  const QzPoint position = {2, 2};
  ASSERT_EQ(CopyImageRect(source, &rect, destination, &position), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMat(destination), expected));

  // Reaching too far right or down is cut, but a left edge beyond the border is an error.
  const QzRect outside = {-3, 0, 4, 4};
  EXPECT_EQ(CopyImageRect(source, &outside, destination, &position), QZ_ERROR_INVALID_COORDINATE);
  // Adding a width to INT32_MAX would overflow. The position is simply outside the destination, so
  // the call succeeds without copying.
  const QzPoint far = {INT32_MAX, 0};
  EXPECT_EQ(CopyImageRect(source, &rect, destination, &far), QZ_OK) << "nothing to copy";
  const TestImage other(QZ_IMAGE_U16, 6, 6);
  EXPECT_EQ(CopyImageRect(source, &rect, other, &position), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  EXPECT_EQ(CopyImagePixels(source, other), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  // Unlike the rectangle copy, this makes the 6x6 destination match the whole 10x10 source.
  ASSERT_EQ(CopyImagePixels(source, destination), QZ_OK);
  EXPECT_TRUE(SamePixels(destination, source));
}

// Whole lines may be copied as one block only where the padding between them is no pixel.
TEST(CopyImageRect, LeavesTheRestOfAWiderDestinationAlone) {
  // Lines are padded to multiples of 64 bytes, so widths 20 and 40 have the same line length. At
  // 40, columns 20 to 39 are pixels, and copying whole lines would destroy them.
  for (const int destinationWidth : {20, 40}) {
    const TestImage source(QZ_IMAGE_U8, 20, 6);
    const TestImage destination(QZ_IMAGE_U8, destinationWidth, 6);
    cv::Mat expected = AsMat(destination).clone();
    AsMat(source).copyTo(expected(cv::Rect(0, 0, 20, 6)));
    const QzRect rect = {0, 0, 20, 6};
    const QzPoint corner = {0, 0};
    ASSERT_EQ(CopyImageRect(source, &rect, destination, &corner), QZ_OK);
    EXPECT_TRUE(SamePixels(AsMat(destination), expected)) << destinationWidth;
  }
}

// Large copies go in one pass: in one piece, in several with a short last one, and past the caches once the
// destination outgrows them, as one block or row by row beside a border. Every byte arrives, whatever the
// size's remainder.
TEST(DuplicateImage, CopiesLargeImagesWhole) {
  // The sizes run from about 3 KB to over 16 MiB: 2048x2049 pixels of 4 bytes are 16 MiB plus 8
  // KiB, with no padding between the lines.
  for (const auto& [type, width, height, border] : {std::tuple{QZ_IMAGE_U8, 1001, 3, 0},
                                                    {QZ_IMAGE_U16, 2449, 1301, 0},
                                                    {QZ_IMAGE_RGB32, 2449, 1800, 0},
                                                    {QZ_IMAGE_RGB32, 2048, 2049, 0},
                                                    {QZ_IMAGE_RGB32, 2447, 1800, 3}}) {
    SCOPED_TRACE(testing::Message() << type << " " << width << "x" << height << " border " << border);
    const TestImage source(type, width, height, border, 7);
    qz::test::ForEveryTarget([&] {
      // The duplicate starts at 1x1 because DuplicateImage gives it the source's shape.
      // CopyImageRect does not resize, so copy is made at full size.
      const TestImage duplicate(type, 1, 1), copy(type, width, height, border);
      ASSERT_EQ(DuplicateImage(source, duplicate), QZ_OK);
      EXPECT_TRUE(SamePixels(duplicate, source));
      const QzRect all = {0, 0, width, height};
      const QzPoint corner = {0, 0};
      ASSERT_EQ(CopyImageRect(source, &all, copy, &corner), QZ_OK);
      EXPECT_TRUE(SamePixels(copy, source));
    });
  }
}

TEST(ArrayExchange, PacksAndUnpacksClampedRectangles) {
  SetThreadCore(0);
  const TestImage image(QZ_IMAGE_RGB32, 9, 7, 1);
  Array2D_struct* array = nullptr;
  ASSERT_EQ(NewArray2D(&array), QZ_OK);
  // Put in order, this is x from -4 to 5 and y from 2 to 9. Cut to the 9x7 pixels, it is x from 0
  // to 5 and y from 2 to 7, so 5x5. The border of 1 is not included.
  const QzRect rect = {5, 9, -4, 2};  // reversed, and partly outside
  ASSERT_EQ(ConvertToArray(image, array, &rect), QZ_OK);
  EXPECT_EQ(array->rows, 5u);
  EXPECT_EQ(array->columns, 5u);
  const cv::Mat expected = AsMat(image)(cv::Rect(0, 2, 5, 5));
  EXPECT_TRUE(SamePixels(cv::Mat(5, 5, CV_8UC4, array->data), expected));

  uint64_t bytes = 0;
  ASSERT_EQ(DetermineArraySize(image, &rect, &bytes), QZ_OK);
  // 5 * 5 pixels of 4 bytes, without any padding between the rows.
  EXPECT_EQ(bytes, 100u);
  std::vector<uint8_t> packed(bytes);
  ASSERT_EQ(ConvertToArrayPtr(image, packed.data(), &rect), QZ_OK);
  EXPECT_EQ(std::memcmp(packed.data(), array->data, bytes), 0);

  const TestImage target(QZ_IMAGE_RGB32, 1, 1, 2);
  ASSERT_EQ(CopyFromArray(target, array), QZ_OK);
  EXPECT_EQ(target->width, 5);
  EXPECT_TRUE(SamePixels(AsMat(target), expected));
  // The same bytes are now read as rows of 4 pixels, so row 1 starts at byte 16.
  ASSERT_EQ(CopyFromArrayPtr(target, packed.data(), 4, 2), QZ_OK);
  EXPECT_EQ(target->width, 4);
  EXPECT_EQ(target->height, 2);
  EXPECT_EQ(std::memcmp(AsMat(target).ptr(1), packed.data() + 16, 16), 0);

  // A size that cannot be an image's changes nothing.
  const Image before = *target;
  // The count is one more than INT32_MAX. It has to be refused before anything is read, as packed
  // holds just 100 bytes.
  EXPECT_EQ(CopyFromArrayPtr(target, packed.data(), 0x80000000u, 1), QZ_ERROR_CONTAINER_LIMIT_INT32);
  array->rows = 0x80000000u;
  EXPECT_EQ(CopyFromArray(target, array), QZ_ERROR_CONTAINER_LIMIT_INT32);
  // The true row count is put back before the array is disposed of.
  array->rows = 5;
  EXPECT_EQ(target->width, before.width);
  EXPECT_EQ(target->pixels, before.pixels);
  EXPECT_EQ(DisposeArray2D(array), QZ_OK);
}

TEST(MinMax16BitPixels, FindsTheExtremes) {
  // Two rows of two columns, three samples apart, so 0x8000 and the final 1 are skipped. Read as
  // signed, 0xFFFF is -1; had 0x8000 been read too, the minimum would be -32768.
  const uint16_t samples[] = {0xFFFF, 3, 0x8000, 99, 0x7FFF, 1};
  int32_t minimum = 0, maximum = 0;
  ASSERT_EQ(GetMinMax16BitPixels(samples, 2, 2, 3, 0, &minimum, &maximum), QZ_OK);
  EXPECT_EQ(minimum, 3);  // the third sample of each row is outside the columns
  EXPECT_EQ(maximum, 0xFFFF);
  ASSERT_EQ(GetMinMax16BitPixels(samples, 2, 2, 3, 1, &minimum, &maximum), QZ_OK);
  EXPECT_EQ(minimum, -1);
  EXPECT_EQ(maximum, 0x7FFF);
  // Without samples the results are the opposite ends of the range, so the minimum is above the
  // maximum and a caller can recognise the case. A null pointer is accepted when there are no
  // columns.
  ASSERT_EQ(GetMinMax16BitPixels(samples, 0, 5, 5, 0, &minimum, &maximum), QZ_OK);
  EXPECT_EQ(minimum, 65535);
  EXPECT_EQ(maximum, 0);
  ASSERT_EQ(GetMinMax16BitPixels(nullptr, 3, 0, 5, 1, &minimum, &maximum), QZ_OK);
  EXPECT_EQ(minimum, 32767);
  EXPECT_EQ(maximum, -32768);

  const TestImage image(QZ_IMAGE_U16, 37, 11, 2);
  double low = 0, high = 0;
  cv::minMaxLoc(AsMat(image), &low, &high);
  // lineWidth counts pixels, not bytes, which is the unit the row distance is given in.
  ASSERT_EQ(GetMinMax16BitPixels(image->pixels, 11, 37, image->lineWidth, 0, &minimum, &maximum), QZ_OK);
  EXPECT_EQ(minimum, low);
  EXPECT_EQ(maximum, high);
}

TEST(IsImageBinary, AcceptsOnlyZerosAndOnes) {
  const auto image = qz::test::ImageOf<uint8_t>({{0, 1, 1}, {1, 0, 0}});
  // Starts as neither 0 nor 1, so a call that writes no answer is noticed.
  uint32_t binary = 7;
  ASSERT_EQ(IsImageBinary(image, &binary), QZ_OK);
  EXPECT_EQ(binary, 1u);
  // This is the last pixel (x 2, y 1), so the scan has to reach the end of the image.
  image.at<uint8_t>(2, 1) = 2;
  ASSERT_EQ(IsImageBinary(image, &binary), QZ_OK);
  EXPECT_EQ(binary, 0u);
  const TestImage other(QZ_IMAGE_U16, 2, 2);
  // Another pixel type is not an error; the answer is just 0.
  ASSERT_EQ(IsImageBinary(other, &binary), QZ_OK);
  EXPECT_EQ(binary, 0u);
}

}  // namespace
