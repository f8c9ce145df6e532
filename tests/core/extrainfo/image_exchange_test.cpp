/*
 * Saves images to bytes and loads them back, then damages the bytes. One function does the sizing,
 * saving and loading, and the exchange object passed to it decides which; `Save` runs it twice, to
 * size the buffer and to fill it, and `Load` once, handing back the status for the tests that
 * expect a refusal. `RichImage` supplies something to lose in the round trips, while small plain
 * images keep the byte offsets of the layout and forgery tests countable by hand.
 */
#include <gtest/gtest.h>

#include "core/byte_writer.h"
#include "core/extrainfo/chain.h"
#include "core/extrainfo/property_exchange.h"
#include "support/allocation.h"
#include "support/images.h"
#include "test_info.h"

namespace qz::test {
namespace {

using Parts = std::array<uint8_t, 4>;
// By the layout test below, the first selector takes in the pixels with their header and the
// fourth the custom data.
constexpr Parts kAllParts = {1, 1, 1, 1};

std::vector<uint8_t> Save(Image* image, const Parts& parts = kAllParts) {
  // Both passes need the same `parts`, or the buffer would not fit what is saved.
  Oculon::PropertyExchangeGetSize sizing;
  EXPECT_EQ(DoImagePropertyExchangeParam(image, parts.data(), &sizing), QZ_OK);
  std::vector<uint8_t> bytes(sizing.count);
  Oculon::StrPropertyExchangeSave saving(bytes.data(), bytes.size());
  EXPECT_EQ(DoImagePropertyExchangeParam(image, parts.data(), &saving), QZ_OK);
  EXPECT_EQ(saving.remaining, 0u) << "sizing and saving agree";
  return bytes;
}

int32_t Load(Image* image, std::span<const uint8_t> bytes, const Parts& parts = kAllParts) {
  Oculon::StrPropertyExchangeLoad loading(bytes.data(), bytes.size());
  return DoImagePropertyExchangeParam(image, parts.data(), &loading);
}

std::string CustomValue(Image* image, const char* key) {
  void* data = nullptr;
  uint32_t size = 0;
  // Answers with a text rather than a failed check, so a missing key shows up in the caller's
  // comparison.
  if (ReadCustomData(image, key, &data, &size) != QZ_OK) return "(none)";
  std::string value(static_cast<const char*>(data), size);
  DisposeMemory(data);
  return value;
}

// An image with something in every part.
TestImage RichImage(ImageType type) {
  TestImage image(type, 5, 3, 2, 9);
  image->infoWord = 3;
  image->infoFactorX = 0.25f;
  image->infoFactorY = 4.5f;
  EXPECT_EQ(SetOffset(image, -7, 11), QZ_OK);
  if (type == QZ_IMAGE_U16) {
    EXPECT_EQ(SetBitDepth(image, 12), QZ_OK);
  }
  EXPECT_EQ(WriteCustomData(image, "operator", "ann", 3), QZ_OK);
  AttachTestInfo(image, kTestInfoClass, "first blob");
  return image;
}

TEST(DoImagePropertyExchange, CarriesEveryPartOfTheImage) {
  for (const ImageType type : kAllImageTypes) {
    const TestImage source = RichImage(type);
    const std::vector<uint8_t> bytes = Save(source);
    // The target has another size, and for most sources another type, so what matches afterwards
    // came from the bytes.
    const TestImage loaded(QZ_IMAGE_U8, 1, 1);
    ASSERT_EQ(Load(loaded, bytes), QZ_OK) << type;
    EXPECT_EQ(ShapeOf(*loaded), ShapeOf(*source));
    EXPECT_TRUE(SamePixels(loaded.get(), source.get()));
    EXPECT_EQ(std::tie(loaded->infoWord, loaded->infoFactorX, loaded->infoFactorY, loaded->offsetX,
                       loaded->offsetY, loaded->attributes->bitDepth),
              std::tie(source->infoWord, source->infoFactorX, source->infoFactorY, source->offsetX,
                       source->offsetY, source->attributes->bitDepth));
    EXPECT_EQ(CustomValue(loaded, "operator"), "ann");
    EXPECT_EQ(TestInfoOf(ObjectOf(loaded, kTestInfoClass)).text, "first blob");
    EXPECT_EQ(Save(loaded), bytes) << "saving again gives the same bytes";
  }
}

TEST(DoImagePropertyExchange, WritesTheStatedLayout) {
  const TestImage image = ImageOf<PixelU8>({{1, 2, 3}, {4, 5, 6}});
  ASSERT_EQ(WriteCustomData(image, "k", "v", 1), QZ_OK);
  ByteWriter expected;
  expected.Write<uint32_t>(0x71010);
  expected.Write<uint32_t>(QZ_IMAGE_NOT_GREEDY);
  for (const uint32_t field : {0u, 3u, 2u, 0u})
    expected.Write<uint32_t>(field);  // type, width, height, border
  expected.Write<uint8_t>(1);
  // The custom data follows its flag: a version, the number of keys, the key's length, the key,
  // the value's length and the value. That is 12 + 1 + 4 + 1 = 18 bytes, at offsets 25 to 42.
  for (const uint32_t field : {0x71010u, 1u, 1u}) expected.Write<uint32_t>(field);
  expected.Write<char>('k');
  expected.Write<uint32_t>(1);
  expected.Write<char>('v');
  expected.Write<uint32_t>(6);
  for (const uint8_t pixel : {1, 2, 3, 4, 5, 6}) expected.Write<uint8_t>(pixel);
  for (const uint32_t field : {0u, 0u, 0u}) expected.Write<uint32_t>(field);  // infoWord, offsets
  expected.Write<float>(1);
  expected.Write<float>(1);
  for (const uint32_t field : {0u, 0x71010u, 0u}) expected.Write<uint32_t>(field);
  EXPECT_TRUE(std::ranges::equal(Save(image), expected.bytes()));

  // Without custom data selected the flag is still there, as 0; only the pixels fill the block.
  const std::vector<uint8_t> pixelsOnly = Save(image, {1, 0, 0, 0});
  // The 18 bytes of custom data are gone, but the flag stays at offset 24. The block size moves up
  // from 43 to 25, and its low byte is 6, for 3 by 2 pixels of one byte.
  EXPECT_EQ(pixelsOnly.size(), expected.size() - 18);
  EXPECT_EQ(pixelsOnly[24], 0);
  EXPECT_EQ(pixelsOnly[25], 6);

  // Without them the block is empty, and not a byte of the pixels is written.
  const ByteSpan all = expected.bytes();
  // The version, bytes 24 to 42 and a block size of 0 make 4 + 19 + 4 = 27 bytes; the 20 header
  // bytes between version and flag are left out.
  std::vector<uint8_t> customOnly(all.begin(), all.begin() + 4);            // version
  customOnly.insert(customOnly.end(), all.begin() + 24, all.begin() + 43);  // flag and custom data
  customOnly.insert(customOnly.end(), 4, 0);                                // block size
  EXPECT_EQ(Save(image, {0, 0, 0, 1}), customOnly);
  const TestImage loaded(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(Load(loaded, customOnly, {0, 0, 0, 1}), QZ_OK);
  EXPECT_EQ(CustomValue(loaded, "k"), "v");
}

TEST(DoImagePropertyExchange, RefusesNewerDataWithoutTouchingTheImage) {
  const TestImage source = RichImage(QZ_IMAGE_U8);
  for (const size_t position :
       {size_t{0}, Save(source).size() - 8}) {  // the image's version, the attributes'
    std::vector<uint8_t> bytes = Save(source);
    // The stored 0x71010 is little-endian, so its two low bytes are both 0x10; raising the first
    // by one gives a version one too new.
    bytes[position] = 0x11;
    bytes[position + 1] = 0x10;  // 0x71011
    const TestImage target(QZ_IMAGE_I16, 2, 2);
    EXPECT_EQ(Load(target, bytes), QZ_ERROR_DATA_TOO_NEW) << position;
    // The attributes' version is read after the pixels, when the target has already changed, so
    // the type is checked just for the image's own version.
    if (position == 0) {
      EXPECT_EQ(target->pixelType, QZ_IMAGE_I16);
    }
  }
}

TEST(DoImagePropertyExchange, GivesAStatusForEveryCutAndForgery) {
  const TestImage source = RichImage(QZ_IMAGE_RGB32);
  const std::vector<uint8_t> bytes = Save(source);
  for (size_t length = 0; length < bytes.size(); ++length) {
    const TestImage target(QZ_IMAGE_U8, 2, 2);
    EXPECT_NE(Load(target, std::span(bytes).first(length)), QZ_OK) << length;
    const uint64_t value = 1;  // wide enough for the type that a cut load may leave
    const int32_t status = FillImage(target, &value);
    EXPECT_TRUE(status == QZ_OK || status == QZ_ERROR_INVALID_IMAGE_TYPE ||
                status == QZ_ERROR_IMAGE_TOO_SMALL)
        << length;
  }

  // Offsets of the width, the block size of an image without custom data, and a field of the type.
  const TestImage plain = ImageOf<PixelU8>({{1, 2}, {3, 4}});
  const std::vector<uint8_t> plainBytes = Save(plain);
  struct Forgery {
    const char* what;
    size_t position;
    uint32_t value;
  };
  // The width is at 12, after three words. With a flag of 0 at 24, the block size follows at 25.
  // The image has 4 pixel bytes, so 3 is one too few; 0xFFFFFFFF is -1 as a signed width, and
  // 0x80000000 is one more than the largest int.
  for (const Forgery& forgery :
       {Forgery{"negative width", 12, 0xFFFFFFFF}, Forgery{"block beyond int", 25, 0x80000000},
        Forgery{"block smaller than pixels", 25, 3}, Forgery{"huge image", 12, 0x7FFFFFFF}}) {
    std::vector<uint8_t> forged = plainBytes;
    std::memcpy(&forged[forgery.position], &forgery.value, 4);
    const TestImage target(QZ_IMAGE_U8, 2, 2);
    EXPECT_EQ(Load(target, forged), QZ_ERROR_DATA_CORRUPTED) << forgery.what;
  }
}

TEST(DoImagePropertyExchange, RefusesToLoadIntoAnAcquisitionBuffer) {
  const TestImage source = RichImage(QZ_IMAGE_U8);
  // Type, size and border equal the source's, so the refusal comes from the buffer count and not
  // from a need to resize.
  const TestImage target(QZ_IMAGE_U8, 5, 3, 2);
  target->externalBufferCount = 1;
  EXPECT_EQ(Load(target, Save(source)), QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER);
  // Set back so that the image is disposed of as an ordinary one.
  target->externalBufferCount = 0;
}

TEST(DoImagePropertyExchange, SurvivesLackOfMemory) {
  const TestImage source = RichImage(QZ_IMAGE_U16);
  const std::vector<uint8_t> bytes = Save(source);
  const TestImage target(QZ_IMAGE_U8, 1, 1);
  const int before = liveTestInfos;
  for (int n = 0;; ++n) {
    const FailingAllocation failure(n);
    const int32_t status = Load(target, bytes);
    if (!failure.happened()) {
      ASSERT_EQ(status, QZ_OK);
      break;
    }
    EXPECT_TRUE(status == QZ_ERROR_OUT_OF_MEMORY || status == E_OUTOFMEMORY) << status;
    // A failed load can leave objects already attached. Deleting them first means that a higher
    // count is a leak, and the next round starts without them.
    DeleteExtraInfo(*target);
    EXPECT_EQ(liveTestInfos, before);
  }
  EXPECT_TRUE(SamePixels(target.get(), source.get()));
  EXPECT_EQ(CustomValue(target, "operator"), "ann");
}

}  // namespace
}  // namespace qz::test
