// TIFF files: other writers' files as libtiff itself writes them, ours against tiffinfo and OpenCV, and the
// files that must fail.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Tests TIFF reading and writing against independent programs. For reading, a TiffSpec goes
// through WriteTiff, which lets libtiff make the file, and ValuesOf turns the read image into
// plain numbers to compare with a table; HandMadeTiff builds files byte by byte where the
// directory must state more data than there is. For writing, WriteImageEx makes the file, and
// tiffinfo, OpenCV and the library's own reader judge it. Cases of one test share a path in a
// temporary folder, so each writes its file before reading it.
struct TiffSpec {
  uint32_t width = 2;
  uint32_t height = 1;
  uint16_t samples = 1;
  uint16_t bits = 8;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  // With separate planes, all rows of the first sample come first, then all rows of the second,
  // and so on.
  std::string data;  // all rows, as stored
  // 0 leaves the tag out of the file, so the reader has to do without it.
  uint16_t sampleFormat = 0;
  const char* software = nullptr;
  bool tiled = false;
  bool bigEndian = false;
  uint16_t planar = PLANARCONFIG_CONTIG;
  std::vector<uint16_t> colourMap = {};  // red, green, blue tables one after another
  int pages = 1;
  uint16_t minimum = 0;  // tags 280 and 281, when the maximum is not 0
  uint16_t maximum = 0;
  bool bigTiff = false;
};

// Writes the file with libtiff itself, as another program would; tiled files are made of it by tiffcp.
void WriteTiff(const std::string& path, const TiffSpec& s) {
  // The scanline calls below make strips, so a tiled file starts as a strip file beside the
  // target. The copy has `tiled` cleared, which ends the recursion after one step.
  if (s.tiled) {
    TiffSpec strips = s;
    strips.tiled = false;
    WriteTiff(path + ".strips", strips);
    std::filesystem::remove(path);
    // TIFF tile sides must be multiples of 16, so even a 2 x 1 image becomes one padded 16 x 16
    // tile.
    ASSERT_EQ(RunCommand("tiffcp -t -w 16 -l 16 " + path + ".strips " + path).exitCode, 0);
    return;
  }
  // In libtiff's modes "b" means big-endian, not binary, "l" little-endian and "8" BigTIFF. The
  // order is therefore fixed whatever the machine; bigTiff wins over bigEndian.
  TIFF* tiff = TIFFOpen(path.c_str(), s.bigTiff ? "w8" : s.bigEndian ? "wb" : "wl");
  // A failed ASSERT leaves only the function it stands in, which must return void; the calling
  // test runs on.
  ASSERT_NE(tiff, nullptr);
  for (int page = 0; page < s.pages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, s.planar);
    if (s.sampleFormat) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    if (s.software) TIFFSetField(tiff, TIFFTAG_SOFTWARE, s.software);
    if (s.maximum) {
      TIFFSetField(tiff, TIFFTAG_MINSAMPLEVALUE, s.minimum);
      TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE, s.maximum);
    }
    // RGB accounts for three samples, so the other two of five have to be declared as extra ones.
    if (s.samples == 5) {
      const uint16_t extra[2] = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 2, extra);
    }
    // libtiff takes 1 << bits entries from each of the three pointers, so the bit depth must be
    // set before this and the map must be full: 3 * 256 values for 8 bits, with n = 256.
    if (!s.colourMap.empty()) {
      const size_t n = s.colourMap.size() / 3;
      TIFFSetField(tiff, TIFFTAG_COLORMAP, s.colourMap.data(), s.colourMap.data() + n,
                   s.colourMap.data() + 2 * n);
    }
    // TIFFWriteScanline takes a writable buffer and swaps the samples in it when the file's byte
    // order is not the machine's. A fresh copy for each page keeps the spec unchanged.
    std::string data = s.data;
    {
      // Planar RGB of 2 x 1 pixels has 6 bytes, so 6 / 1 / 3 = 2 bytes a row, and plane 1 starts
      // at byte (1 * 1 + 0) * 2 = 2. Interleaved, the same 6 bytes are one row.
      const size_t rowBytes = data.size() / s.height / (s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1);
      const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
      for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < s.height; ++y)
          ASSERT_GE(TIFFWriteScanline(tiff, &data[(plane * s.height + y) * rowBytes], y, uint16_t(plane)), 0);
    }
    // Ends the page and starts an empty directory, which is why all tags are set again inside the
    // loop.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

// Low byte first by default: 1000 is 0x03E8 and gives E8 03. libtiff expects samples in the
// machine's order and swaps them itself, so on a little-endian machine the default also suits data
// for a big-endian file.
std::string U16Bytes(std::initializer_list<uint16_t> values, bool bigEndian = false) {
  std::string out;
  for (uint16_t v : values) {
    const char hi = char(v >> 8), lo = char(v);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// ReadImage fills the image, so the const that lets callers pass a const TestImage is cast away
// here.
int32_t Read(const Image* image, const std::string& path) {
  return ReadImage(const_cast<Image*>(image), path.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
}

// Every value of every pixel of a read into `type`, blue green red for colour.
std::vector<int> ValuesOf(const std::string& path, ImageType type, int32_t* status = nullptr) {
  const TestImage image(type);
  const int32_t result = Read(image, path);
  // Set before the early return, so a caller sees the reason for an empty result.
  if (status) *status = result;
  std::vector<int> values;
  if (result != QZ_OK) return values;
  const cv::Mat mat = AsMat(image);
  for (int y = 0; y < mat.rows; ++y) {
    // Counts channels, not pixels: an RGB32 image gives four numbers a pixel, the fourth byte
    // included.
    for (int x = 0; x < mat.cols * mat.channels(); ++x) {
      if (mat.depth() == CV_8U) values.push_back(mat.ptr<uint8_t>(y)[x]);
      if (mat.depth() == CV_16U) values.push_back(mat.ptr<uint16_t>(y)[x]);
      if (mat.depth() == CV_16S) values.push_back(mat.ptr<int16_t>(y)[x]);
    }
  }
  return values;
}

// Read as blue, green, red and a fourth byte, these two pixels become 30 20 10 00 and 60 50 40 00
// in hex.
const std::string kRgbPixels("\x10\x20\x30\x40\x50\x60", 6);

// Small depths are not stretched when read into U8: 0xA0 begins with the bits 101 and gives 1, 0,
// 1, and 0x3F in four-bit samples gives 3, 15. Data that contains zero bytes is built with a
// length, since a plain literal would end at the first zero.
TEST(TiffFiles, OtherWritersFilesReadAsTheTableSays) {
  struct Case {
    const char* name;
    TiffSpec spec;
    ImageType type;
    std::vector<int> values;
  };
  // The three tables lie end to end, so index 257 is green of entry 1. Its value above 255 makes
  // the map a 16-bit one, where a red of 255 is next to nothing: pixel FF is expected as black and
  // pixel 01 as full green.
  const std::vector<uint16_t> map = [] {
    std::vector<uint16_t> m(3 * 256, 0);
    m[255] = 255;        // red of entry 255
    m[256 + 1] = 65535;  // green of entry 1: a wide map
    return m;
  }();
  // Without a value above 255 the entries count as 8-bit, so the same red of 255 now gives 254
  // instead of 0.
  std::vector<uint16_t> narrowMap(3 * 256, 0);
  narrowMap[255] = 255;
  const Case cases[] = {
      {"grey 1 bit", {3, 1, 1, 1, PHOTOMETRIC_MINISBLACK, "\xA0"}, QZ_IMAGE_U8, {1, 0, 1}},
      {"grey 4 bits", {2, 1, 1, 4, PHOTOMETRIC_MINISBLACK, "\x3F"}, QZ_IMAGE_U8, {3, 15}},
      {"grey 8 bits", {2, 1, 1, 8, PHOTOMETRIC_MINISBLACK, "\x05\xFA"}, QZ_IMAGE_U8, {5, 250}},
      {"zero is white through the palette",
       {2, 1, 1, 1, PHOTOMETRIC_MINISWHITE, "\x40"},
       QZ_IMAGE_RGB32,
       {255, 255, 255, 0, 0, 0, 0, 0}},
      {"zero is white into U8 is not inverted",
       {2, 1, 1, 8, PHOTOMETRIC_MINISWHITE, std::string("\x00\x07", 2)},
       QZ_IMAGE_U8,
       {0, 7}},
      {"palette of a wide map",
       {2, 1, 1, 8, PHOTOMETRIC_PALETTE, "\xFF\x01", 0, nullptr, false, false, 1, map},
       QZ_IMAGE_RGB32,
       {0, 0, 0, 0, 0, 255, 0, 0}},
      {"palette of a narrow map: 255 gives 254",
       {1, 1, 1, 8, PHOTOMETRIC_PALETTE, "\xFF", 0, nullptr, false, false, 1, narrowMap},
       QZ_IMAGE_RGB32,
       {0, 0, 254, 0}},
      {"RGB 8",
       {2, 1, 3, 8, PHOTOMETRIC_RGB, kRgbPixels},
       QZ_IMAGE_RGB32,
       {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0}},
      {"RGB 16 big-endian",
       {1, 1, 3, 16, PHOTOMETRIC_RGB, U16Bytes({1000, 2000, 3000}), 0, nullptr, false, true},
       QZ_IMAGE_RGBU64,
       {3000, 2000, 1000, 0}},
      {"grey 16 signed",
       {2, 1, 1, 16, PHOTOMETRIC_MINISBLACK, U16Bytes({0xFFFF, 5}), SAMPLEFORMAT_INT},
       QZ_IMAGE_I16,
       {-1, 5}},
      {"grey 16 unsigned into U16",
       {2, 1, 1, 16, PHOTOMETRIC_MINISBLACK, U16Bytes({40000, 5}), 0, "other"},
       QZ_IMAGE_U16,
       {40000, 5}},
      {"grey 16 unsigned into I16 is toggled",
       {2, 1, 1, 16, PHOTOMETRIC_MINISBLACK, U16Bytes({40000, 5}), 0, "other"},
       QZ_IMAGE_I16,
       {40000 - 32768, 5 - 32768}},
      {"tiled RGB",
       {2, 1, 3, 8, PHOTOMETRIC_RGB, kRgbPixels, 0, nullptr, true},
       QZ_IMAGE_RGB32,
       {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0}},
      {"planar RGB",
       {2, 1, 3, 8, PHOTOMETRIC_RGB, std::string("\x10\x40\x20\x50\x30\x60", 6), 0, nullptr, false, false,
        PLANARCONFIG_SEPARATE},
       QZ_IMAGE_RGB32,
       {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0}},
      {"five samples: the first three",
       {1, 1, 5, 8, PHOTOMETRIC_RGB, "\x10\x20\x30\x40\x50"},
       QZ_IMAGE_RGB32,
       {0x30, 0x20, 0x10, 0}},
      // Equal range tags, and a range beyond the depth, stand for the whole depth.
      {"equal range tags",
       {2, 1, 1, 8, PHOTOMETRIC_MINISBLACK, "\x07\xFF", 0, nullptr, false, false, 1, {}, 1, 5, 5},
       QZ_IMAGE_RGB32,
       {7, 7, 7, 0, 255, 255, 255, 0}},
      {"palette of a small range: the whole map",
       {1, 1, 1, 8, PHOTOMETRIC_PALETTE, "\xFF", 0, nullptr, false, false, 1, narrowMap, 1, 0, 1},
       QZ_IMAGE_RGB32,
       {0, 0, 254, 0}},
      {"CMYK 8",
       {2, 1, 4, 8, PHOTOMETRIC_SEPARATED, std::string("\0\0\0\0\0\0\0\xFF", 8)},
       QZ_IMAGE_RGB32,
       {255, 255, 255, 0, 0, 0, 0, 0}},
      {"range beyond the colour map",
       {1, 1, 1, 8, PHOTOMETRIC_PALETTE, "\xFF", 0, nullptr, false, false, 1, narrowMap, 1, 0, 60000},
       QZ_IMAGE_RGB32,
       {0, 0, 254, 0}},
      {"first page",
       {1, 1, 1, 8, PHOTOMETRIC_MINISBLACK, "\x09", 0, nullptr, false, false, 1, {}, 2},
       QZ_IMAGE_U8,
       {9}},
  };
  const TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "in.tif";
    WriteTiff(path, c.spec);
    int32_t status = QZ_OK;
    // The status is streamed only after the comparison, so a failure prints the one from this
    // read.
    EXPECT_EQ(ValuesOf(path, c.type, &status), c.values) << status;
  }
}

// The data has the full size for each layout, for example 2 pixels * 3 samples * 4 bits = 3 bytes,
// so it is the layout that is refused and not a short file. BigTIFF differs by its version number
// and is expected to fail as a file type.
TEST(TiffFiles, UnsupportedLayoutsFail) {
  const struct {
    const char* name;
    TiffSpec spec;
    int32_t status;
  } cases[] = {
      {"RGB 4 bits", {2, 1, 3, 4, PHOTOMETRIC_RGB, "\x12\x34\x56"}, QZ_ERROR_INVALID_FILE_HEADER},
      {"grey 12 bits", {2, 1, 1, 12, PHOTOMETRIC_MINISBLACK, "\x12\x34\x56"}, QZ_ERROR_INVALID_FILE_HEADER},
      {"grey float",
       {1, 1, 1, 32, PHOTOMETRIC_MINISBLACK, std::string(4, '\0'), SAMPLEFORMAT_IEEEFP},
       QZ_ERROR_INVALID_FILE_HEADER},
      {"RGBA 16", {1, 1, 4, 16, PHOTOMETRIC_RGB, std::string(8, '\0')}, QZ_ERROR_INVALID_FILE_HEADER},
      {"BigTIFF",
       {1, 1, 1, 8, PHOTOMETRIC_MINISBLACK, "\x09", 0, nullptr, false, false, 1, {}, 1, 0, 0, true},
       QZ_ERROR_UNSUPPORTED_FILE_TYPE},
  };
  const TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "in.tif";
    WriteTiff(path, c.spec);
    int32_t status = QZ_OK;
    ValuesOf(path, QZ_IMAGE_RGB32, &status);
    EXPECT_EQ(status, c.status);
  }
}

// A little-endian file of one uncompressed strip, its directory first. `data` may be shorter than the strip
// that the directory states.
std::string HandMadeTiff(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                         const std::string& data) {
  // Keeps the low 16 bits, which le32 relies on to write its lower half first: 0x12345678 becomes
  // 78 56 34 12.
  const auto le16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
  const auto le32 = [&](uint32_t v) { return le16(v) + le16(v >> 16); };
  // Takes 12 bytes in the file. Each value here fits the four-byte value field, so no entry needs
  // data elsewhere.
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  // Header, entry count, ten entries and the offset of the next directory: 8 + 2 + 120 + 4 = 134.
  // It stays 134 when only nine entries are written.
  const uint32_t dataOffset = 8 + 2 + 10 * 12 + 4;
  // Multiplied in 64 bits, because a width of 0x80000000 at 8 bits makes 2^34 before the division,
  // although the result, 2^31 bytes, fits again.
  const auto stripBytes = static_cast<uint32_t>(uint64_t{width} * height * samples * bits / 8);
  // TIFF wants the tags in rising order. Two bit depths share one value field: 8 and 8 become
  // 0x00080008.
  const Entry entries[10] = {
      {256, kLong, 1, width},
      {257, kLong, 1, height},
      {258, kShort, samples, samples == 1 ? bits : uint32_t{bits} | uint32_t{bits} << 16},
      {259, kShort, 1, COMPRESSION_NONE},
      {262, kShort, 1, PHOTOMETRIC_MINISBLACK},
      {273, kLong, 1, dataOffset},
      {277, kShort, 1, samples},
      {278, kLong, 1, height},
      {279, kLong, 1, stripBytes},
      {338, kShort, samples - 1u, EXTRASAMPLE_UNASSALPHA},
  };
  // One sample has no extra sample to describe, so the last entry is dropped; its count would be
  // 0.
  const size_t count = samples == 1 ? 9 : 10;
  std::string file = "II*" + std::string(1, '\0') + le32(8) + le16(uint32_t(count));
  for (size_t i = 0; i < count; ++i)
    file += le16(entries[i].tag) + le16(entries[i].type) + le32(entries[i].count) + le32(entries[i].value);
  file += le32(0);
  // Nine entries end at byte 122, and the gap up to 134 is filled so that the strip offset holds.
  file.resize(dataOffset, '\0');
  return file + data;
}

TEST(TiffFiles, InformationDecodesNoPixels) {
  // Strips cut short: the header alone reads, the pixels do not.
  for (uint16_t samples : {1, 2}) {
    // Both layouts use 16 bits a pixel, so the directory states 300 * 200 * 2 = 120000 bytes while
    // 10 are there.
    const uint16_t bits = samples == 1 ? 16 : 8;
    const TempFile file(HandMadeTiff(300, 200, samples, bits, std::string(10, '\x11')));
    uint32_t width = 0, height = 0;
    EXPECT_EQ(qzocore_GetFileInfo(file.path(), nullptr, nullptr, nullptr, &width, &height, nullptr), QZ_OK)
        << samples;
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 200u);
    const TestImage image(samples == 1 ? QZ_IMAGE_I16 : QZ_IMAGE_RGB32);
    EXPECT_NE(Read(image, file.path()), QZ_OK) << samples;
  }
  // A side that the image cannot have.
  const TempFile wide(HandMadeTiff(0x80000000u, 1, 1, 8, ""));
  // 0x80000000 is one more than the largest int32_t. It is refused although no output is asked
  // for.
  EXPECT_EQ(qzocore_GetFileInfo(wide.path(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QZ_ERROR_INVALID_FILE_HEADER);
}

// Five types, four compressions and two byte orders make 40 combinations; leaving out JPEG for the
// three 16-bit types takes away 6.
TEST(TiffFiles, EveryWrittenVariantIsReadByPeers) {
  const TempDir folder;
  const std::string path = folder / "out.tif";
  for (ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_I16, QZ_IMAGE_RGB32, QZ_IMAGE_RGBU64, QZ_IMAGE_U16}) {
    for (uint32_t compression : {0u, 1u, 2u, 3u}) {
      for (uint32_t byteOrder : {0u, 1u}) {
        const bool is16 = type == QZ_IMAGE_I16 || type == QZ_IMAGE_U16 || type == QZ_IMAGE_RGBU64;
        if (compression == 1 && is16) continue;  // libtiff has no 16-bit JPEG
        SCOPED_TRACE(testing::Message() << type << " " << compression << " " << byteOrder);
        const TestImage image(type, 19, 21, 0, 5);
        // The second entry is the rows in a strip: 21 rows make strips of 8, 8 and 5, and 8 is a
        // height JPEG accepts.
        const uint32_t options[5] = {1, 8, 1, byteOrder, compression};
        ASSERT_EQ(WriteImageEx(image, path.c_str(), options, 2, nullptr), QZ_OK);
        const CommandResult info = RunCommand("tiffinfo " + path + " 2>&1");
        EXPECT_EQ(info.exitCode, 0) << info.output;
        // Matches both "Error" and "error"; the 2>&1 above brings libtiff's own messages into this
        // output.
        EXPECT_EQ(info.output.find("rror"), std::string::npos) << info.output;
        // The condition groups as (byteOrder == 0 and I16), so the other types are expected
        // little-endian with either option.
        EXPECT_EQ(ReadFile(path).substr(0, 2), byteOrder == 0 && type == QZ_IMAGE_I16 ? "MM" : "II");
        const TestImage back(type);
        ASSERT_EQ(Read(back, path), QZ_OK);
        // Without this flag OpenCV would convert to 8-bit colour and hide the stored depth and
        // channels.
        cv::Mat peer = cv::imread(path, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(peer.empty());
        if (compression == 1) {
          // Lossy: close to what was written.
          cv::Mat ours = AsMat(back);
          // After JPEG the pixels need not equal the source, so the two readers are compared with
          // each other. The file has three channels, so our fourth is dropped first.
          if (type == QZ_IMAGE_RGB32) cv::cvtColor(ours, ours, cv::COLOR_BGRA2BGR);
          EXPECT_TRUE(SamePixels(peer, ours));
          continue;
        }
        if (type == QZ_IMAGE_RGB32) {
          cv::Mat expected;
          cv::cvtColor(AsMat(image), expected, cv::COLOR_BGRA2BGR);
          EXPECT_TRUE(SamePixels(peer, expected));
          for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 19; ++x)
              ASSERT_EQ(std::memcmp(&back.at<PixelRGB32>(x, y), &image.at<PixelRGB32>(x, y), 3), 0);
        } else if (type == QZ_IMAGE_I16) {
          // Stored offset by 0x8000 with an unsigned sample format.
          cv::Mat expected;
          // Widened first, because adding 32768 would overflow 16 bits: -32768 becomes 0, -1
          // becomes 32767 and 32767 becomes 65535. Our own reader must undo the offset.
          AsMat(image).convertTo(expected, CV_32S);
          expected += 32768;
          cv::Mat seen;
          peer.convertTo(seen, CV_32S);
          EXPECT_TRUE(SamePixels(seen, expected));
          EXPECT_TRUE(SamePixels(back, image));
        } else if (type == QZ_IMAGE_RGBU64) {
          EXPECT_EQ(peer.channels(), 3);
        } else {
          EXPECT_TRUE(SamePixels(peer, AsMat(image)));
          EXPECT_TRUE(SamePixels(back, image));
        }
      }
    }
  }
}

TEST(TiffFiles, WritingChecksItsArguments) {
  const TempDir folder;
  const std::string path = folder / "out.tif";
  // The last entry is the compression, and 4 is one past the highest value written above.
  const uint32_t badCompression[5] = {1, 0, 1, 1, 4};
  EXPECT_EQ(WriteImageEx(TestImage(QZ_IMAGE_U8, 2, 2), path.c_str(), badCompression, 2, nullptr),
            QZ_ERROR_INVALID_FILE_FORMAT);
  EXPECT_EQ(WriteImageEx(TestImage(QZ_IMAGE_SGL, 2, 2), path.c_str(), nullptr, 2, nullptr),
            QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(WriteImageEx(TestImage(QZ_IMAGE_U8, 0, 2), path.c_str(), nullptr, 2, nullptr),
            QZ_ERROR_IMAGE_TOO_SMALL);
  // JPEG strips must be a multiple of 8 rows.
  const uint32_t jpegStrips[5] = {1, 3, 1, 1, 1};
  EXPECT_EQ(WriteImageEx(TestImage(QZ_IMAGE_U8, 8, 10), path.c_str(), jpegStrips, 2, nullptr),
            QZ_ERROR_FILE_IO);
}

TEST(TiffFiles, CutFilesGiveAStatus) {
  const TempDir folder;
  const std::string path = folder / "cut.tif";
  for (uint32_t compression : {0u, 1u, 3u}) {
    const uint32_t options[5] = {1, 0, 1, 1, compression};
    ASSERT_EQ(WriteImageEx(TestImage(QZ_IMAGE_RGB32, 32, 32), path.c_str(), options, 2, nullptr), QZ_OK);
    const std::string whole = ReadFile(path);
    // libtiff writes the directory last: keep it, and cut the strip.
    const uint32_t directory = static_cast<uint8_t>(whole[4]) | static_cast<uint8_t>(whole[5]) << 8 |
                               static_cast<uint8_t>(whole[6]) << 16 | static_cast<uint8_t>(whole[7]) << 24;
    std::string cut = whole;
    // With the directory at 3000, bytes 1500 to 2999 go and the directory moves to 1500. Its
    // entries keep their old offsets and sizes, which the shorter file no longer matches.
    cut.erase(directory / 2, directory / 2);
    std::string header = cut.substr(0, 4) + std::string(4, '\0');
    const uint32_t moved = directory - directory / 2;
    // Low byte first, as these files are little-endian; only the directory offset in bytes 4 to 7
    // changes.
    for (int i = 0; i < 4; ++i) header[4 + i] = char(moved >> (8 * i));
    cut.replace(0, 8, header);
    WriteFile(path, cut);
    int32_t status = QZ_OK;
    ValuesOf(path, QZ_IMAGE_RGB32, &status);
    EXPECT_NE(status, QZ_OK) << compression;
  }
}

TEST(TiffFiles, ResolutionsCarryTheCalibration) {
  const TempDir folder;
  const std::string path = folder / "cal.tif";
  TestImage image(QZ_IMAGE_U8, 4, 4);
  image->infoWord = 3;  // millimetres: stored per centimetre
  image->infoFactorX = 0.5f;
  image->infoFactorY = 0.25f;
  ASSERT_EQ(WriteImageEx(image, path.c_str(), nullptr, 2, nullptr), QZ_OK);
  const CommandResult info = RunCommand("tiffinfo " + path);
  // A step of 0.5 mm is 2 pixels a millimetre, so 20 a centimetre; 0.25 mm gives 40.
  EXPECT_NE(info.output.find("Resolution: 20, 40 pixels/cm"), std::string::npos) << info.output;
  QzFileCalibration calibration{};
  ASSERT_EQ(qzocore_GetFileInfo(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, &calibration),
            QZ_OK);
  // The unit does not come back as the 3 that was set: the step is now in centimetres, 1 / 20 =
  // 0.05.
  EXPECT_EQ(calibration.unit, 4u);
  EXPECT_FLOAT_EQ(calibration.stepX, 0.05f);
}

}  // namespace
}  // namespace qz::test
