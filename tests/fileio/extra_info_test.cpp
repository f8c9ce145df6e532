// Files that carry an image's extra information, custom data and descriptor block.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/extrainfo/test_info.h"
#include "fileio/png_fixtures.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Returns a copy of the value, or a marker text when the read fails. The size is used because
// values may hold zero bytes, and the memory that ReadCustomData hands out has to be given back
// with DisposeMemory.
std::string CustomValue(Image* image, const char* key) {
  void* data = nullptr;
  uint32_t size = 0;
  if (ReadCustomData(image, key, &data, &size) != QZ_OK) return "<none>";
  std::string value(static_cast<char*>(data), size);
  DisposeMemory(data);
  return value;
}

constexpr GUID kSecondGroupClass = {
    0x5D1E0A78, 0x2B4C, 0x4F10, {0x9A, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x67}};

// The classes of both groups, which a read makes again from the file.
struct TestClasses {
  TestClasses() {
    EXPECT_EQ(RegisterClassFactory(kTestInfoClass, &CreateInstanceOf<FirstGroupInfo>), S_OK);
    EXPECT_EQ(RegisterClassFactory(kSecondGroupClass, &CreateInstanceOf<SecondGroupInfo>), S_OK);
  }
  // Revoking in the destructor also covers a test left early by an ASSERT, so no later test finds
  // the classes registered.
  ~TestClasses() {
    RevokeClassFactory(kTestInfoClass);
    RevokeClassFactory(kSecondGroupClass);
  }
};

TEST(ExtraInfoFiles, EverythingThatTravelsWithTheImageComesBack) {
  // Declared first, so it is destroyed after the images and the objects attached to them.
  const TestClasses classes;
  const TempDir folder;
  const std::string path = folder / "info.png";
  const TestImage image(QZ_IMAGE_U16, 9, 4, 1, 4);
  image->infoWord = 5;
  // Powers of two are exact in a float and make whole pixels per metre, 4 and 8, so the steps can
  // be compared with EXPECT_EQ after the round trip.
  image->infoFactorX = 0.25f;
  image->infoFactorY = 0.125f;
  // Zero bytes inside and at the end would be lost if the value were handled as a C string.
  const std::string zeros("a\0b\0", 4);
  const std::string large(9'000'000, 'x');
  ASSERT_EQ(WriteCustomData(image, "zeros", zeros.data(), 4), QZ_OK);
  ASSERT_EQ(WriteCustomData(image, "large", large.data(), static_cast<uint32_t>(large.size())), QZ_OK);
  // A key of the writer's own does not change how the pixels are read.
  ASSERT_EQ(WriteCustomData(image, "Version", "mine", 4), QZ_OK);
  AttachTestInfo<FirstGroupInfo>(image, kTestInfoClass, "first");
  AttachTestInfo<SecondGroupInfo>(image, kSecondGroupClass, "second");
  ASSERT_EQ(WriteImageAndOculonInfo(image, path.c_str(), nullptr), QZ_OK);

  const std::string file = ReadFile(path);
  // 49 characters are ten chunk names of 4 and nine blanks. Only this opening order is fixed here;
  // what follows is left open.
  EXPECT_EQ(ChunkTypes(file).substr(0, 49), "IHDR sBIT bKGD pHYs unIt qzEI qzEi zTXt tEXt tEXt");
  for (const auto& [type, data] : ChunksOf(file)) {
    // Metres: 1 / 0.25 and 1 / 0.125 pixels in one.
    if (type == "pHYs") {
      EXPECT_EQ(data, BigEndian32(4) + BigEndian32(8) + '\1');
    }
  }

  const TestImage read(QZ_IMAGE_U16, 2, 2);
  ASSERT_EQ(ReadImageAndOculonInfo(read, path.c_str(), 0, nullptr), QZ_OK);
  EXPECT_TRUE(SamePixels(read, image));
  EXPECT_EQ(read->infoWord, 5u);
  EXPECT_EQ(read->infoFactorX, 0.25f);
  EXPECT_EQ(read->infoFactorY, 0.125f);
  EXPECT_EQ(CustomValue(read, "zeros"), zeros);
  EXPECT_EQ(CustomValue(read, "large"), large);
  EXPECT_EQ(CustomValue(read, "Version"), "mine");
  // This test never set the key: the writer adds the image type as text, and the reader returns it
  // along with the caller's own data.
  EXPECT_EQ(CustomValue(read, "QZ Image Type"), "7");
  // The objects are made by the registered factories and looked up by class, so the two groups
  // must not get mixed up.
  EXPECT_EQ(TestInfoOf<FirstGroupInfo>(ObjectOf(read, kTestInfoClass)).text, "first");
  EXPECT_EQ(TestInfoOf<SecondGroupInfo>(ObjectOf(read, kSecondGroupClass)).text, "second");

  // The same bytes go into memory.
  OwnedArray1D bytes;
  ASSERT_EQ(WriteImageAndOculonInfoString(image, bytes.get(), nullptr), QZ_OK);
  EXPECT_EQ(std::string(static_cast<char*>(bytes.get()->data), bytes.get()->count), file);
}

TEST(ExtraInfoFiles, PlainImagesAddOnlyTheTwoTexts) {
  const TempDir folder;
  const std::string path = folder / "plain.png";
  ASSERT_EQ(WriteImageAndOculonInfo(TestImage(QZ_IMAGE_RGB32, 3, 3), path.c_str(), nullptr), QZ_OK);
  // No steps are set, so pHYs and unIt are missing; sBIT too shows up only for the 16-bit images
  // in these tests.
  EXPECT_EQ(ChunkTypes(ReadFile(path)), "IHDR bKGD zTXt tEXt IDAT IEND");
  // The private chunks are valid PNG.
  const TestImage calibrated(QZ_IMAGE_I16, 3, 3, 0, 2);
  calibrated->infoWord = 3;
  calibrated->infoFactorX = calibrated->infoFactorY = 0.01f;
  ASSERT_EQ(WriteImageAndOculonInfo(calibrated, path.c_str(), nullptr), QZ_OK);
  // Unit 3 adds a scAl chunk, which the file in metres above does without.
  EXPECT_EQ(ChunkTypes(ReadFile(path)), "IHDR sBIT bKGD pHYs unIt scAl zTXt tEXt IDAT IEND");
  EXPECT_EQ(RunCommand("pngcheck -q " + path + " >/dev/null 2>&1").exitCode, 0);
}

TEST(ExtraInfoFiles, HslImagesAreRefusedUnlessConverted) {
  const TempDir folder;
  const std::string path = folder / "hsl.png";
  const TestImage hsl(QZ_IMAGE_HSL32, 4, 3, 0, 8);
  EXPECT_EQ(WriteImageAndOculonInfo(hsl, path.c_str(), nullptr), QZ_ERROR_INVALID_IMAGE_TYPE);
  // The refusal has to come before the file is created.
  EXPECT_TRUE(folder.names().empty());
  ASSERT_EQ(Common_WriteImageAndOculonInfo(hsl, path.c_str(), nullptr), QZ_OK);
  const TestImage read(QZ_IMAGE_RGB32);
  ASSERT_EQ(ReadImageAndOculonInfo(read, path.c_str(), 0, nullptr), QZ_OK);
  const TestImage expected(QZ_IMAGE_RGB32, 4, 3);
  ASSERT_EQ(Convert(hsl, expected), QZ_OK);
  // The file has no alpha, so it reads back as 0, whatever Convert put there.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) expected.at<PixelRGB32>(x, y).alpha = 0;
  EXPECT_TRUE(SamePixels(read, expected));
  OwnedArray1D bytes;
  ASSERT_EQ(Common_WriteImageAndOculonInfoString(hsl, bytes.get(), nullptr), QZ_OK);
  EXPECT_EQ(std::string(static_cast<char*>(bytes.get()->data), bytes.get()->count), ReadFile(path));
}

TEST(ExtraInfoFiles, FailedReadsLeaveAnEmptyImage) {
  const TempFile notPng("plain text, long enough for every probe");
  const TestImage image(QZ_IMAGE_U8, 5, 5);
  // A file that is not PNG counts as unreadable here, while ReadImage reports an unsupported type
  // for such text. The width goes to 0 but the pixel type stays.
  EXPECT_EQ(ReadImageAndOculonInfo(image, notPng.path(), 0, nullptr), QZ_ERROR_UNABLE_TO_READ_DATA);
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->pixelType, QZ_IMAGE_U8);
  EXPECT_EQ(ReadImageAndOculonInfo(image, "", 0, nullptr), QZ_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadImageAndOculonInfo(image, (notPng.folder() / "missing").c_str(), 0, nullptr),
            QZ_ERROR_FILE_NOT_FOUND);
}

TEST(DescriptorFiles, OnlyGreyImagesTakeTheBlock) {
  const TempDir folder;
  const std::string path = folder / "template.png";
  // The zero byte and the low values after it check that the block is treated as binary; it has
  // 5003 bytes in all.
  const std::string block = std::string(5000, 'q') + std::string("\0\1\2", 3);
  ASSERT_EQ(WriteImageAndDescriptorInfo(path.c_str(), TestImage(QZ_IMAGE_U8, 6, 2),
                                        reinterpret_cast<const uint8_t*>(block.data()),
                                        static_cast<uint32_t>(block.size())),
            QZ_OK);
  uint8_t* descriptor = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ReadImageAndDescriptorInfo(path.c_str(), TestImage(QZ_IMAGE_U8), &descriptor, &size), QZ_OK);
  ASSERT_EQ(size, block.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(descriptor), size), block);
  DisposeMemory(descriptor);
  // `descriptor` still holds the released address, so the null below proves that the read wrote
  // it. An I16 image gets no block, yet the read succeeds.
  ASSERT_EQ(ReadImageAndDescriptorInfo(path.c_str(), TestImage(QZ_IMAGE_I16), &descriptor, &size), QZ_OK);
  EXPECT_EQ(descriptor, nullptr);
  EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace qz::test
