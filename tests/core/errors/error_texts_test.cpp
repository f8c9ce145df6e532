#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors/library_errors.h"
#include "support/allocation.h"

namespace qz::test {
namespace {

constexpr auto kFirstCode = static_cast<uint32_t>(QZ_ERROR_SYSTEM);
constexpr auto kLastCode = static_cast<uint32_t>(QZ_ERROR_BLUE_GAIN_OUT_OF_RANGE);
// Between the library's first two ranges.
constexpr auto kGapCode = static_cast<uint32_t>(QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE) + 1;

class ErrorTexts : public testing::Test {
 protected:
  void SetUp() override { UseLibraryErrors(); }
};

TEST_F(ErrorTexts, EveryCodeOfTheLibraryHasItsText) {
  int valid = 0;
  int withText = 0;
  int longerThanAnErrorText = 0;
  for (uint32_t code = kFirstCode - 1; code <= kLastCode + 1; ++code) {
    if (!IsValid(code)) {
      EXPECT_EQ(Message(code), "Unknown Error.") << std::hex << code;
      continue;
    }
    ++valid;
    const std::string message = Message(code);
    withText += message != "Unknown Error.";
    longerThanAnErrorText += message.size() > 126;
    EXPECT_EQ(ErrorText(code), message.substr(0, 126)) << std::hex << code;
  }
  EXPECT_EQ(valid, 746);
  EXPECT_EQ(withText, 743);
  EXPECT_EQ(longerThanAnErrorText, 34);

  EXPECT_FALSE(IsValid(kFirstCode - 1));
  EXPECT_FALSE(IsValid(kLastCode + 1));
  // The string just below the first code's is the text of success.
  EXPECT_EQ(ErrorText(kFirstCode - 1), "No error.");
}

TEST_F(ErrorTexts, TextsStandByteForByte) {
  const struct {
    KPLIBError_enum code;
    const char* text;
  } cases[] = {
      {QZ_ERROR_SYSTEM, "System error."},
      {QZ_ERROR_NOT_AN_IMAGE, "Not an image."},
      {QZ_ERROR_QUARTZ_NOT_FOUND, "Quartz.dll not found.  Install DirectX 8.1 or later."},
      {QZ_ERROR_INVALID_CONTRAST_THRESHOLD,
       "Invalid contrast threshold. The threshold value must be greater than 0. "},
      {QZ_ERROR_MASK_OUTSIDE_IMAGE,
       "When the mask&apos;s offset was applied, the mask was entirely outside of the image."},
      {QZ_ERROR_K_PARAMETER_TOO_LARGE, "The k parameter must be &lt;= the number of samples in each class."},
      {QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC,
       "The image cannot be converted to a type compatible with the codec used.<LF/>You either provided a "
       "16-bit monochrome image or 64-bit color image and the bit depth is not set, or the codec only "
       "supports grayscale images and a color image was used."},
      {QZ_ERROR_COMPRESSION_FILTER_RESTRICTED_BY_SOFTWARE_KEY,
       "A software key is restricting the use of this compression filter."},
      {QZ_ERROR_BLUE_GAIN_OUT_OF_RANGE, "The blue channel gain value for the Bayer decode is out of range."},
      // Valid codes without a text.
      {QZ_ERROR_UNKNOWN_403, "Unknown Error."},
      {QZ_ERROR_UNKNOWN_404, "Unknown Error."},
      {QZ_ERROR_UNKNOWN_655, "Unknown Error."},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_TRUE(IsValid(code)) << text;
    EXPECT_EQ(Message(code), text);
    EXPECT_EQ(ErrorText(code), std::string(text).substr(0, 126));
  }
}

TEST_F(ErrorTexts, CodeZeroAndCodesOutsideTheRanges) {
  EXPECT_TRUE(IsValid(QZ_OK));
  EXPECT_EQ(ErrorText(QZ_OK), "Unknown Error.");
  EXPECT_FALSE(IsValid(kGapCode));
  EXPECT_EQ(ErrorText(kGapCode), "Unknown Error.");
  EXPECT_EQ(Message(kGapCode), "Unknown Error.");

  char caption[16] = "untouched";
  char message[16] = "";
  EXPECT_EQ(LookupStrings(QZ_OK, 2, caption, sizeof caption, message, sizeof message), QZ_OK);
  EXPECT_STREQ(message, "No error.");
  EXPECT_STREQ(caption, "untouched");
}

TEST_F(ErrorTexts, LookupFillsOnlyWhatItIsGiven) {
  char message[8];
  std::memset(message, '#', sizeof message);
  EXPECT_EQ(LookupStrings(QZ_ERROR_SYSTEM, 0, nullptr, 0, message, 5), QZ_OK);
  EXPECT_STREQ(message, "Syst");
  EXPECT_EQ(message[5], '#');

  std::memset(message, '#', sizeof message);
  EXPECT_EQ(LookupStrings(QZ_ERROR_SYSTEM, 0, nullptr, 0, message, 0), QZ_OK);
  EXPECT_EQ(message[0], '#');
  EXPECT_EQ(LookupStrings(QZ_ERROR_SYSTEM, 2, nullptr, 16, nullptr, 16), QZ_OK);

  // The library's own codes take their caption from the library's strings; a missing one reads empty.
  char caption[32] = "untouched";
  EXPECT_EQ(LookupStrings(QZ_ERROR_SYSTEM, 2, caption, sizeof caption, message, sizeof message), QZ_OK);
  EXPECT_STREQ(caption, "Unknown Error.");
  EXPECT_EQ(LookupStrings(QZ_ERROR_SYSTEM, 7, caption, sizeof caption, nullptr, 0), QZ_OK);
  EXPECT_STREQ(caption, "");
}

// The display modules take the palettes' names from the library's strings, as captions.
TEST_F(ErrorTexts, PaletteNamesAreCaptions) {
  const std::pair<uint32_t, const char*> kNames[] = {
      {553, "Palette"}, {554, "Grayscale"},   {555, "Binary"},      {556, "Gradient"},
      {557, "Rainbow"}, {558, "Temperature"}, {559, "User defined"}};
  for (const auto& [id, name] : kNames) {
    char caption[32] = "untouched";
    EXPECT_EQ(LookupStrings(QZ_ERROR_SYSTEM, id, caption, sizeof caption, nullptr, 0), QZ_OK);
    EXPECT_STREQ(caption, name) << id;
  }
}

TEST_F(ErrorTexts, OutputsAreRequired) {
  EXPECT_EQ(GetErrorText(QZ_ERROR_SYSTEM, nullptr), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(IsValidErrorCode(QZ_ERROR_SYSTEM, nullptr), QZ_ERROR_NULL_POINTER);
}

TEST_F(ErrorTexts, ErrorTextSurvivesLackOfMemory) {
  ExpectSurvivesLackOfMemory([] {
    char placeholder = 0;
    char* text = &placeholder;
    const int32_t status = GetErrorText(QZ_ERROR_NOT_AN_IMAGE, &text);
    if (status != QZ_OK) {
      EXPECT_EQ(text, nullptr);
      return status;
    }
    EXPECT_STREQ(text, "Not an image.");
    DisposeMemory(text);
    return status;
  });
}

TEST(FileErrnoToKPLIBError, NamesTheFileErrorsAndNeverSucceeds) {
  const struct {
    int errorNumber;
    KPLIBError_enum status;
  } cases[] = {
      {ENOENT, QZ_ERROR_FILE_NOT_FOUND},
      {ENOMEM, QZ_ERROR_OUT_OF_MEMORY},
      {EACCES, QZ_ERROR_FILE_ACCESS_DENIED},
      {EINVAL, QZ_ERROR_INVALID_PARAMETER},
      {EMFILE, QZ_ERROR_TOO_MANY_FILES_OPEN},
      {ENOSPC, QZ_ERROR_DISK_FULL},
      {0, QZ_ERROR_FILE_IO},
      {EPERM, QZ_ERROR_FILE_IO},
      {EIO, QZ_ERROR_FILE_IO},
  };
  for (const auto& [errorNumber, status] : cases) {
    errno = errorNumber;
    EXPECT_EQ(FileErrnoToKPLIBError(), status) << errorNumber;
  }
}

}  // namespace
}  // namespace qz::test
