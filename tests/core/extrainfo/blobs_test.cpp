#include <gtest/gtest.h>

#include "core/byte_writer.h"
#include "core/extrainfo/blobs.h"
#include "support/allocation.h"
#include "support/images.h"
#include "test_info.h"

namespace qz::test {
namespace {

constexpr uint32_t kEnd = 0xFFFFFFFF;

// A blob put together from the stated layout.
struct Blob {
  explicit Blob(uint32_t version = 0x61010) { bytes.Write<uint32_t>(version); }

  // A record of the current form, whose payload is a test object's text.
  Blob& Record(const GUID& classId, const std::string& text, uint32_t version = kTestInfoVersion) {
    return RecordWithSize(classId, text, static_cast<uint32_t>(4 + text.size()), version);
  }
  Blob& RecordWithSize(const GUID& classId, const std::string& text, uint32_t size,
                       uint32_t version = kTestInfoVersion) {
    bytes.Write<uint32_t>(version);
    bytes.Write<uint32_t>(4);
    bytes.Write<uint32_t>(size);
    bytes.Write<GUID>(classId);
    return Payload(text);
  }
  // A record of the old form, which names its class by kind.
  Blob& OldRecord(uint32_t kind, const std::string& text) {
    bytes.Write<uint32_t>(kTestInfoVersion);
    bytes.Write<uint32_t>(kind);
    bytes.Write<uint32_t>(static_cast<uint32_t>(4 + text.size()));
    return Payload(text);
  }
  Blob& Payload(const std::string& text) {
    bytes.Write<uint32_t>(static_cast<uint32_t>(text.size()));
    bytes.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return *this;
  }
  Blob& End() {
    bytes.Write<uint32_t>(kEnd);
    bytes.Write<uint32_t>(4);
    bytes.Write<uint32_t>(kEnd);
    if (old) return *this;
    bytes.Write<GUID>(GUID{});
    return *this;
  }
  Blob& Old() {
    old = true;
    return *this;
  }

  ByteWriter bytes;
  bool old = false;
};

int32_t Load(Image* image, ByteSpan blob) {
  return LoadExtraInfoBlobs(*image, blob.data(), static_cast<uint32_t>(blob.size()), nullptr, 0);
}

std::string TextOf(Image* image, const GUID& classId) {
  IImageExtraInfo* object = ObjectOf(image, classId);
  return object ? TestInfoOf(object).text : "(none)";
}

TEST(LoadExtraInfoBlob, ReadsBothFormsAndSkipsClassesThatNobodyRegistered) {
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  Blob current;
  current.Record(kUnregisteredClass, "skipped").Record(kTestInfoClass, "current").End();
  current.bytes.Write<uint32_t>(0xDEADBEEF);  // after the end record, and not looked at
  ASSERT_EQ(Load(image, current.bytes.bytes()), QZ_OK);
  EXPECT_EQ(TextOf(image, kTestInfoClass), "current");

  const SetAsideClass overlays(CLSID_ImOverlayExtraInfo);
  ASSERT_EQ(RegisterClassFactory(CLSID_ImOverlayExtraInfo, &CreateInstanceOf<SecondGroupInfo>), S_OK);
  Blob old(0x60000);
  old.Old().OldRecord(7, "unknown kind").OldRecord(3, "old overlays").End();
  EXPECT_EQ(Load(image, old.bytes.bytes()), QZ_OK);
  EXPECT_EQ(RevokeClassFactory(CLSID_ImOverlayExtraInfo), S_OK);
  EXPECT_EQ(TestInfoOf<SecondGroupInfo>(ObjectOf(image, CLSID_ImOverlayExtraInfo)).text, "old overlays");

  // Entries made by a load stand in the reverse order of their records.
  ImageExtraInfo* entry;
  ASSERT_EQ(FindExtraInfo(image, &CLSID_ImOverlayExtraInfo, &entry), QZ_OK);
  EXPECT_EQ(entry, image->extraInfo);

  const Blob empty = std::move(Blob().End());
  EXPECT_EQ(empty.bytes.size(), 32u);
  EXPECT_EQ(Load(image, empty.bytes.bytes()), QZ_OK);
}

// An object that reads less than its record holds does not decide where the next record starts.
TEST(LoadExtraInfoBlob, GoesOnAtTheEndOfEachRecord) {
  const SetAsideClass overlays(CLSID_ImOverlayExtraInfo);
  ASSERT_EQ(RegisterClassFactory(CLSID_ImOverlayExtraInfo, &CreateInstanceOf<SecondGroupInfo>), S_OK);
  Blob blob;
  blob.RecordWithSize(kTestInfoClass, "short", 4 + 5 + 7);
  blob.bytes.WriteBytes(ByteSpan(std::vector<uint8_t>(7, 0xEE)));
  blob.Record(CLSID_ImOverlayExtraInfo, "overlays after it").End();
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  EXPECT_EQ(Load(image, blob.bytes.bytes()), QZ_OK);
  EXPECT_EQ(RevokeClassFactory(CLSID_ImOverlayExtraInfo), S_OK);
  EXPECT_EQ(TextOf(image, kTestInfoClass), "short");
  EXPECT_EQ(TestInfoOf<SecondGroupInfo>(ObjectOf(image, CLSID_ImOverlayExtraInfo)).text, "overlays after it");
}

TEST(LoadExtraInfoBlob, RefusesDamageAndKeepsWhatWasRead) {
  Blob good;
  good.Record(kTestInfoClass, "kept").Record(CLSID_CustomDataExtraInfo, "").End();
  const ByteSpan bytes = good.bytes.bytes();
  // Every cut gives a status and leaves a usable image.
  for (size_t length = 1; length < bytes.size(); ++length) {
    const TestImage image(QZ_IMAGE_U8, 2, 2);
    EXPECT_EQ(Load(image, bytes.first(length)), QZ_ERROR_CANNOT_READ_OCULON_INFO) << length;
    if (length >= 4 + 28 + 8) {
      EXPECT_EQ(TextOf(image, kTestInfoClass), "kept") << length;
    }
    const uint8_t value = 7;
    EXPECT_EQ(FillImage(image, &value), QZ_OK);
  }

  struct Case {
    const char* what;
    Blob blob;
  };
  Case cases[] = {{"unknown version", Blob(0x61011)},
                  {"size beyond the blob", Blob()},
                  {"object reads beyond its record", Blob()}};
  cases[0].blob.End();
  cases[1].blob.RecordWithSize(kTestInfoClass, "forged", 0x7FFFFFF0).End();
  cases[2].blob.RecordWithSize(kTestInfoClass, "longer than said", 4).End();
  for (Case& c : cases) {
    const TestImage image(QZ_IMAGE_U8, 2, 2);
    const int loads = testInfoLoads;
    EXPECT_EQ(Load(image, c.blob.bytes.bytes()), QZ_ERROR_CANNOT_READ_OCULON_INFO) << c.what;
    if (c.what == cases[1].what) {
      EXPECT_EQ(testInfoLoads, loads) << "Load must not run";
    }
  }
}

TEST(LoadExtraInfoBlob, ObjectThatFailsToLoadGoesAtTheNextWrite) {
  Image* image = nullptr;
  ASSERT_EQ(NewPublicImage(&image, QZ_IMAGE_U8, 2, 2, 0), QZ_OK);
  Blob blob;
  blob.Record(kTestInfoClass, "refused", 0x999).End();
  EXPECT_EQ(Load(image, blob.bytes.bytes()), E_FAIL);
  const uint32_t exclusive = 1;
  ASSERT_EQ(UnlockImage(&image, &exclusive, 1), QZ_OK);
  EXPECT_EQ(image->extraInfo, nullptr);
  DisposeImage(image);
}

TEST(LoadExtraInfoBlob, SurvivesLackOfMemory) {
  Blob blob;
  blob.Record(kTestInfoClass, "text").End();
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  const int before = liveTestInfos;
  ExpectSurvivesLackOfMemory([&] { return Load(image, blob.bytes.bytes()); },
                             [&] { EXPECT_EQ(liveTestInfos, before); });
  EXPECT_EQ(TextOf(image, kTestInfoClass), "text");
}

TEST(SaveExtraInfoBlobs, WritesEachGroupInTheStatedLayout) {
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  uint8_t sentinel = 0;
  uint8_t* first = &sentinel;
  uint8_t* second = &sentinel;
  uint32_t firstSize = 1, secondSize = 1;
  ASSERT_EQ(WriteCustomData(image, "key", "v", 1), QZ_OK);
  SaveExtraInfoBlobs(*image, &first, &firstSize, &second, &secondSize);
  EXPECT_TRUE(first == nullptr && second == nullptr && firstSize == 0 && secondSize == 0)
      << "custom data never goes into the blobs";

  AttachTestInfo(image, kTestInfoClass, "older");
  AttachTestInfo(image, CLSID_CalibrationExtraInfo, "newer");
  AttachTestInfo<SecondGroupInfo>(image, CLSID_ImOverlayExtraInfo, "overlays");
  AttachTestInfo(image, CLSID_BrowserExtraInfo, "");  // says it has nothing to save
  SaveExtraInfoBlobs(*image, &first, &firstSize, &second, &secondSize);
  const Block<uint8_t> firstBlock(first), secondBlock(second);

  Blob expectedFirst, expectedSecond;
  expectedFirst.Record(CLSID_CalibrationExtraInfo, "newer").Record(kTestInfoClass, "older").End();
  expectedSecond.Record(CLSID_ImOverlayExtraInfo, "overlays").End();
  EXPECT_TRUE(std::ranges::equal(ByteSpan(first, firstSize), expectedFirst.bytes.bytes()));
  EXPECT_TRUE(std::ranges::equal(ByteSpan(second, secondSize), expectedSecond.bytes.bytes()));
  EXPECT_EQ(secondSize, 4u + 28 + 12 + 28);
}

TEST(SaveExtraInfoBlob, RefusesAnObjectThatWritesOtherThanItAnnounced) {
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  AttachTestInfo(image, kTestInfoClass, "text").extraBytes = 1;
  uint32_t size = 1;
  EXPECT_THROW(SaveExtraInfoBlob(*image, PersistGroup::kFirst, &size), KPLIBError_enum);
}

TEST(SaveImageOverlay, GivesTheOverlaysWithTheirVersion) {
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  uint8_t sentinel = 0;
  uint8_t* data = &sentinel;
  uint32_t size = 1;
  SetSeparateWindowThread(0);
  ASSERT_EQ(SaveImageOverlay(image, &data, &size), QZ_OK);
  EXPECT_TRUE(data == nullptr && size == 0);
  EXPECT_EQ(UseSeparateWindowThread(), 1) << "even without overlays";

  SecondGroupInfo& overlays = AttachTestInfo<SecondGroupInfo>(image, CLSID_ImOverlayExtraInfo, "ab");
  ASSERT_EQ(SaveImageOverlay(image, &data, &size), QZ_OK);
  ASSERT_EQ(size, 4u + 4 + 2);
  EXPECT_EQ(std::vector(data, data + size), (std::vector<uint8_t>{0x34, 0x12, 0, 0, 2, 0, 0, 0, 'a', 'b'}));
  FreeRPCBuffer(data);

  overlays.extraBytes = 1;
  EXPECT_EQ(SaveImageOverlay(image, &data, &size), QZ_ERROR_SYSTEM);
  EXPECT_TRUE(data == nullptr && size == 0);
  SetSeparateWindowThread(0);
}

}  // namespace
}  // namespace qz::test
