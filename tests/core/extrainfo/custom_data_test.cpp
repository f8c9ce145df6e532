/*
 * Drives the custom data of an image, byte strings filed under keys, through its write, read, list
 * and remove calls. `Read` and `Keys` wrap the calls that hand out memory: they copy the result
 * and give the memory back, so the tests compare plain strings. Removal takes effect in two steps,
 * the content at once and the entry in the image's chain when the write ends, so one test unlocks
 * and locks an image itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/allocation.h"
#include "support/images.h"
#include "test_info.h"

namespace qz::test {
namespace {

std::string Read(Image* image, const char* key) {
  void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(ReadCustomData(image, key, &data, &size), QZ_OK) << key;
  std::string value(static_cast<const char*>(data), size);
  DisposeMemory(data);
  return value;
}

std::vector<std::string> Keys(Image* image) {
  char** keys = nullptr;
  // A start value other than 0 shows whether an image without keys sets the count; left at 99, the
  // list would be built from 99 pointers.
  uint32_t count = 99;
  EXPECT_EQ(EnumerateCustomKeys(image, &keys, &count), QZ_OK);
  std::vector<std::string> list(keys, keys + count);
  EXPECT_EQ(DisposeKeys(keys, count), QZ_OK);
  return list;
}

TEST(WriteCustomData, AcceptsOnlyValidKeys) {
  const TestImage image(QZ_IMAGE_U8, 1, 1);
  struct Case {
    std::string key;
    bool valid;
  };
  // The longest valid key has 79 bytes. A space may stand inside the key but not at an end or next
  // to another space. Of the bytes tried above '~', 0x7F and 0xA0 are refused and 0xA1 is
  // accepted.
  for (const Case& c :
       {Case{std::string(79, 'k'), true}, Case{std::string(80, 'k'), false}, Case{"a b", true},
        Case{" ab", false}, Case{"ab ", false}, Case{"a  b", false}, Case{"a\x7f", false},
        Case{"a\xa0", false}, Case{"a\xa1", true}, Case{"~!", true}, Case{"a\x1f", false}, Case{"", false}}) {
    EXPECT_EQ(WriteCustomData(image, c.key.c_str(), "v", 1),
              c.valid ? QZ_OK : QZ_ERROR_INVALID_CUSTOM_DATA_KEY)
        << '"' << c.key << '"';
  }
  // The key is judged before the size.
  EXPECT_EQ(WriteCustomData(image, " bad", "v", 0), QZ_ERROR_INVALID_CUSTOM_DATA_KEY);
  EXPECT_EQ(WriteCustomData(image, "good", "v", 0), QZ_ERROR_SIZE_OUT_OF_RANGE);
  EXPECT_EQ(WriteCustomData(image, nullptr, "v", 1), QZ_ERROR_INVALID_CUSTOM_DATA_KEY);
}

TEST(CustomData, KeepsOneValuePerKeyWithAllItsBytes) {
  const TestImage image(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(WriteCustomData(image, "key", "first", 5), QZ_OK);
  // The length is given because a string made from the bare literal would end at the first zero
  // byte. These 4 bytes replace a value of 5, so a leftover tail would show as well.
  const std::string zeros("a\0b\0", 4);
  ASSERT_EQ(WriteCustomData(image, "key", zeros.data(), 4), QZ_OK);
  EXPECT_EQ(Read(image, "key"), zeros);
  EXPECT_EQ(Keys(image), std::vector<std::string>{"key"});
}

TEST(EnumerateCustomKeys, ListsKeysInByteOrder) {
  const TestImage image(QZ_IMAGE_U8, 1, 1);
  EXPECT_TRUE(Keys(image).empty());
  // As a signed char 0xE9 is negative and would sort before 'A'; its place at the end shows that
  // bytes compare unsigned.
  for (const char* key : {"ab", "a", "B", "b", "\xe9t\xe9", "A"})
    ASSERT_EQ(WriteCustomData(image, key, "v", 1), QZ_OK);
  EXPECT_EQ(Keys(image), (std::vector<std::string>{"A", "B", "a", "ab", "b", "\xe9t\xe9"}));
}

TEST(ReadCustomData, ClearsItsOutputsForAMissingKey) {
  const TestImage image(QZ_IMAGE_U8, 1, 1);
  // Both outputs start with other values, so the null and the 0 below must come from the failing
  // call.
  void* data = &data;
  uint32_t size = 7;
  EXPECT_EQ(ReadCustomData(image, "key", &data, &size), QZ_ERROR_KEY_NOT_FOUND);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(WriteCustomData(image, "key", "v", 1), QZ_OK);
  EXPECT_EQ(ReadCustomData(image, "other", &data, &size), QZ_ERROR_KEY_NOT_FOUND);
  EXPECT_EQ(RemoveCustomData(image, "other"), QZ_ERROR_KEY_NOT_FOUND);
}

TEST(RemoveCustomData, LastKeyTakesTheCustomDataAwayAtTheNextWrite) {
  Image* image = nullptr;
  ASSERT_EQ(NewPublicImage(&image, QZ_IMAGE_U8, 2, 2, 0), QZ_OK);
  const uint32_t exclusive = 1;
  ASSERT_EQ(WriteCustomData(image, "key", "v", 1), QZ_OK);
  ASSERT_EQ(RemoveCustomData(image, "key"), QZ_OK);
  uint32_t flags = 0;
  ASSERT_EQ(GetAllOculonInfoTypes(image, &flags), QZ_OK);
  EXPECT_EQ(flags, 0u);
  // The key is gone for the flags, yet the emptied entry stays in the chain until the unlock below
  // ends the write.
  EXPECT_NE(image->extraInfo, nullptr);
  ASSERT_EQ(UnlockImage(&image, &exclusive, 1), QZ_OK);
  EXPECT_EQ(image->extraInfo, nullptr);

  // A key written after the last was removed survives the write that follows.
  ASSERT_EQ(LockImage(&image, &exclusive, 1), QZ_OK);
  ASSERT_EQ(WriteCustomData(image, "one", "v", 1), QZ_OK);
  ASSERT_EQ(RemoveCustomData(image, "one"), QZ_OK);
  // This write has to call off the disposal that removing `one` brought about, or the unlock would
  // take `two` away with the entry.
  ASSERT_EQ(WriteCustomData(image, "two", "v", 1), QZ_OK);
  ASSERT_EQ(UnlockImage(&image, &exclusive, 1), QZ_OK);
  EXPECT_EQ(Keys(image), std::vector<std::string>{"two"});
  DisposeImage(image);
}

TEST(CustomData, SurvivesLackOfMemory) {
  const TestImage image(QZ_IMAGE_U8, 1, 1);
  ExpectSurvivesLackOfMemory([&] { return WriteCustomData(image, "key", "value", 5); });
  ASSERT_EQ(WriteCustomData(image, "other", "v", 1), QZ_OK);
  ExpectSurvivesLackOfMemory([&] {
    void* data = nullptr;
    uint32_t size = 0;
    const int32_t status = ReadCustomData(image, "key", &data, &size);
    // The pointer is null exactly when the call failed, so it can be handed to `DisposeMemory`
    // without looking at the status.
    EXPECT_EQ(data == nullptr, status != QZ_OK);
    DisposeMemory(data);
    return status;
  });
  ExpectSurvivesLackOfMemory([&] {
    char** keys = nullptr;
    uint32_t count = 0;
    const int32_t status = EnumerateCustomKeys(image, &keys, &count);
    if (status != QZ_OK) {
      EXPECT_TRUE(keys == nullptr && count == 0);
    }
    DisposeKeys(keys, count);
    return status;
  });
}

}  // namespace
}  // namespace qz::test
