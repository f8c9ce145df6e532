/*
 * Checks when an image keeps, replaces or loses its buffer as its size, type or border changes,
 * and what is left of it when memory runs out. The tests read the fields of the image directly,
 * because the buffer address, line width and capacity show what the pixels alone cannot. In the
 * tests for lack of memory, an allocation is made to fail and the image or pointer must then be in
 * a state the caller can go on with. What survives depends on the call: a preserving resize keeps
 * the old pixels, a plain resize leaves an empty image.
 */
#include <gtest/gtest.h>

#include "qzocore/qzocore.h"
#include "support/allocation.h"
#include "support/images.h"

namespace {

using qz::test::AsMat;
using qz::test::SamePixels;
using qz::test::TestImage;

TEST(ResizeImage, ToThePresentSizeKeepsTheBuffer) {
  const TestImage image(QZ_IMAGE_SGL, 20, 10, 2);
  const cv::Mat before = AsMat(image).clone();
  // The address is compared because a new buffer would otherwise go unnoticed.
  void* const buffer = image->buffer;
  EXPECT_EQ(ResizeImage(image, 20, 10), QZ_OK);
  EXPECT_EQ(image->buffer, buffer);
  EXPECT_EQ(ResizeImagePreserveData(image, 20, 10), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMat(image), before));
}

TEST(ResizeImage, PreservingKeepsTheRemainingLinesOnlyIfTheWidthStays) {
  const TestImage image(QZ_IMAGE_U8, 100, 100, 3);
  const cv::Mat before = AsMat(image).clone();
  ASSERT_EQ(ResizeImagePreserveData(image, 100, 50), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMat(image), before.rowRange(0, 50)));
  ASSERT_EQ(ResizeImagePreserveData(image, 100, 150), QZ_OK);
  // Only the 50 rows that survived the previous step are compared; nothing is expected of the 100
  // new ones.
  EXPECT_TRUE(SamePixels(AsMat(image).rowRange(0, 50), before.rowRange(0, 50)));
  ASSERT_EQ(ResizeImagePreserveData(image, 200, 50), QZ_OK);
  EXPECT_EQ(image->width, 200);
  // 200 pixels and two borders of 3 make 206, rounded up to 256. The contents are not compared, as
  // a new width does not keep them.
  EXPECT_EQ(image->lineWidth, 256);
}

TEST(ResizeImage, GreedyBuffersNeverShrink) {
  Image* image = nullptr;
  ASSERT_EQ(NewGreedyImage(&image, QZ_IMAGE_U8, 1000, 1000, 0), QZ_OK);
  const uint32_t large = image->capacity;
  // Each line of 1000 bytes is padded to 1024, and the block has 128 bytes more than its 1000
  // lines.
  EXPECT_EQ(large, 1000u * 1024 + 128);
  ASSERT_EQ(ResizeImage(image, 10, 10), QZ_OK);
  EXPECT_EQ(image->capacity, large);
  // The whole block is still there: AddressSanitizer watches this write.
  std::memset(image->buffer, 0, large);
  EXPECT_EQ(DisposeImage(image), QZ_OK);

  const TestImage plain(QZ_IMAGE_U8, 3, 3);
  // capacity also serves as the flag: a plain image holds this marker instead of a size.
  EXPECT_EQ(plain->capacity, QZ_IMAGE_NOT_GREEDY);
}

TEST(ResizeImage, NegativeSizesGiveAnEmptyImageWithItsBorder) {
  const TestImage image(QZ_IMAGE_RGBU64, 4, 4, 2);
  // One negative side empties the image in both directions, so the height of 7 becomes 0 as well.
  // The border of 2 still takes memory, which is why pixels is not null.
  ASSERT_EQ(ResizeImage(image, -5, 7), QZ_OK);
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->height, 0);
  EXPECT_NE(image->pixels, nullptr);
  EXPECT_EQ(ClearBorder(image), QZ_OK);
}

TEST(ResizeImage, CastingChangesTheLineWidth) {
  const TestImage image(QZ_IMAGE_U8, 10, 3);
  EXPECT_EQ(image->lineWidth, 64);
  ASSERT_EQ(ResizeAndCastImage(image, 10, 3, QZ_IMAGE_SGL), QZ_OK);
  EXPECT_EQ(image->pixelType, QZ_IMAGE_SGL);
  // Lines are 64 bytes long in both cases, but lineWidth counts pixels: 64 of one byte or 16 of
  // four.
  EXPECT_EQ(image->lineWidth, 16);
  // A refused cast leaves the image as it was, whereas ReconstructImage with a bad type drops its
  // pixels.
  EXPECT_EQ(ResizeAndCastImage(image, 10, 3, static_cast<ImageType>(9)), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(image->pixelType, QZ_IMAGE_SGL);
}

TEST(ResizeBorder, KeepsEveryPixelInPlace) {
  const TestImage image(QZ_IMAGE_RGB32, 7, 5, 0);
  const cv::Mat before = AsMat(image).clone();
  // A wider border moves the first pixel within the buffer, so the pixels have to be carried over
  // to their new place.
  ASSERT_EQ(ResizeBorder(image, 3), QZ_OK);
  EXPECT_EQ(image->border, 3);
  EXPECT_TRUE(SamePixels(AsMat(image), before));
  // A negative border is taken as 0.
  ASSERT_EQ(ResizeBorder(image, -1), QZ_OK);
  EXPECT_EQ(image->border, 0);
  EXPECT_TRUE(SamePixels(AsMat(image), before));
}

TEST(ReconstructImage, ResetsTheAttributes) {
  const TestImage image(QZ_IMAGE_I16, 7, 5, 1);
  ASSERT_EQ(SetBitDepth(image, 12), QZ_OK);
  ASSERT_EQ(SetOffset(image, 3, 4), QZ_OK);
  // The last argument asks for a greedy buffer, so capacity must no longer hold the marker for
  // plain images.
  ASSERT_EQ(ReconstructImage(image, QZ_IMAGE_U16, 8, 2, 2, 1), QZ_OK);
  // Starts at 1, so the 0 below must have been written by the call.
  uint32_t depth = 1;
  EXPECT_EQ(GetBitDepth(image, &depth), QZ_OK);
  EXPECT_EQ(depth, 0u);
  EXPECT_EQ(image->offsetX, 0);
  EXPECT_EQ(image->border, 2);
  EXPECT_NE(image->capacity, QZ_IMAGE_NOT_GREEDY);
  EXPECT_EQ(ReconstructImage(image, static_cast<ImageType>(8), 8, 2, 2, 0), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(ReconstructImage(image, QZ_IMAGE_U8, 8, 2, 0, 0), QZ_OK) << "usable again";
}

// An empty image that is reshaped to another empty size with a larger border needs a larger buffer.
TEST(ReconstructImage, ANewBorderAlwaysGetsANewBuffer) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_U8, 0, 0, 0), QZ_OK);
  ASSERT_EQ(ReconstructImage(image, QZ_IMAGE_U8, 0, 5, 40, 0), QZ_OK);
  EXPECT_EQ(image->border, 40);
  // 0 pixels and two borders of 40 make 80, rounded up to 128.
  EXPECT_EQ(image->lineWidth, 128);
  EXPECT_EQ(FillBorder(image, "\7"), QZ_OK);  // all 80 lines: AddressSanitizer checks the buffer
  EXPECT_EQ(DisposeImage(image), QZ_OK);
}

TEST(ResizeImage, LackOfMemoryLeavesAUsableImage) {
  const TestImage image(QZ_IMAGE_U8, 10, 10);
  qz::test::ExpectSurvivesLackOfMemory([&] { return ResizeImage(image, 50, 60); },
                                       [&] {
                                         // The plain resize does not keep the old buffer when it
                                         // fails. The image is empty but valid, and resizing it to
                                         // 10x10 brings it back to where the test began.
                                         EXPECT_EQ(image->pixels, nullptr);
                                         EXPECT_EQ(image->buffer, nullptr);
                                         EXPECT_EQ(image->width, 0);
                                         ASSERT_EQ(ResizeImage(image, 10, 10), QZ_OK);
                                       });

  const TestImage greedy(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(ReconstructImage(greedy, QZ_IMAGE_U8, 4, 4, 0, 1), QZ_OK);
  const uint32_t capacity = greedy->capacity;
  {
    // The failure lasts until the end of this block, so the checks after it run with working
    // allocations.
    const qz::test::FailingAllocation failure(0);
    EXPECT_EQ(ResizeImage(greedy, 400, 400), QZ_ERROR_OUT_OF_MEMORY);
  }
  // If the capacity had been raised, a later resize could take the missing block for one that is
  // large enough.
  EXPECT_EQ(greedy->capacity, capacity) << "a failed allocation does not raise the capacity";

  const TestImage kept(QZ_IMAGE_U8, 30, 20, 1);
  const cv::Mat before = AsMat(kept).clone();
  {
    const qz::test::FailingAllocation failure(0);
    // The old buffer may be given up only once the new one has been obtained, otherwise the pixels
    // checked below would be lost.
    EXPECT_EQ(ResizeImagePreserveData(kept, 30, 2000), QZ_ERROR_OUT_OF_MEMORY);
  }
  EXPECT_EQ(kept->height, 20);
  EXPECT_TRUE(SamePixels(AsMat(kept), before));
}

TEST(NewImage, LackOfMemoryGivesAStatusAndLeaksNothing) {
  Image* image = nullptr;
  // Each way to create an image goes through the same check: on failure the pointer is null, and
  // the last attempt succeeds and leaves an image to dispose of.
  for (const auto& make : std::initializer_list<std::function<int32_t()>>{
           [&] { return NewImage(&image, QZ_IMAGE_U8, 5, 5, 1); },
           [&] { return NewPublicImage(&image, QZ_IMAGE_RGB32, 5, 5, 1); },
           [&] { return NewNamedImage(&image, QZ_IMAGE_U16, 5, 5, 1, "lack of memory", 0); },
           [&] { return NewUnlockableImage(&image, QZ_IMAGE_U8, 5, 5, 1); },
       }) {
    qz::test::ExpectSurvivesLackOfMemory(make, [&] { EXPECT_EQ(image, nullptr); });
    // IsImage does not recognise an unlockable image, which has its own function for disposal.
    if (IsImage(image)) {
      EXPECT_EQ(DisposeImage(image), QZ_OK);
    } else {
      EXPECT_EQ(DisposeUnlockableImage(image), QZ_OK);
    }
  }
}

TEST(DuplicateImage, LackOfMemoryLeavesAUsableDestination) {
  const TestImage source(QZ_IMAGE_HSL32, 9, 7, 2);
  const TestImage destination(QZ_IMAGE_U8, 3, 3);
  qz::test::ExpectSurvivesLackOfMemory([&] { return DuplicateImage(source, destination); },
                                       [&] { EXPECT_EQ(ResizeImage(destination, 2, 2), QZ_OK); });
  EXPECT_TRUE(SamePixels(destination, source));
}

}  // namespace
