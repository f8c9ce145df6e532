// Bitmap files and bitmaps in memory: other writers' files, our files against independent readers, and
// the headers and data that must fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "core/array.h"
#include "fileio/bmp/rle8_encoder.h"
#include "fileio/bmp_fixtures.h"
#include "pixel/every_target.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// The reader takes a path, so the bytes go through a temporary file that must outlive the call.
// The cast lets tests keep the target in a const TestImage although the read replaces its
// contents.
int32_t ReadInto(const Image* image, const std::string& file) {
  const TempFile temp(file);
  return ReadImage(const_cast<Image*>(image), temp.path(), nullptr, 0, nullptr, nullptr, nullptr);
}

std::vector<uint8_t> GreyOf(const std::string& file, int* status = nullptr) {
  const TestImage image(QZ_IMAGE_U8);
  const int32_t result = ReadInto(image, file);
  if (status) *status = result;
  // A failed read is recorded but does not stop the test, so the caller still compares whatever
  // pixels the image holds.
  EXPECT_EQ(result, QZ_OK);
  return PixelValues<PixelU8>(image);
}

// Red, green and blue of each pixel of an RGB32 read.
std::vector<std::vector<int>> ColoursOf(const std::string& file) {
  // Reading into RGB32 makes indexed files go through their colour table, where a U8 image would
  // take the bare indexes. The fourth byte of the pixels is left out of the result.
  const TestImage image(QZ_IMAGE_RGB32);
  EXPECT_EQ(ReadInto(image, file), QZ_OK);
  std::vector<std::vector<int>> colours;
  for (PixelRGB32 p : PixelValues<PixelRGB32>(image)) colours.push_back({p.red, p.green, p.blue});
  return colours;
}

TEST(BmpFiles, OtherWritersFilesReadAsStored) {
  struct Case {
    const char* name;
    BmpSpec spec;
    std::vector<uint8_t> grey;  // the top row first; a U8 image takes the indexes
  };
  // Pixels are packed from the highest bit down: 0xA0 = 1010 0000 gives 1, 0, 1 for the bottom row
  // and 0x40 gives 0, 1, 0 for the top row. Strings holding zero bytes carry an explicit length,
  // since a plain literal would be cut at the first zero. In the RLE8 case the bottom row ends
  // after four of six pixels, and the other two read as 0.
  const Case cases[] = {
      // Rows bottom-up, each padded to 4 bytes.
      {"1 bit", {40, 3, 2, 1, 0, GreyTable(2), std::string("\xA0\0\0\0\x40\0\0\0", 8)}, {0, 1, 0, 1, 0, 1}},
      {"4 bits", {40, 3, 1, 4, 0, GreyTable(16), std::string("\x0F\x30\0\0", 4)}, {0, 15, 3}},
      {"8 bits, core header",
       {12, 2, 2, 8, 0, GreyTable(256, 3), std::string("\x01\x02\0\0\x03\x04\0\0", 8)},
       {3, 4, 1, 2}},
      {"8 bits, V4 header", {108, 2, 1, 8, 0, GreyTable(256), std::string("\x07\x09\0\0", 4)}, {7, 9}},
      {"top-down",
       {40, 2, -2, 8, 0, GreyTable(256), std::string("\x01\x02\0\0\x03\x04\0\0", 8)},
       {1, 2, 3, 4}},
      // Bottom row: a run of 4 x 7, end of line; top row: a run of 3 x 5 and an absolute group of 3, then end
      // of bitmap.
      {"RLE8",
       {40, 6, 2, 8, 1, GreyTable(256),
        std::string("\x04\x07\x00\x00\x03\x05\x00\x03\x01\x02\x03\x00\x00\x01", 14)},
       {5, 5, 5, 1, 2, 3, 7, 7, 7, 7, 0, 0}},
      // A run of 5 of 0x12, and absolute 3, 4, 5 (2 bytes and a pad), end of bitmap.
      {"RLE4",
       {40, 8, 1, 4, 2, GreyTable(16), std::string("\x05\x12\x00\x03\x34\x50\x00\x00\x01", 9)},
       {1, 2, 1, 2, 1, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GreyOf(BmpFile(c.spec)), c.grey);
  }
}

// Three-byte pixels are spread into four a vector at a time, and the pixels after the last vector one by one.
TEST(BmpFiles, ColourRowsOfEveryWidthReadOnEveryInstructionSet) {
  ForEveryTarget([] {
    // Widths 16 to 19 need 0, 1, 2 and 3 bytes of row padding: 17 pixels take 51 bytes and are
    // stored as 52. Widths 1 and 5 are short rows, and 300 is long.
    for (const int width : {1, 5, 16, 17, 18, 19, 67, 300}) {
      cv::Mat colours(3, width, CV_8UC3);
      cv::randu(colours, 0, 256);
      std::vector<uint8_t> file;
      ASSERT_TRUE(cv::imencode(".bmp", colours, file));
      const TestImage image(QZ_IMAGE_RGB32);
      ASSERT_EQ(ReadInto(image, std::string(file.begin(), file.end())), QZ_OK);
      cv::Mat expected;
      cv::cvtColor(colours, expected, cv::COLOR_BGR2BGRA);
      // OpenCV fills the added fourth channel with 255, while the reader leaves it 0, and
      // SamePixels compares this byte too.
      expected.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 0; });
      EXPECT_TRUE(SamePixels(AsMat(image), expected)) << width;
    }
  });
}

TEST(BmpFiles, ColourLayoutsGiveTheirTopBits) {
  struct Case {
    const char* name;
    BmpSpec spec;
    // Expected red, green and blue of the single pixel, which is not white in every case.
    std::vector<int> white;
  };
  // With a 40-byte header the masks follow the header, where a colour table would be, so they go
  // into BmpSpec::table. The 108-byte header holds them inside itself, through v4Masks.
  const auto bitFields = [](uint32_t r, uint32_t g, uint32_t b) { return Le32(r) + Le32(g) + Le32(b); };
  // Samples of 16-bit pixels end up as 5 bits times 8. A 5-bit 31 gives 248, the 6-bit green 63
  // loses its lowest bit and also gives 248, and a 4-bit 15 gives 15 * 8 = 120. The 10-bit 1023
  // keeps its top eight bits, 255. File bytes are in the order blue, green, red, so 30 20 10 reads
  // as 0x10, 0x20, 0x30.
  const Case cases[] = {
      {"24 bits", {40, 1, 1, 24, 0, "", std::string("\x30\x20\x10\0", 4)}, {0x10, 0x20, 0x30}},
      {"palette",
       {40, 1, 1, 8, 0, std::string("\x30\x20\x10\0", 4) + GreyTable(256).substr(4),
        std::string("\0\0\0\0", 4)},
       {0x10, 0x20, 0x30}},
      {"32 bits", {40, 1, 1, 32, 0, "", std::string("\x30\x20\x10\xFF", 4)}, {0x10, 0x20, 0x30}},
      {"5:5:5", {40, 1, 1, 16, 0, "", std::string("\xFF\x7F\0\0", 4)}, {248, 248, 248}},
      {"5:6:5",
       {40, 1, 1, 16, 3, bitFields(0xF800, 0x7E0, 0x1F), std::string("\xFF\xFF\0\0", 4)},
       {248, 248, 248}},
      {"4:4:4 is not stretched",
       {40, 1, 1, 16, 3, bitFields(0xF00, 0xF0, 0xF), std::string("\xFF\x0F\0\0", 4)},
       {120, 120, 120}},
      {"8:8:8",
       {40, 1, 1, 32, 3, bitFields(0xFF0000, 0xFF00, 0xFF), std::string("\x30\x20\x10\0", 4)},
       {0x10, 0x20, 0x30}},
      {"10:10:10",
       {40, 1, 1, 32, 3, bitFields(0x3FF00000, 0xFFC00, 0x3FF), Le32(0x3FFFFFFF)},
       {255, 255, 255}},
      {"V4 masks",
       {108, 1, 1, 16, 3, "", std::string("\x00\xF8\0\0", 4), {0xF800, 0x7E0, 0x1F}},
       {248, 0, 0}},
      {"mask 0 gives 0", {40, 1, 1, 32, 3, bitFields(0, 0xFF00, 0xFF), Le32(0xFFFFFF)}, {0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColoursOf(BmpFile(c.spec)), std::vector<std::vector<int>>{c.white});
  }
}

TEST(BmpFiles, BadHeadersAndDataGiveTheirStatus) {
  struct Case {
    const char* name;
    std::string file;
    int32_t status;
  };
  std::vector<Case> cases;
  // Unknown header sizes count as an unsupported file type, whereas bad fields in a known header,
  // tested below, count as an invalid header.
  for (uint32_t size : {52u, 56u, 64u, 124u})
    cases.push_back({"header size", BmpFile({size, 1, 1, 24, 0, "", std::string(4, '\0')}),
                     QZ_ERROR_UNSUPPORTED_FILE_TYPE});
  cases.push_back(
      {"holds JPEG", BmpFile({40, 1, 1, 24, 4, "", std::string(4, '\0')}), QZ_ERROR_INVALID_FILE_HEADER});
  cases.push_back(
      {"holds PNG", BmpFile({40, 1, 1, 24, 5, "", std::string(4, '\0')}), QZ_ERROR_INVALID_FILE_HEADER});
  cases.push_back(
      {"3 bits", BmpFile({40, 1, 1, 3, 0, "", std::string(4, '\0')}), QZ_ERROR_INVALID_FILE_HEADER});
  cases.push_back({"bit fields of 24 bits",
                   BmpFile({40, 1, 1, 24, 3, std::string(12, '\0'), std::string(4, '\0')}),
                   QZ_ERROR_INVALID_FILE_HEADER});
  cases.push_back({"negative width", BmpFile({40, -1, 1, 24, 0, "", std::string(4, '\0')}),
                   QZ_ERROR_INVALID_FILE_HEADER});
  // A negative height means top-down rows, but -2^31 has no positive counterpart in 32 bits.
  cases.push_back({"height of -2^31", BmpFile({40, 1, INT32_MIN, 24, 0, "", std::string(4, '\0')}),
                   QZ_ERROR_INVALID_FILE_HEADER});
  // Colour tables longer than the file fail before they are allocated.
  std::string longTable = BmpFile({40, 1, 1, 8, 0, "", ""});
  // Byte 32 of the header, after the 14 bytes of the file header, is the number of colours used.
  // This count times 4 bytes per entry no longer fits in 32 bits.
  longTable.replace(14 + 32, 4, Le32(0xFFFFFFF0));
  cases.push_back({"colours used beyond the file", longTable, QZ_ERROR_FILE_IO});
  // A core header has no colour count, so 8 bits imply 256 entries of 3 bytes, 768 in all; the
  // file has only 30.
  cases.push_back({"core table beyond the file", BmpFile({12, 1, 1, 8, 0, GreyTable(10, 3), ""}),
                   QZ_ERROR_UNABLE_TO_READ_DATA});
  // A row takes 4 * 3 = 12 bytes, so the 20 bytes given end within the second of four rows.
  cases.push_back(
      {"short rows", BmpFile({40, 4, 4, 24, 0, "", std::string(20, '\0')}), QZ_ERROR_UNABLE_TO_READ_DATA});
  // One run and an end of line, then nothing: neither the other rows nor an end-of-bitmap code
  // follows.
  cases.push_back({"RLE data ends early",
                   BmpFile({40, 4, 4, 8, 1, GreyTable(256), std::string("\x04\x01\x00\x00", 4)}),
                   QZ_ERROR_UNABLE_TO_READ_DATA});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestImage image(QZ_IMAGE_RGB32);
    EXPECT_EQ(ReadInto(image, c.file), c.status);
  }
}

TEST(BmpFiles, RleEndsAndJumpsStayInsideTheImage) {
  // A run longer than the row and a delta past the row are cut; end of bitmap in the first row leaves
  // every later row 0.
  const std::string runs("\x09\x05\x00\x02\x09\x01\x02\x06\x00\x01", 10);
  // The run of 9 fills the three bottom pixels with 5 and drops the rest. The delta then moves 9
  // right and 1 up, so the run of 6s starts outside the row and writes nothing.
  EXPECT_EQ(GreyOf(BmpFile({40, 3, 3, 8, 1, GreyTable(256), runs})),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 5, 5, 5}));
  const std::string early("\x02\x08\x00\x01", 4);
  EXPECT_EQ(GreyOf(BmpFile({40, 2, 2, 8, 1, GreyTable(256), early})), (std::vector<uint8_t>{0, 0, 8, 8}));
}

TEST(BmpFiles, ReadingTouchesOnlyTheImagesPixels) {
  // Three pixels of a row padded to 4 bytes: the padding must not reach the border after the row.
  const TestImage image(QZ_IMAGE_U8, 1, 1, 2);
  ASSERT_EQ(ReadInto(image, BmpFile({40, 3, 1, 8, 0, GreyTable(256), std::string("\x01\x02\x03\xEE", 4)})),
            QZ_OK);
  EXPECT_EQ(PixelValues<PixelU8>(image), (std::vector<uint8_t>{1, 2, 3}));
  // With a border of 2, row 2 is the first image row and column 2 + 3 = 5 the first byte after its
  // pixels, just where the padding byte 0xEE would land.
  EXPECT_NE(AsMatWithBorder(image).at<uint8_t>(2, 5), 0xEE);
}

TEST(BmpFiles, WrittenFilesAreReadByOpenCv) {
  const TempDir folder;
  // These widths leave 3, 1, 3 and 0 bytes of padding for U8 rows, and 1, 3, 1 and 0 for the
  // three-byte pixels.
  for (int width : {1, 3, 5, 8}) {
    for (ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_RGB32}) {
      for (uint32_t rle : {0u, 1u}) {
        if (rle && type != QZ_IMAGE_U8) continue;
        SCOPED_TRACE(testing::Message() << width << " " << type << " " << rle);
        const TestImage image(type, width, 4, 1, static_cast<uint32_t>(width));
        const std::string path = folder / "out.bmp";
        const uint32_t options[2] = {8, rle};
        ASSERT_EQ(WriteImageEx(image, path.c_str(), options, 0, nullptr), QZ_OK);
        const std::string file = ReadFile(path);
        EXPECT_EQ(file.substr(2, 4), Le32(uint32_t(file.size())));
        // Byte 34 holds the size of the pixel data. It starts at 14 + 40 = 54, or after 256 more
        // table entries of 4 bytes at 1078.
        EXPECT_EQ(file.substr(34, 4), Le32(uint32_t(file.size()) - (type == QZ_IMAGE_U8 ? 1078u : 54u)));
        // Run-length data must close with the end-of-bitmap code 0, 1.
        if (rle) {
          EXPECT_EQ(file.substr(file.size() - 2), std::string("\0\x01", 2));
        }
        const cv::Mat peer = cv::imread(path, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(peer.empty());
        if (type == QZ_IMAGE_U8) {
          EXPECT_TRUE(SamePixels(peer, AsMat(image)));
        } else {
          cv::Mat expected;
          cv::cvtColor(AsMat(image), expected, cv::COLOR_BGRA2BGR);
          EXPECT_TRUE(SamePixels(peer, expected));
        }
        // And read back by us.
        const TestImage back(type);
        ASSERT_EQ(ReadImage(back, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
        // Only U8 can be compared whole: the file stores three bytes of an RGB32 pixel, so the
        // fourth does not come back.
        if (type == QZ_IMAGE_U8) {
          EXPECT_TRUE(SamePixels(back, image));
        }
      }
    }
  }
}

TEST(BmpFiles, WrittenPaddingIsZero) {
  // Rows of 3 bytes padded to 4; the image's border beside each row holds noise, which must not be stored.
  for (ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_RGB32}) {
    SCOPED_TRACE(type);
    const bool grey = type == QZ_IMAGE_U8;
    const TestImage image(type, grey ? 3 : 1, 2, 2);
    // First makes sure that the byte after the first row is not 0, or the checks below would pass
    // even if border bytes were stored. RGB32 counts in bytes: (2 + 1) * 4 = 12.
    ASSERT_NE(AsMatWithBorder(image).at<uint8_t>(2, grey ? 5 : 12), 0);
    const TempDir folder;
    const std::string path = folder / "pad.bmp";
    ASSERT_EQ(WriteImageEx(image, path.c_str(), nullptr, 0, nullptr), QZ_OK);
    const std::string file = ReadFile(path);
    const size_t pixels = grey ? 1078 : 54;
    // Two rows of 3 bytes, each padded to 4; bytes 3 and 7 of the pixel data are the padding.
    ASSERT_EQ(file.size(), pixels + 8u);
    EXPECT_EQ(file[pixels + 3], '\0');
    EXPECT_EQ(file[pixels + 7], '\0');
    // The colour table is the grey ramp.
    if (grey) {
      // Entry 200 starts 800 bytes into the table and holds its own index, 0xC8, three times.
      EXPECT_EQ(file.substr(54 + 4 * 200, 4), std::string("\xC8\xC8\xC8\0", 4));
    }
  }
}

TEST(BmpFiles, ResolutionsBecomeMetreSteps) {
  TestImage image(QZ_IMAGE_U8, 2, 2);
  image->infoWord = 3;  // millimetres
  image->infoFactorX = 0.1f;
  image->infoFactorY = 0.5f;
  const TempDir folder;
  const std::string path = folder / "res.bmp";
  ASSERT_EQ(WriteImageEx(image, path.c_str(), nullptr, 0, nullptr), QZ_OK);
  const std::string file = ReadFile(path);
  // Truncated: the single-precision step is slightly above 0.1.
  EXPECT_EQ(file.substr(38, 8), Le32(9999) + Le32(2000));
  // This step gives 10^15 pixels per metre, too many for the 32-bit field. Both directions are
  // then written as 0, even though the vertical step is still valid.
  image->infoFactorX = 1e-12f;
  ASSERT_EQ(WriteImageEx(image, path.c_str(), nullptr, 0, nullptr), QZ_OK);
  EXPECT_EQ(ReadFile(path).substr(38, 8), Le32(0) + Le32(0));
}

// Codes a single row, with no end-of-line or end-of-bitmap code in the output.
std::vector<uint8_t> Encoded(const std::vector<uint8_t>& row) {
  Rle8RowEncoder encoder(static_cast<uint32_t>(row.size()));
  Vector<uint8_t> out;
  encoder.Encode(row, out);
  return {out.begin(), out.end()};
}

TEST(Rle8Encoder, RunsAndGroupsAreCodedAsWritten) {
  // A run's length is one byte, so 1000 equal pixels split into 3 * 255 + 235.
  EXPECT_EQ(Encoded(std::vector<uint8_t>(1000, 9)), (std::vector<uint8_t>{255, 9, 255, 9, 255, 9, 235, 9}));
  const std::vector<uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<uint8_t> expected = {0, 10};
  expected.insert(expected.end(), ten.begin(), ten.end());
  EXPECT_EQ(Encoded(ten), expected);
  // An absolute group of odd length gets a zero byte to keep the codes at even offsets; the group
  // of ten above needs none.
  EXPECT_EQ(Encoded({1, 2, 3}), (std::vector<uint8_t>{0, 3, 1, 2, 3, 0}));
  // A lone pixel is coded as a run of 1, because 0 followed by a count below 3 would be an end or
  // delta code.
  EXPECT_EQ(Encoded({4}), (std::vector<uint8_t>{1, 4}));
}

TEST(Rle8Encoder, RandomRowsRoundTrip) {
  // A fixed seed gives the same rows in each run of the test.
  std::mt19937 random(7);
  const TempDir folder;
  const std::string path = folder / "rle.bmp";
  for (int trial = 0; trial < 40; ++trial) {
    // Widths go up to 700, past the 255 pixels that one code can hold.
    const int width = 1 + static_cast<int>(random() % 700);
    TestImage image(QZ_IMAGE_U8, width, 3);
    // The trial number sets how many values occur: one value makes the whole row a single run, and
    // up to four values mix short runs with absolute groups.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x)
        image.at<uint8_t>(x, y) = static_cast<uint8_t>(random() % (1 + trial % 4));
    const uint32_t options[2] = {8, 1};
    ASSERT_EQ(WriteImageEx(image, path.c_str(), options, 0, nullptr), QZ_OK);
    const TestImage back(QZ_IMAGE_U8);
    ASSERT_EQ(ReadImage(back, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
    EXPECT_TRUE(SamePixels(back, image)) << width;
    // OpenCV must only accept the file here; the pixels are checked by our own reader.
    EXPECT_FALSE(cv::imread(path, cv::IMREAD_GRAYSCALE).empty());
  }
}

TEST(DeviceIndependentBitmaps, ImagesRoundTrip) {
  for (ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_RGB32}) {
    for (int globalBlock : {0, 1}) {
      const TestImage image(type, 5, 3, 0, 3);
      void* block = nullptr;
      void* pixels = nullptr;
      ASSERT_EQ(ImageToDIB(image, nullptr, &block, &pixels, globalBlock), QZ_OK);
      ASSERT_NE(block, nullptr);
      // Five pixels take 5 bytes padded to 8, or 15 bytes padded to 16.
      const uint32_t stride = type == QZ_IMAGE_U8 ? 8 : 16;
      // A bitmap in memory has no 14-byte file header: the pixels follow the 40-byte header and,
      // for U8, the 1024 bytes of the colour table.
      EXPECT_EQ(static_cast<uint8_t*>(pixels) - static_cast<uint8_t*>(block),
                type == QZ_IMAGE_U8 ? 1064 : 40);
      // The last row of the image comes first; padding is zero.
      if (type == QZ_IMAGE_U8) {
        EXPECT_EQ(static_cast<uint8_t*>(pixels)[0], image.at<uint8_t>(0, 2));
        EXPECT_EQ(static_cast<uint8_t*>(pixels)[stride - 1], 0);
      }
      const TestImage back(type);
      ASSERT_EQ(DIBToImage(block, pixels, back, nullptr, 1), QZ_OK);
      if (type == QZ_IMAGE_U8) {
        EXPECT_TRUE(SamePixels(back, image));
      } else {
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 5; ++x) {
            const PixelRGB32 a = image.at<PixelRGB32>(x, y), b = back.at<PixelRGB32>(x, y);
            EXPECT_EQ(std::vector<int>({a.red, a.green, a.blue}), std::vector<int>({b.red, b.green, b.blue}));
          }
      }
      // The flag given to ImageToDIB decides how the block is released: with 1 it belongs to
      // free(), with 0 to DisposeMemory(). The two must not be swapped.
      if (globalBlock)
        std::free(block);
      else
        DisposeMemory(block);
    }
  }
}

TEST(DeviceIndependentBitmaps, RefusedImagesLeaveNothing) {
  const TestImage image(QZ_IMAGE_I16, 2, 2);
  void* block = nullptr;
  // Not null on purpose, so that the check below shows the refused call cleared it.
  void* pixels = &block;
  EXPECT_EQ(ImageToDIB(image, nullptr, &block, &pixels, 0), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(pixels, nullptr);
  // The image type is still unsupported, but the missing addresses are reported first.
  EXPECT_EQ(ImageToDIB(image, nullptr, nullptr, nullptr, 0), QZ_ERROR_NULL_POINTER);
  // A caller's block needs the address of its pixels.
  uint8_t own[64];
  void* ownBlock = own;
  void* noPixels = nullptr;
  // A block pointer that is not null means memory supplied by the caller. At 64 bytes it could not
  // even hold the 1024-byte colour table, so the refusal has to come before anything is written,
  // and the caller's pointer must be kept.
  EXPECT_EQ(ImageToDIB(TestImage(QZ_IMAGE_U8, 2, 2), nullptr, &ownBlock, &noPixels, 0),
            QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(ownBlock, own);
}

}  // namespace
}  // namespace qz::test
