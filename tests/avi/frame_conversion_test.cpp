#include "avi/refnum/frame_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "support/images.h"

namespace qz::avi {
namespace {

using test::ImageOf;
using test::PixelValues;
using test::TestImage;

// Every way from 16 bits to 8: by table, by shift, or by the converter, which rounds by the bit depth.
TEST(ConvertFrameImageType, SixteenBitsReachBytesByTableShiftOrConversion) {
  OwnedArray1D table;
  std::vector<uint32_t> words(0x129, std::bit_cast<uint32_t>(1.0f));
  words[0x128] = std::bit_cast<uint32_t>(77.0f);
  AssignArray<uint32_t>(*table, words);
  struct Case {
    ImageType type;
    uint32_t bitDepth;
    bool withTable;
    int32_t shift;
    std::vector<PixelU8> expected;
  };
  // Pixels 0x128, 0x0FFF and 3 (-3 when signed).
  const Case cases[] = {
      {QZ_IMAGE_U16, 12, true, 0, {77, 255, 1}},      // the table
      {QZ_IMAGE_U16, 12, true, 4, {0x12, 0xFF, 0}},   // a shift wins over the table
      {QZ_IMAGE_U16, 12, false, 4, {0x12, 0xFF, 0}},  // shifted, truncated
      {QZ_IMAGE_U16, 12, false, 0, {0x13, 0xFF, 0}},  // converted by the depth, rounded
      {QZ_IMAGE_U16, 0, false, 0, {1, 16, 0}},        // converted as 16 bits
      {QZ_IMAGE_U16, 0, false, 12, {1, 15, 0}},       // shifts above 8 count as 8
      {QZ_IMAGE_U16, 0, false, -1, {255, 255, 3}},    // negative shifts count as 0
      {QZ_IMAGE_I16, 0, false, 0, {255, 255, 0}},     // shifted by 0, negative values 0
      {QZ_IMAGE_I16, 10, false, 2, {0x4A, 255, 0}},   // shifted, capped
  };
  for (const Case& c : cases) {
    const TestImage source(c.type, 3, 1);
    const int16_t last = c.type == QZ_IMAGE_I16 ? -3 : 3;
    const int16_t values[3] = {0x128, 0x0FFF, last};
    std::memcpy(source->pixels, values, sizeof values);
    if (c.bitDepth) {
      ASSERT_EQ(SetBitDepth(source, c.bitDepth), QZ_OK);
    }
    const TestImage destination(QZ_IMAGE_RGB32);
    ConvertFrameImageType(*destination, *source, QZ_IMAGE_U8, c.withTable ? table.get() : nullptr, c.shift);
    ASSERT_EQ(destination->pixelType, QZ_IMAGE_U8);
    EXPECT_EQ(PixelValues<PixelU8>(destination), c.expected)
        << c.type << " depth " << c.bitDepth << " shift " << c.shift << " table " << c.withTable;
  }
}

TEST(ConvertFrameImageType, InPlaceOrIntoADestinationWithTheSourcesBorder) {
  const TestImage source = ImageOf<PixelU8>({{1, 2, 3}, {4, 5, 6}});
  ASSERT_EQ(ResizeBorder(source, 3), QZ_OK);

  const TestImage destination(QZ_IMAGE_SGL, 9, 9, 1);
  ConvertFrameImageType(*destination, *source, QZ_IMAGE_RGB32, nullptr, 0);
  EXPECT_EQ(destination->pixelType, QZ_IMAGE_RGB32);
  EXPECT_EQ(destination->border, 3);
  EXPECT_EQ(static_cast<const uint32_t*>(destination->pixels)[1 + destination->lineWidth] & 0xFFFFFF,
            0x050505u);
  EXPECT_EQ(source->pixelType, QZ_IMAGE_U8) << "the source stays";

  // The same type duplicates.
  const TestImage copy(QZ_IMAGE_U8);
  ConvertFrameImageType(*copy, *source, QZ_IMAGE_U8, nullptr, 0);
  EXPECT_TRUE(test::SamePixels(copy, source));

  ConvertFrameImageType(*source, QZ_IMAGE_U16, nullptr, 0);
  EXPECT_EQ(source->pixelType, QZ_IMAGE_U16);
  EXPECT_EQ(source->border, 3);
  EXPECT_EQ(PixelValues<PixelU16>(source), (std::vector<PixelU16>{1, 2, 3, 4, 5, 6}));

  for (const uint32_t type : {8u, 0xFFFFFFFFu}) {
    try {
      ConvertFrameImageType(*source, type, nullptr, 0);
      ADD_FAILURE() << type;
    } catch (KPLIBError_enum status) {
      EXPECT_EQ(status, QZ_ERROR_INVALID_IMAGE_TYPE);
    }
  }
  EXPECT_EQ(source->pixelType, QZ_IMAGE_U16);
}

}  // namespace
}  // namespace qz::avi
