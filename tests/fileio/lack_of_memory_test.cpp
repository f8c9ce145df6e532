// Lack of memory at any allocation of a read or a write: the status says so, and nothing leaks.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/extrainfo/test_info.h"
#include "support/allocation.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

TEST(LackOfMemory, PngWithExtraInformation) {
  ASSERT_EQ(RegisterClassFactory(kTestInfoClass, &CreateInstanceOf<FirstGroupInfo>), S_OK);
  const TempDir folder;
  const std::string path = folder / "info.png";
  const TestImage image(QZ_IMAGE_I16, 6, 4, 1, 3);
  ASSERT_EQ(WriteCustomData(image, "key", "value", 5), QZ_OK);
  AttachTestInfo<FirstGroupInfo>(image, kTestInfoClass, "first");
  ASSERT_EQ(SetBitDepth(image, 12), QZ_OK);
  ExpectSurvivesLackOfMemory([&] { return WriteImageAndOculonInfo(image, path.c_str(), nullptr); });
  const TestImage read(QZ_IMAGE_I16);
  ExpectSurvivesLackOfMemory([&] { return ReadImageAndOculonInfo(read, path.c_str(), 0, nullptr); });
  EXPECT_TRUE(SamePixels(read, image));
  RevokeClassFactory(kTestInfoClass);
}

TEST(LackOfMemory, PlainFilesOfBothKinds) {
  const TempDir folder;
  for (const char* type : {"PNG", "ZIDE"}) {
    const std::string path = folder / type;
    const TestImage image(QZ_IMAGE_RGB32, 5, 3, 0, 4);
    ExpectSurvivesLackOfMemory([&] { return WriteImage(image, path.c_str(), nullptr, type, nullptr); });
    const TestImage read(QZ_IMAGE_U8);
    ExpectSurvivesLackOfMemory([&] {
      OwnedArray1D name;
      return ReadImage(read, path.c_str(), nullptr, 1, name.get(), nullptr, nullptr);
    });
  }
}

}  // namespace
}  // namespace qz::test
