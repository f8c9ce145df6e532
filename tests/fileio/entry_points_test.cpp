// Choosing a format by content, by name and by index, and what each entry point says when it cannot.
#include <gtest/gtest.h>

#include "core/array.h"
#include "fileio/file_types.h"
#include "fileio/png_fixtures.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// The count sets the length, so the array needs no terminating zero.
std::string Text(const OwnedArray1D& array) {
  return std::string(static_cast<const char*>(array.get()->data), array.get()->count);
}

TEST(ReadImage, DataOfNoFormatIsNamedXxx) {
  const TempFile file("this is not an image file of any kind");
  OwnedArray1D name;
  EXPECT_EQ(ReadImage(TestImage(), file.path(), nullptr, 0, name.get(), nullptr, nullptr),
            QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  EXPECT_EQ(Text(name), "xxx");
  // Only JPEG data is read from memory.
  const std::string png = GreyPng(2, 2);
  EXPECT_EQ(ReadImageString(TestImage(), png.data(), static_cast<uint32_t>(png.size()), nullptr),
            QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  const uint32_t raw[8] = {1};
  EXPECT_EQ(ReadImageStringEx(TestImage(), png.data(), 4, raw, 0, nullptr, nullptr, nullptr),
            QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  // An empty path and a missing file give different statuses here, while qzocore_GetFileInfo below
  // answers QZ_ERROR_FILE_NOT_FOUND for an empty path.
  EXPECT_EQ(ReadImage(TestImage(), "", nullptr, 0, nullptr, nullptr, nullptr), QZ_ERROR_UNABLE_TO_READ_DATA);
  EXPECT_EQ(ReadImage(TestImage(), "/no/such/file", nullptr, 0, nullptr, nullptr, nullptr),
            QZ_ERROR_FILE_NOT_FOUND);
}

TEST(GetFileInfo, HeaderAloneTellsTypeSizeAndCalibration) {
  // 500 pixels per metre down the image are 0.002 m a step, which comes back as 0.2 in unit 4.
  const TempFile file(GreyPng(5, 3, Chunk("pHYs", BigEndian32(1000) + BigEndian32(500) + '\1')));
  OwnedArray1D name;
  // The type starts at 9 because the expected answer is 0, which a zero start could not tell from
  // an output left unset.
  uint32_t format = 0, type = 9, width = 0, height = 0;
  QzFileCalibration calibration{};
  ASSERT_EQ(qzocore_GetFileInfo(file.path(), name.get(), &format, &type, &width, &height, &calibration),
            QZ_OK);
  EXPECT_EQ(Text(name), "PNG");
  // PNG is 3 in this numbering, but index 4 in WriteImageEx and WriteImageStringEx; the two must
  // not be mixed.
  EXPECT_EQ(format, 3u);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(width, 5u);
  EXPECT_EQ(height, 3u);
  EXPECT_EQ(calibration.unit, 4u);
  EXPECT_FLOAT_EQ(calibration.stepY, 0.2f);
  EXPECT_EQ(qzocore_GetFileInfo("", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QZ_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(qzocore_GetFileInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QZ_ERROR_CANNOT_READ_OCULON_INFO);
  EXPECT_EQ(GetFileStringInfo("abc", 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QZ_ERROR_UNSUPPORTED_FILE_TYPE);
}

TEST(WriteImage, TypeNamesIndexesAndPaths) {
  const TempDir folder;
  const std::string path = folder / "named";
  const TestImage image(QZ_IMAGE_U8, 3, 2);
  // Leading white space and case do not count; the name is padded with blanks to 8 characters, and only
  // those are compared.
  const struct {
    const char* name;
    std::string_view start;  // of the file written; empty when the name is refused
  } names[] = {
      {"  zide", "ZIDE"},
      {"\tPnG", "\x89PNG"},
      {"PNG ", "\x89PNG"},
      {"PNG     x", "\x89PNG"},
      {"  jpeg", "\xFF\xD8\xFF"},
      {"JPEG2000 and more", std::string_view("\0\0\0\x0CjP", 6)},
      {"PNG    x", ""},
      {"RAW", ""},
      {"GIF", ""},
      {"", ""},
  };
  // With PNG and five blanks the x is the ninth character and is ignored; with four blanks it is
  // the eighth and the name matches no format.
  for (const auto& [name, start] : names) {
    // A refused name must leave this old content in place, so the name has to be checked before
    // the file is opened for writing.
    WriteFile(path, "old");
    if (start.empty()) {
      EXPECT_EQ(WriteImage(image, path.c_str(), nullptr, name, nullptr), QZ_ERROR_UNSUPPORTED_FILE_TYPE)
          << name;
      EXPECT_EQ(ReadFile(path), "old");
    } else {
      EXPECT_EQ(WriteImage(image, path.c_str(), nullptr, name, nullptr), QZ_OK) << name;
      EXPECT_TRUE(ReadFile(path).starts_with(start)) << name;
    }
  }
  // The last names were refused and left "old" in the file; it has to be a PNG again for the byte
  // comparison further down.
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "PNG", nullptr), QZ_OK);
  // The same empty path gives one status when the format is named and another when it is an index.
  EXPECT_EQ(WriteImage(image, "", nullptr, "PNG", nullptr), QZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WriteImageEx(image, "", nullptr, 4, nullptr), QZ_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(WriteImageEx(image, path.c_str(), nullptr, 5, nullptr), QZ_ERROR_UNSUPPORTED_FILE_TYPE);

  OwnedArray1D bytes;
  // Index 4 must give the same bytes that the name PNG wrote to the file.
  ASSERT_EQ(WriteImageStringEx(image, bytes.get(), nullptr, 4, nullptr), QZ_OK);
  EXPECT_EQ(Text(bytes), ReadFile(path));
  // A format that writes as it goes has no bytes to hand over.
  EXPECT_EQ(WriteImageStringEx(image, bytes.get(), nullptr, 1, nullptr), QZ_ERROR_FILE_IO);
  EXPECT_EQ(WriteImageEx(TestImage(QZ_IMAGE_U8, 0, 0), path.c_str(), nullptr, 4, nullptr),
            QZ_ERROR_IMAGE_TOO_SMALL);
}

// A path is only ever a path: no name stands for a command or a standard stream.
TEST(ReadImage, PathsAreOpenedAsTheyStand) {
  const TempDir folder;
  const TestImage image(QZ_IMAGE_U8, 3, 2, 0, 4);
  // These names look like compressed or encrypted files, standard input and a pipe. Each is
  // written and read back as a plain PNG, which would fail if a suffix or sign started a helper
  // program.
  for (const char* name : {"a.gz", "b.Z", "c.bz2", "d.pgp", "-", "|cat"}) {
    const std::string path = folder / name;
    ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "PNG", nullptr), QZ_OK) << name;
    const TestImage read(QZ_IMAGE_U8);
    ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK) << name;
    EXPECT_TRUE(SamePixels(read, image)) << name;
  }
  // A bare name is looked up in the working directory; taken as standard input, it would not give
  // this status.
  EXPECT_EQ(ReadImage(image, "-", nullptr, 0, nullptr, nullptr, nullptr), QZ_ERROR_FILE_NOT_FOUND);
}

TEST(ReadFileString, WrapsTheCallersBufferAndReleasesIt) {
  alignas(64) static uint8_t buffer[64 * 8];
  const std::string png = GreyPng(2, 2);
  EXPECT_EQ(Priv_C_ReadFileString(buffer, buffer, 64, QZ_IMAGE_U8, 2, 2, 0, png.data(),
                                  static_cast<uint32_t>(png.size())),
            QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  // With 6 in place of 64 and 16-bit pixels the buffer itself is refused. That check comes before
  // the format of the data, since the same PNG would otherwise give the status above.
  EXPECT_EQ(Priv_C_ReadFileString(buffer, buffer, 6, QZ_IMAGE_I16, 2, 2, 0, png.data(),
                                  static_cast<uint32_t>(png.size())),
            QZ_ERROR_EXTERNAL_BUFFER_ALIGNMENT);
  uint32_t width = 0;
  EXPECT_EQ(Priv_C_ReadFileStringInfo(png.data(), static_cast<uint32_t>(png.size()), nullptr, nullptr, &width,
                                      nullptr, nullptr),
            QZ_ERROR_UNSUPPORTED_FILE_TYPE);
}

TEST(FileTypes, NamesArePaddedAndTrimmed) {
  // Eight characters and the terminating zero.
  char buffer[9];
  // Leading blanks are dropped first, then the name is padded or cut to 8 characters.
  TrimFileTypeName("  abc", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abc     ");
  TrimFileTypeName("JPEG2000ab", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "JPEG2000");
  // The return value is the length without the blanks, 3, though the buffer holds the padded name.
  EXPECT_EQ(FileTypeCodeToName(kFileTypePng, buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "PNG     ");
  OwnedArray1D name;
  FileTypeNameToArray(kFileTypeJpeg2000, *name);
  EXPECT_EQ(Text(name), "JPEG2000");
}

}  // namespace
}  // namespace qz::test
