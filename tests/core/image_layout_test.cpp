/*
 * Checks how images are laid out in memory: line widths padded to 64 bytes, an aligned first
 * pixel, and a border that lies inside the buffer. The expected values are computed here in 64-bit
 * arithmetic, independently of the library, and compared with the fields of the image record and
 * with GetImageSpace. Further tests ask for sizes and borders whose byte counts pass the 32-bit
 * limit, and look at what each refused call leaves behind. The last one lays images over a buffer
 * of the caller, where resizing is refused and alignment is optional.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qzocore/qzocore.h"
#include "support/images.h"

namespace {

constexpr ImageType kTypes[] = {QZ_IMAGE_U8,    QZ_IMAGE_I16,   QZ_IMAGE_SGL,    QZ_IMAGE_COMPLEX,
                                QZ_IMAGE_RGB32, QZ_IMAGE_HSL32, QZ_IMAGE_RGBU64, QZ_IMAGE_U16};

// The type's numeric value is the index, so the table has to follow the order of the enumeration,
// and a value of 8 or more must not be passed.
uint32_t PixelSize(ImageType type) {
  constexpr uint32_t kSizes[] = {1, 2, 4, 8, 4, 4, 8, 2};
  return kSizes[type];
}

// The closed form of the line width: the smallest multiple of 64 bytes that holds a line and its border.
int64_t ExpectedLineWidth(ImageType type, int64_t width, int64_t border) {
  const int64_t bytes = (width + 2 * border) * PixelSize(type);
  // RGB32 with width 10 and border 3 gives 16 pixels of 4 bytes, exactly 64 bytes, so the width
  // stays 16 pixels; one more pixel makes 68 bytes, which rounds to 128, or 32 pixels.
  return (bytes + 63) / 64 * 64 / PixelSize(type);
}

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST(ImageLayout, LinesAreAlignedAndEveryPixelIsInsideTheBuffer) {
  for (const ImageType type : kTypes) {
    for (const int width : {0, 1, 7, 10, 63, 64, 65}) {
      for (const int height : {0, 1, 5}) {
        for (const int border : {0, 1, 3, 17}) {
          SCOPED_TRACE(testing::Message() << type << " " << width << "x" << height << " border " << border);
          Image* image = nullptr;
          ASSERT_EQ(NewImage(&image, type, width, height, border), QZ_OK);
          // A zero in either dimension empties both: a request for 7x0 is stored as 0x0.
          const int64_t w = height > 0 ? width : 0;
          const int64_t h = width > 0 ? height : 0;
          EXPECT_EQ(image->width, w);
          EXPECT_EQ(image->height, h);
          EXPECT_EQ(image->lineWidth, ExpectedLineWidth(type, w, border));
          ASSERT_NE(image->pixels, nullptr);
          EXPECT_EQ(Address(image->pixels) % 64, 0u);

          uint32_t space = 0;
          ASSERT_EQ(GetImageSpace(image, &space), QZ_OK);
          // For U8 at 10x5 with border 3 this is (6 + 5) lines of 64 bytes, 704, and the space
          // reported is 832 with the 128 bytes of slack.
          const uint64_t lines = (2 * border + h) * image->lineWidth * PixelSize(type);
          EXPECT_EQ(space, lines + 128);

          // The first border line, and the last byte of the last one, lie in the buffer.
          const uintptr_t first =
              Address(image->pixels) - (border * image->lineWidth + border) * PixelSize(type);
          // Aligning the first pixel shifts the whole block within the slack, so both ends have to
          // be checked.
          EXPECT_GE(first, Address(image->buffer));
          EXPECT_LE(first + lines, Address(image->buffer) + space);
          // Writing every pixel, border included, is what AddressSanitizer checks.
          if (lines > 0)
            std::memset(reinterpret_cast<void*>(first), 0x5A,
                        lines - image->lineWidth * PixelSize(type) + (w + 2 * border) * PixelSize(type));
          EXPECT_EQ(DisposeImage(image), QZ_OK);
        }
      }
    }
  }
}

TEST(ImageLayout, LineWidthsOfTheExamples) {
  struct Case {
    ImageType type;
    int width, border, lineWidth;
  };
  for (const Case& c : {Case{QZ_IMAGE_U8, 10, 3, 64}, Case{QZ_IMAGE_RGB32, 10, 3, 16},
                        Case{QZ_IMAGE_I16, 32, 0, 32}, Case{QZ_IMAGE_SGL, 0, 0, 0}}) {
    const qz::test::TestImage image(c.type, c.width, 4, c.border);
    EXPECT_EQ(image->lineWidth, c.lineWidth) << c.type;
  }
  uint32_t space = 0;
  // The temporary image lives until the call has returned, which is long enough, as only the
  // number is kept.
  EXPECT_EQ(GetImageSpace(qz::test::TestImage(QZ_IMAGE_U8, 10, 10), &space), QZ_OK);
  EXPECT_EQ(space, 10u * 64 + 128);
}

TEST(ImageLayout, PixelAddressesReachIntoTheBorderAndNoFurther) {
  const qz::test::TestImage image(QZ_IMAGE_RGB32, 5, 4, 2);
  void* address = nullptr;
  ASSERT_EQ(GetImagePixel(image, -2, -2, &address), QZ_OK);
  // A line here is 9 pixels of 4 bytes, 36, padded to 64 bytes or 16 pixels. Two lines and two
  // pixels back is 34 pixels, or 136 bytes.
  EXPECT_EQ(static_cast<uint8_t*>(image->pixels) - static_cast<uint8_t*>(address),
            4 * (2 * image->lineWidth + 2));
  // With 5x4 pixels and border 2, x runs from -2 to 6 and y from -2 to 5. This is the last corner,
  // and the two calls after it are one step outside.
  ASSERT_EQ(GetImagePixel(image, 6, 5, &address), QZ_OK);
  EXPECT_EQ(GetImagePixel(image, 7, 0, &address), QZ_ERROR_INVALID_COORDINATE);
  EXPECT_EQ(GetImagePixel(image, 0, -3, &address), QZ_ERROR_INVALID_COORDINATE);
  EXPECT_EQ(GetImagePixel(image, 0, 0, nullptr), QZ_ERROR_NULL_POINTER);
}

// Sizes whose bytes pass 2,147,483,647 wrap in 32 bits; none of them may change the image.
TEST(ImageLayout, ImpossibleSizesAreRefusedAndLeaveTheImageAlone) {
  struct Case {
    ImageType type;
    int32_t width, height;
    bool fitsWithoutSlack;  // an unaligned external buffer needs no slack
  };
  // The third case is 2^28 pixels of 8 bytes, one byte past the limit. The last one stays under it
  // without the 128 bytes of slack, so the unaligned external form is not expected to refuse it.
  const Case cases[] = {
      {QZ_IMAGE_RGB32, 0x40000000, 1, false},  // one line of 4 GB, which wraps to 0
      {QZ_IMAGE_U8, INT32_MAX, 1, false},      // the line padding passes the limit
      {QZ_IMAGE_COMPLEX, 16384, 16384, false},
      {QZ_IMAGE_U8, 64, 33554431, true},  // 2,147,483,584 bytes of lines, and the slack
  };
  std::vector<uint8_t> buffer(256);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.width << "x" << c.height);
    // A non-null start value shows that a refused call sets the output to null.
    Image* made = reinterpret_cast<Image*>(1);
    EXPECT_EQ(NewImage(&made, c.type, c.width, c.height, 0), QZ_ERROR_CONTAINER_LIMIT_INT32);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(NewExternalImage(&made, c.type, c.width, c.height, 0, buffer.data(), 1),
              QZ_ERROR_CONTAINER_LIMIT_INT32);
    if (!c.fitsWithoutSlack) {
      EXPECT_EQ(NewExternalImage(&made, c.type, c.width, c.height, 0, buffer.data(), 0),
                QZ_ERROR_CONTAINER_LIMIT_INT32);
    }

    const qz::test::TestImage image(QZ_IMAGE_U8, 3, 2, 1);
    // This copies the record and not the pixels, so the comparisons below are of addresses.
    const Image before = *image;
    EXPECT_EQ(ResizeAndCastImage(image, c.width, c.height, c.type), QZ_ERROR_CONTAINER_LIMIT_INT32);
    EXPECT_EQ(image->pixelType, QZ_IMAGE_U8);
    EXPECT_EQ(image->pixels, before.pixels);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->lineWidth, before.lineWidth);
    // Unlike ResizeAndCastImage, this call gives up the old pixels even when it fails, so it has
    // to come after the checks that the image is unchanged.
    EXPECT_EQ(ReconstructImage(image, c.type, c.width, c.height, 0, 0), QZ_ERROR_CONTAINER_LIMIT_INT32);
    EXPECT_EQ(image->pixels, nullptr) << "a failed reshape leaves no pixels";
    EXPECT_EQ(image->width, 0);
  }
}

TEST(ImageLayout, ImpossibleBordersAreRefused) {
  const qz::test::TestImage image(QZ_IMAGE_U16, 3, 2, 1);
  const Image before = *image;
  // Doubling INT32_MAX already overflows 32 bits. The second border doubles to 2^30, and with one
  // more pixel at 2 bytes each a line needs 2,147,483,650 bytes.
  for (const int32_t border : {INT32_MAX, 0x20000000}) {
    Image* made = nullptr;
    EXPECT_EQ(NewImage(&made, QZ_IMAGE_U16, 1, 1, border), QZ_ERROR_CONTAINER_LIMIT_INT32);
    EXPECT_EQ(ResizeBorder(image, border), QZ_ERROR_CONTAINER_LIMIT_INT32);
    EXPECT_EQ(image->border, 1);
    EXPECT_EQ(image->pixels, before.pixels);
  }
}

// The border alone needs memory: four lines of 4 pixels, each 8 bytes padded to 64.
TEST(ImageLayout, EmptyImageWithBorderHasPixels) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_U16, 0, 0, 2), QZ_OK);
  EXPECT_NE(image->buffer, nullptr);
  EXPECT_NE(image->pixels, nullptr);
  EXPECT_EQ(FillBorder(image, "\1\2"), QZ_OK);
  EXPECT_EQ(DisposeImage(image), QZ_OK);
  EXPECT_EQ(NewImage(&image, static_cast<ImageType>(8), 1, 1, 0), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(image, nullptr);
}

TEST(ExternalImage, UsesTheCallersBufferAndNeverFreesIt) {
  // 640 bytes, exactly what the first image needs: 2 rows and 8 border lines of 64 bytes, with no
  // slack.
  alignas(64) static uint8_t buffer[64 * 8 + 128];
  Image* image = nullptr;
  // Without alignment the first border line begins at the buffer itself.
  ASSERT_EQ(NewExternalImage(&image, QZ_IMAGE_U8, 10, 2, 4, buffer, 0), QZ_OK);
  EXPECT_EQ(image->buffer, buffer);
  EXPECT_EQ(image->lineWidth, 64);
  EXPECT_EQ(image->pixels, buffer + 4 * 64 + 4);
  uint32_t space = 0;
  EXPECT_EQ(GetImageSpace(image, &space), QZ_OK);
  EXPECT_EQ(space, 10u * 64);
  EXPECT_EQ(ResizeImage(image, 10, 2), QZ_OK) << "its present size";
  // Asking for the present size succeeds only in ResizeImage; the calls that follow are refused
  // even when the size stays 10x2.
  EXPECT_EQ(ResizeImage(image, 11, 2), QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER);
  EXPECT_EQ(ResizeImagePreserveData(image, 10, 2), QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER);
  EXPECT_EQ(ResizeBorder(image, 8), QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER);
  EXPECT_EQ(ReconstructImage(image, QZ_IMAGE_U8, 10, 2, 4, 0), QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER);
  EXPECT_EQ(image->pixels, buffer + 4 * 64 + 4);
  EXPECT_EQ(ClearImage(image), QZ_OK);
  EXPECT_EQ(ClearBorder(image), QZ_OK);
  // AddressSanitizer reports it if the buffer, which is no block of the library's, is released.
  EXPECT_EQ(DisposeImage(image), QZ_OK);

  // With alignment requested, an odd start address is accepted, because the first pixel is moved
  // up to a multiple of 64.
  ASSERT_EQ(NewExternalImage(&image, QZ_IMAGE_U8, 10, 4, 2, buffer + 1, 1), QZ_OK);
  EXPECT_EQ(Address(image->pixels) % 64, 0u);
  EXPECT_GE(static_cast<uint8_t*>(image->pixels) - 2 * 64 - 2, buffer + 1);
  EXPECT_EQ(ClearBorder(image), QZ_OK);
  EXPECT_EQ(DisposeImage(image), QZ_OK);

  // The first pixel would lie at offset 261 or 262, and at 65 in the case after the loop. The
  // accepted image above had it at 260, which unlike these is a multiple of 4.
  for (uint8_t* misaligned : {buffer + 1, buffer + 2}) {
    EXPECT_EQ(NewExternalImage(&image, QZ_IMAGE_U8, 10, 4, 4, misaligned, 0),
              QZ_ERROR_EXTERNAL_BUFFER_ALIGNMENT);
    EXPECT_EQ(image, nullptr);
  }
  EXPECT_EQ(NewExternalImage(&image, QZ_IMAGE_U8, 10, 4, 1, buffer, 0), QZ_ERROR_EXTERNAL_BUFFER_ALIGNMENT)
      << "one byte of border";
}

}  // namespace
