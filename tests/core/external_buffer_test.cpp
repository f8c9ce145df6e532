#include <gtest/gtest.h>

#include <cstring>

#include "core/image/external_buffer.h"
#include "core/text_entry.h"
#include "qzocore/qzocore.h"
#include "support/allocation.h"

namespace {

TEST(ExternalBufferMarks, KeepAMarkedBufferUntilTheLastMarkGoes) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_U8, 100, 10, 0), QZ_OK);
  qz::IncrementExternalCount(*image);
  qz::IncrementExternalCount(*image);
  EXPECT_EQ(qz::GetExternalCount(*image), 2);
  EXPECT_EQ(ResizeImage(image, 5, 5), QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER);
  auto* const pixels = static_cast<uint8_t*>(image->pixels);
  void* const buffer = image->buffer;
  ASSERT_EQ(DisposeImage(image), QZ_OK);

  pixels[0] = 1;                      // still there: AddressSanitizer would report a freed buffer
  qz::DeferBufferRelease(buffer, 5);  // known already: the old count stays
  qz::ReleaseExternalBufferReference(buffer);
  pixels[0] = 2;
  qz::ReleaseExternalBufferReference(buffer);  // the last mark frees it
  qz::ReleaseExternalBufferReference(buffer);  // and then it is unknown
}

TEST(ExternalBufferMarks, ACallersBufferIsNeverTheLibrarys) {
  alignas(64) static uint8_t buffer[64 * 4];
  Image* image = nullptr;
  ASSERT_EQ(NewExternalImage(&image, QZ_IMAGE_U8, 64, 4, 0, buffer, 0), QZ_OK);
  EXPECT_EQ(qz::GetExternalCount(*image), 1);
  qz::DecrementExternalCount(*image);
  EXPECT_EQ(qz::GetExternalCount(*image), 1) << "its own count cannot be unmarked";
  EXPECT_EQ(ResizeImage(image, 3, 3), QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER);
  qz::IncrementExternalCount(*image);
  ASSERT_EQ(DisposeImage(image), QZ_OK);
  // Freeing a static buffer, now or at an unmark, is what AddressSanitizer would report.
  qz::ReleaseExternalBufferReference(buffer);
  qz::ReleaseExternalBufferReference(buffer);
}

TEST(ExternalBufferMarks, AMarkedImageUnmarkedAgainIsAnOrdinaryImage) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_U16, 8, 8, 1), QZ_OK);
  qz::IncrementExternalCount(*image);
  qz::DecrementExternalCount(*image);
  qz::DecrementExternalCount(*image);
  EXPECT_EQ(qz::GetExternalCount(*image), 0);
  EXPECT_EQ(ResizeImage(image, 3, 3), QZ_OK);
  EXPECT_EQ(DisposeImage(image), QZ_OK);  // frees the buffer at once: no leak is reported
}

TEST(TextEntry, HoldsCopiesOfItsNameAndData) {
  qz::TextEntry entry;
  EXPECT_EQ(entry.name(), nullptr);
  EXPECT_TRUE(entry.data().empty());
  char name[] = "Key";
  const uint8_t data[] = {1, 2, 3};
  entry.Set(name, data, 3);
  name[0] = 'k';
  EXPECT_STREQ(entry.name(), "Key");
  ASSERT_EQ(entry.data().size(), 3u);
  EXPECT_EQ(entry.data()[2], 3);

  qz::TextEntry empty;
  empty.Set("", nullptr, 0);
  EXPECT_STREQ(empty.name(), "");
  EXPECT_TRUE(empty.data().empty());

  for (const int failing : {0, 1}) {
    qz::TextEntry refused;
    {
      const qz::test::FailingAllocation failure(failing);
      EXPECT_THROW(refused.Set("name", data, 3), KPLIBError_enum);
    }
    EXPECT_EQ(refused.name(), nullptr);
    EXPECT_TRUE(refused.data().empty());
  }
}

}  // namespace
