// The host's two-call flatten protocol over the flatten table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "serial/flatten_table.h"
#include "serial/serial_support.h"
#include "support/images.h"

namespace {

using qz::FlattenImageIntoTable;
using qz::test::Bytes;
using qz::test::TestImage;

constexpr uint32_t kFlattenSettings = 1;

Bytes FlattenedNow(const Image* image, uint32_t privateImage = 0) {
  Array1D_struct* array = nullptr;
  EXPECT_EQ(NewArray1D(&array), QZ_OK);
  EXPECT_EQ(FlattenImageToArray1D_v3(image, array, QZ_SETTINGS_FLATTEN, 0, 0, 0, 0, privateImage,
                                     QZ_FLATTEN_NEWEST),
            QZ_OK);
  const auto* data = static_cast<const uint8_t*>(array->data);
  Bytes bytes(data, data + array->count);
  DisposeArray1D(array);
  return bytes;
}

int32_t SizeQuery(Image* image, int32_t key1 = 0, int32_t key2 = 0) {
  int32_t size = 0;
  EXPECT_EQ(FlattenImageIntoTable(image, &size, nullptr, kFlattenSettings, key1, key2), QZ_OK);
  return size;
}

Bytes Fetch(Image* image, int32_t size, int32_t key1 = 0, int32_t key2 = 0) {
  Bytes buffer(size, 0xEE);
  EXPECT_EQ(FlattenImageIntoTable(image, &size, buffer.data(), kFlattenSettings, key1, key2), QZ_OK);
  return buffer;
}

TEST(FlattenTable, SizeQueryThenFetchHandsOutTheCachedBytes) {
  const TestImage image(QZ_IMAGE_U16, 7, 3, 1);
  const Bytes expected = FlattenedNow(image);
  const int32_t size = SizeQuery(image);
  ASSERT_EQ(size_t(size), expected.size());
  // The fetch gives the bytes of the size query, even though the image changed since.
  const uint16_t value = 9;
  FillImage(image, &value);
  EXPECT_EQ(Fetch(image, size), expected);
  // No entry is left: the next fetch flattens on the spot.
  EXPECT_EQ(Fetch(image, size), FlattenedNow(image));
}

TEST(FlattenTable, SecondSizeQueryReplacesTheFirst) {
  const TestImage image(QZ_IMAGE_U8, 5, 5);
  const int32_t size = SizeQuery(image);
  const uint8_t value = 3;
  FillImage(image, &value);
  EXPECT_EQ(SizeQuery(image), size);
  EXPECT_EQ(Fetch(image, size), FlattenedNow(image));
}

// A fetch without an entry waits for its image outside the table, so the thread that holds the image can
// still dispose of another one meanwhile.
TEST(FlattenTable, AFetchWaitingForItsImageLetsTheHolderDisposeAnother) {
  const TestImage image(QZ_IMAGE_U8, 4, 4);
  const Bytes expected = FlattenedNow(image);
  const TestImage cached(QZ_IMAGE_U8, 2, 2);
  SizeQuery(cached);  // the table exists
  LockObjectsArray held[] = {{image, 1, nullptr, 0}};
  ASSERT_EQ(LockImages(held, 1), QZ_OK);
  Bytes fetched;
  std::thread waiting([&] { fetched = Fetch(image, static_cast<int32_t>(expected.size())); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Image* other = nullptr;
  ASSERT_EQ(NewImage(&other, QZ_IMAGE_U8, 2, 2, 0), QZ_OK);
  EXPECT_EQ(DisposeImage(other), QZ_OK);
  ASSERT_EQ(UnlockImages(held, 1), QZ_OK);
  waiting.join();
  EXPECT_EQ(fetched, expected);
}

TEST(FlattenTable, FetchIntoATooSmallBufferWritesTheMarker) {
  const TestImage image(QZ_IMAGE_U8, 40, 4);
  const int32_t size = SizeQuery(image);
  ASSERT_GT(size, 100);
  Bytes tiny(3, 0xEE);
  int32_t tinySize = 3;
  EXPECT_EQ(FlattenImageIntoTable(image, &tinySize, tiny.data(), kFlattenSettings, 0, 0), QZ_OK);
  EXPECT_EQ(tiny, Bytes(3, 0xEE));
  const Bytes small = Fetch(image, 100);
  EXPECT_EQ(Bytes(small.begin(), small.begin() + 4), (Bytes{0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Bytes(small.begin() + 4, small.end()), Bytes(96, 0xEE));
}

TEST(FlattenTable, DestroyedImageLosesItsEntry) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_U8, 4, 4, 0), QZ_OK);
  const int32_t size = SizeQuery(image);
  DisposeImage(image);
  const Bytes fetched = Fetch(image, size);
  EXPECT_EQ(Bytes(fetched.begin(), fetched.begin() + 4), (Bytes{0x00, 0x00, 0x01, 0x00}));
}

TEST(FlattenTable, BadArguments) {
  const TestImage image(QZ_IMAGE_U8, 4, 4);
  int32_t size = 16;
  EXPECT_EQ(FlattenImageIntoTable(image, &size, nullptr, kFlattenSettings, 0, 0), QZ_ERROR_NULL_POINTER);
  size = -1;
  uint8_t buffer[4] = {};
  EXPECT_EQ(FlattenImageIntoTable(image, &size, buffer, kFlattenSettings, 0, 0), QZ_ERROR_INVALID_PARAMETER);
  size = 0;
  EXPECT_EQ(FlattenImageIntoTable(nullptr, &size, nullptr, kFlattenSettings, 0, 0), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(RemoveImageFromFlattenTable(image), QZ_OK);
}

struct Substitute : QzImageControl {
  Image* image;
  bool active;
};

const QzImageControlOperations kSubstituteOperations = {
    [](QzImageControl* self) { return static_cast<Substitute*>(self)->active; },
    [](QzImageControl* self) { return static_cast<Substitute*>(self)->image; },
};

TEST(FlattenTable, ActiveControlObjectFlattensItsImageAsPrivate) {
  const TestImage asked(QZ_IMAGE_U8, 4, 4);
  const qz::test::NamedImage instead("stand-in", QZ_IMAGE_U16, 6, 2, 0);
  Substitute control;
  control.operations = &kSubstituteOperations;
  control.image = instead;
  ClearImage(instead);
  control.active = true;
  ReplaceImageControlEntry(3, 4, &control);
  const int32_t size = SizeQuery(asked, 3, 4);
  const Bytes bytes = Fetch(asked, size, 3, 4);
  EXPECT_EQ(bytes, FlattenedNow(instead, 1));
  // Unflattened with its name, it becomes a private named image.
  Image* rebuilt = nullptr;
  ASSERT_EQ(qz::test::Unflatten(bytes, &rebuilt), QZ_OK);
  EXPECT_EQ(rebuilt, static_cast<Image*>(instead));

  control.active = false;
  EXPECT_EQ(Fetch(asked, SizeQuery(asked, 3, 4), 3, 4), FlattenedNow(asked));
  ClearImageControlTable();
}

// The compressors make and dispose of temporary images while the settings are held; fetches go on meanwhile.
TEST(FlattenTable, FetchesRaceJpegConversions) {
  const TestImage image(QZ_IMAGE_U16, 64, 64, 0, 2);
  int32_t type = QZ_COMPRESSION_TURBOJPEG;
  ASSERT_EQ(FlattenImageCompression(&type, nullptr, nullptr, 1), QZ_OK);
  std::atomic<bool> done{false};
  std::thread converter([&] {
    for (int i = 0; i < 200; ++i) {
      RemoteImageRecord record{};
      RpcConvertToRPCImage4(&record, image, 1000, QZ_SETTINGS_FLATTEN, 0, 0, 0, 0, 0);
      rpcDisposeImageBytes2(&record, 0, 1000);
    }
    done = true;
  });
  while (!done) {
    const int32_t size = SizeQuery(image);
    Fetch(image, size);
  }
  converter.join();
  type = QZ_COMPRESSION_NONE;
  FlattenImageCompression(&type, nullptr, nullptr, 1);
}

}  // namespace
