// Headerless raw files, described by the caller.
#include <gtest/gtest.h>

#include <bit>

#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Checks that ReadImage turns headerless bytes into pixels as a caller's descriptor says. ReadRaw
// puts the bytes into a temporary file and packs a Descriptor into the eight option words. The
// image passed in supplies the size and pixel type, since the file holds neither. The tests cover
// sample layouts, files that end early, value adjustments and descriptors that must be refused.
struct Descriptor {
  // In these tests 3 is one byte per pixel, 4 and 5 are 16-bit samples, 7 is three bytes per pixel
  // and 8 is three separate planes.
  uint32_t code = 3;
  uint32_t offset = 0;
  // 0 keeps the values, 1 stretches the image's own range over the type's, and 2 limits the values
  // to low and high.
  uint32_t valueMode = 0;
  float low = 0;
  float high = 0;
  // 0 stands for big-endian data; with the default of 1 the low byte comes first.
  uint32_t byteOrder = 1;
};

int32_t ReadRaw(const Image* image, const std::string& file, const Descriptor& d) {
  const TempFile temp(file);
  // The floats travel as their bit patterns, because the option array holds only 32-bit words.
  const uint32_t words[8] = {1,
                             d.code,
                             d.offset,
                             d.valueMode,
                             std::bit_cast<uint32_t>(d.low),
                             std::bit_cast<uint32_t>(d.high),
                             d.byteOrder,
                             0};
  return ReadImage(const_cast<Image*>(image), temp.path(), words, 0, nullptr, nullptr, nullptr);
}

TEST(RawFiles, DescribedBytesBecomeTheImagesPixels) {
  {
    // Big-endian 16-bit samples.
    const TestImage image(QZ_IMAGE_U16, 2, 1);
    ASSERT_EQ(ReadRaw(image, std::string("\x12\x34\xAB\xCD", 4), {4, 0, 0, 0, 0, 0}), QZ_OK);
    EXPECT_EQ(PixelValues<uint16_t>(image), (std::vector<uint16_t>{0x1234, 0xABCD}));
  }
  {
    // Three planes of 100 bytes, after a 5-byte offset; the image keeps its size.
    std::string file(5, 'x');
    // The last byte is 2 * 100 + 99 = 299, which wraps to 43 in a char; the expected blue below
    // relies on that.
    for (int plane = 0; plane < 3; ++plane)
      for (int i = 0; i < 100; ++i) file += char(plane * 100 + i);
    const TestImage image(QZ_IMAGE_RGB32, 10, 10);
    ASSERT_EQ(ReadRaw(image, file, {8, 5}), QZ_OK);
    EXPECT_EQ(image->width, 10);
    const PixelRGB32 last = image.at<PixelRGB32>(9, 9);
    EXPECT_EQ(std::vector<int>({last.red, last.green, last.blue}), std::vector<int>({99, 199, 43}));
  }
  {
    // Big-endian 24-bit data swaps red and blue.
    const TestImage image(QZ_IMAGE_RGB32, 1, 1);
    ASSERT_EQ(ReadRaw(image, "\x01\x02\x03", {7, 0, 0, 0, 0, 0}), QZ_OK);
    EXPECT_EQ(image.at<PixelRGB32>(0, 0).red, 3);
  }
}

TEST(RawFiles, ShortFilesLeaveTheOtherRows) {
  TestImage image(QZ_IMAGE_U8, 2, 3);
  // The fill value 7 marks pixels that the reader did not touch.
  for (int y = 0; y < 3; ++y) image.at<uint8_t>(0, y) = image.at<uint8_t>(1, y) = 7;
  // Five bytes fill two rows of two pixels. The single byte left does not make a full row, so the
  // last row keeps its 7s and the call still succeeds.
  ASSERT_EQ(ReadRaw(image, "\x01\x02\x03\x04\x05", {}), QZ_OK);
  EXPECT_EQ(PixelValues<uint8_t>(image), (std::vector<uint8_t>{1, 2, 3, 4, 7, 7}));
}

TEST(RawFiles, ValueFixUps) {
  const std::string ramp = "\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14";  // 10 to 20
  {
    const TestImage image(QZ_IMAGE_U8, 11, 1);
    ASSERT_EQ(ReadRaw(image, ramp, {3, 0, 1}), QZ_OK);
    EXPECT_EQ(image.at<uint8_t>(0, 0), 0);
    // 10 to 20 is stretched over 0 to 255, so 15 gives 127.5, which is cut to 127.
    EXPECT_EQ(image.at<uint8_t>(5, 0), 127);
    EXPECT_EQ(image.at<uint8_t>(10, 0), 255);
  }
  {
    // Low above high: the two are exchanged.
    const TestImage image(QZ_IMAGE_I16, 3, 1);
    // The samples 10, 75 and 200 are limited to 50 to 100 once the bounds are in order. The
    // explicit length is needed because the literal contains zero bytes.
    ASSERT_EQ(ReadRaw(image, std::string("\x0A\x00\x4B\x00\xC8\x00", 6), {5, 0, 2, 100, 50}), QZ_OK);
    EXPECT_EQ(PixelValues<int16_t>(image), (std::vector<int16_t>{50, 75, 100}));
  }
  for (const Descriptor& d : {Descriptor{3, 0, 2, -1, 12}, Descriptor{3, 0, 1}, Descriptor{3, 0, 7}}) {
    // A range below the type's, a constant image, and modes above 2 leave the values as read.
    const TestImage image(QZ_IMAGE_U8, 2, 1);
    // Mode 1 gets two equal bytes, which leave no range to stretch.
    ASSERT_EQ(ReadRaw(image, d.valueMode == 1 ? "\x0B\x0B" : "\x0A\x14", d), QZ_OK);
    EXPECT_EQ(image.at<uint8_t>(0, 0), d.valueMode == 1 ? 11 : 10) << d.valueMode;
  }
}

TEST(RawFiles, BadDescriptorsGiveAStatus) {
  const struct {
    const char* name;
    // Used for the height as well, so a width of 2 matches the four bytes of the file and only the
    // descriptor is at fault.
    int width;
    Descriptor descriptor;
    int32_t status;
  } cases[] = {
      {"format code 16", 2, {16}, QZ_ERROR_INVALID_FILE_HEADER},
      {"empty image", 0, {3}, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"offset beyond the end", 2, {3, 0xFFFFFFF0}, QZ_ERROR_UNABLE_TO_READ_DATA},
  };
  for (const auto& c : cases) {
    const TestImage image(QZ_IMAGE_U8, c.width, c.width);
    EXPECT_EQ(ReadRaw(image, "\x01\x02\x03\x04", c.descriptor), c.status) << c.name;
  }
}

}  // namespace
}  // namespace qz::test
