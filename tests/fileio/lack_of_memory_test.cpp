// Lack of memory at any allocation of a read or a write: the status says so, and nothing leaks.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/extrainfo/test_info.h"
#include "fileio/png_fixtures.h"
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

// A plain read returns none of the information chunks, so it does not fail for the lack of memory to
// inflate them: it fails only where its own work lacks memory.
TEST(LackOfMemory, InformationChunksNeverFailAPlainRead) {
  std::string blobs;
  for (const char* type : {"pmTI", "qzEI", "qzEi"}) {
    const std::string payload(100000, type[3]);
    blobs += Chunk(type, BigEndian32(static_cast<uint32_t>(payload.size())) + "QZQUOR" + Deflate(payload));
  }
  const TempFile file(GreyPng(3, 2, blobs));
  const std::vector<uint8_t> pixels{0, 1, 2, 10, 11, 12};
  int succeededDespiteFailure = 0;
  for (int64_t n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "with allocation " << n << " failing");
    const TestImage read(QZ_IMAGE_U8);
    const FailingAllocation failure(n);
    const int32_t status = ReadImage(read, file.path(), nullptr, 0, nullptr, nullptr, nullptr);
    if (status == QZ_OK) {
      EXPECT_EQ(PixelValues<PixelU8>(read), pixels);
    }
    if (!failure.happened()) {
      EXPECT_EQ(status, QZ_OK);
      break;
    }
    if (status == QZ_OK) {
      ++succeededDespiteFailure;
    } else {
      EXPECT_EQ(status, QZ_ERROR_OUT_OF_MEMORY);
    }
  }
  // The allocations of the checks of the three blobs.
  EXPECT_GE(succeededDespiteFailure, 3);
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
