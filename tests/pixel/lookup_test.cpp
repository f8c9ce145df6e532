/*
 * Checks how ConvertByLookup maps pixels through a table of 32-bit words. Small literal images go
 * in, and the pixels or the error code that come back are compared with values worked out by hand.
 * TableOf packs float entries for the grey tests, while the colour test fills its words directly.
 */
#include <gtest/gtest.h>

#include <bit>

#include "core/array.h"
#include "support/images.h"

namespace qz {
namespace {

using test::ImageOf;
using test::TestImage;

// Each entry is stored as the bit pattern of its float, not converted to an integer, because the
// array holds plain uint32_t words.
OwnedArray1D TableOf(std::initializer_list<float> entries) {
  OwnedArray1D table;
  std::vector<uint32_t> words;
  for (const float e : entries) words.push_back(std::bit_cast<uint32_t>(e));
  AssignArray<uint32_t>(*table, words);
  return table;
}

TEST(ConvertByLookup, ShortTablesAreCompletedWithIdentityEntries) {
  const TestImage source = ImageOf<PixelU8>({{0, 3, 9, 10, 255}});
  const OwnedArray1D table = TableOf({100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
  const TestImage grey(QZ_IMAGE_U16);
  ASSERT_EQ(ConvertByLookup(source, grey, table.get()), QZ_OK);
  // The ten entries cover indices 0 to 9, so 9 becomes 109, while 10 and 255 lie past the end and
  // map to themselves.
  EXPECT_EQ(test::PixelValues<PixelU16>(grey), (std::vector<PixelU16>{100, 103, 109, 10, 255}));

  const OwnedArray1D empty;
  // With no entries, -1 comes out as 65535, the unsigned reading of its sixteen bits.
  const TestImage minusOne = ImageOf<PixelI16>({{-1, 7}});
  ASSERT_EQ(ConvertByLookup(minusOne, grey, empty.get()), QZ_OK);
  EXPECT_EQ(test::PixelValues<PixelU16>(grey), (std::vector<PixelU16>{65535, 7}));
}

TEST(ConvertByLookup, GreyEntriesAreClampedAndTruncated) {
  const OwnedArray1D table = TableOf({300.7f, -3.2f, std::nanf("")});
  const TestImage sixteen = ImageOf<PixelU16>({{0, 1, 2}});
  const TestImage bytes(QZ_IMAGE_U8);
  ASSERT_EQ(ConvertByLookup(sixteen, bytes, table.get()), QZ_OK);
  EXPECT_EQ(test::PixelValues<PixelU8>(bytes), (std::vector<PixelU8>{255, 0, 0}));
  const TestImage eight = ImageOf<PixelU8>({{0, 1, 2}});
  const TestImage words(QZ_IMAGE_I16), floats(QZ_IMAGE_SGL);
  ASSERT_EQ(ConvertByLookup(eight, words, table.get()), QZ_OK);
  EXPECT_EQ(test::PixelValues<PixelI16>(words), (std::vector<PixelI16>{300, -3, 0}));
  ASSERT_EQ(ConvertByLookup(eight, floats, table.get()), QZ_OK);
  EXPECT_EQ(test::PixelValues<PixelFloat32>(floats)[1], -3.2f);
}

TEST(ConvertByLookup, ColourEntriesKeepAlphaWhereTheSizeStays) {
  OwnedArray1D table;
  AssignArray<uint32_t>(*table, std::vector<uint32_t>{0x00112233});
  const TestImage source = ImageOf<PixelU16>({{0, 0x1234}});
  TestImage colour = ImageOf<PixelRGB32>({{{1, 1, 1, 0x77}, {1, 1, 1, 0x88}}});
  ASSERT_EQ(ConvertByLookup(source, colour, table.get()), QZ_OK);
  // The entry 0x00112233 gives blue 0x33, green 0x22 and red 0x11. Index 0x1234 is past the table,
  // so its high byte 0x12 fills the three channels. The fourth bytes stay, since the destination
  // already has the size of the source.
  EXPECT_EQ(test::PixelValues<PixelRGB32>(colour),
            (std::vector<PixelRGB32>{{0x33, 0x22, 0x11, 0x77}, {0x12, 0x12, 0x12, 0x88}}));
  const TestImage resized(QZ_IMAGE_RGB32, 5, 5);
  ASSERT_EQ(ConvertByLookup(source, resized, table.get()), QZ_OK);
  EXPECT_EQ(resized.at<PixelRGB32>(1, 0), (PixelRGB32{0x12, 0x12, 0x12, 0}));
}

TEST(ConvertByLookup, RefusesPairsItHasNoRuleFor) {
  const OwnedArray1D table;
  const TestImage source(QZ_IMAGE_U8, 4, 3);
  const TestImage same(QZ_IMAGE_U8, 1, 1), complex(QZ_IMAGE_COMPLEX, 1, 1);
  EXPECT_EQ(ConvertByLookup(source, same, table.get()), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  EXPECT_EQ(same->width, 4);  // resized before the pair was refused
  EXPECT_EQ(ConvertByLookup(source, complex, table.get()), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  const TestImage floats(QZ_IMAGE_SGL, 2, 2);
  EXPECT_EQ(ConvertByLookup(floats, same, table.get()), QZ_ERROR_INVALID_IMAGE_TYPE);
  // The float source is 2 wide, so a width still at 4 shows that this refusal comes before any
  // resizing.
  EXPECT_EQ(same->width, 4);
  EXPECT_EQ(ConvertByLookup(source, same, nullptr), QZ_ERROR_NULL_POINTER);
}

}  // namespace
}  // namespace qz
