// How PNG files of other writers, and the private chunks, are read; palettes and options on writing.
#include <gtest/gtest.h>

#include <zlib.h>

#include "core/array.h"
#include "fileio/png_fixtures.h"
#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

std::string Blob(std::string_view type, uint32_t length, std::string_view payload,
                 const char* signature = "QZQUOR") {
  return Chunk(type, BigEndian32(length) + signature + Deflate(payload));
}

std::string Template(const std::string& file) {
  const TempFile png(file);
  uint8_t* block = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(ReadImageAndDescriptorInfo(png.path(), TestImage(QZ_IMAGE_U8), &block, &size), QZ_OK);
  std::string taken = block ? std::string(reinterpret_cast<char*>(block), size) : "<none>";
  DisposeMemory(block);
  return taken;
}

TEST(PngPrivateChunks, OnlySoundChunksBeforeTheImageDataCount) {
  const std::string one = Blob("pmTI", 3, "one"), two = Blob("pmTI", 3, "two");
  std::string badCrc = one;
  badCrc[badCrc.size() - 1] ^= 1;
  const std::pair<std::string, std::string> cases[] = {
      {GreyPng(2, 2, one + two), "one"},                            // the first of a kind
      {GreyPng(2, 2, Blob("pmTI", 3, "one", "QZQUOQ")), "<none>"},  // signature
      {GreyPng(2, 2, Blob("pmTI", 2, "one")), "<none>"},            // inflates beyond its length
      {GreyPng(2, 2, Blob("pmTI", 4, "one")), "<none>"},            // ends before its length
      {GreyPng(2, 2, Blob("pmTI", 0xFFFFFFF0, "one")), "<none>"},   // more than a stream can give
      {GreyPng(2, 2, badCrc), "<none>"},
      {GreyPng(2, 2, {}, one), "<none>"},  // after the image data
  };
  for (const auto& [file, expected] : cases) EXPECT_EQ(Template(file), expected);
}

TEST(PngPrivateChunks, CalibrationNeedsAResolutionFirst) {
  const std::string phys = Chunk("pHYs", BigEndian32(1000) + BigEndian32(1000) + '\1');
  const std::string unit = Chunk("unIt", BigEndian32(0x3E800000) + BigEndian32(0x3E800000) + '\3' + "QZQUOR");
  const std::string usbd = Chunk("usBd", BigEndian32(99) + "QZQUOR");
  std::string damagedPhys = Chunk("pHYs", BigEndian32(2000) + BigEndian32(2000) + '\1');
  damagedPhys.back() ^= 1;
  struct Case {
    std::string chunks;
    uint32_t unit;
    float step;
  };
  const Case cases[] = {
      {phys, 4, 0.1f},          // pixels per metre read as centimetres
      {unit + phys, 4, 0.1f},   // unIt before pHYs is not taken
      {phys + unit, 3, 0.25f},  // unIt replaces what pHYs says
      {phys + usbd, 4, 0.1f},   // a bit depth out of range is ignored
      // A pHYs with a bad CRC is dropped by the codec, and so counts for nothing.
      {damagedPhys + unit, 0, 1.0f},
      {damagedPhys + unit + phys, 4, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const TempFile file(GreyPng(3, 2, c.chunks));
    const TestImage image(QZ_IMAGE_U8);
    ASSERT_EQ(ReadImage(image, file.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
    EXPECT_EQ(image->infoWord, c.unit);
    EXPECT_FLOAT_EQ(image->infoFactorX, c.step);
    EXPECT_EQ(image->attributes->bitDepth, 0u);
    EXPECT_EQ(image.at<PixelU8>(2, 1), 12);
  }
}

// Big-endian 16-bit rows of `values`, with the highest sample above 32767.
std::string Grey16Png(const std::vector<uint16_t>& values, int colourType = 0) {
  std::string row;
  for (uint16_t v : values) {
    row += {char(v >> 8), char(v)};
    if (colourType == 4) row += "\xff\xff";
  }
  return PngFile(static_cast<uint32_t>(values.size()), {row}, 16, colourType);
}

TEST(PngForeignFiles, SixteenBitGreyIsUnsignedInU16Images) {
  for (int colourType : {0, 4}) {
    const TempFile file(Grey16Png({0x0100, 0x8000, 0xFFFF}, colourType));
    const TestImage wide(QZ_IMAGE_U16);
    uint32_t format = 0;
    ASSERT_EQ(ReadImage(wide, file.path(), nullptr, 0, nullptr, &format, nullptr), QZ_OK);
    EXPECT_EQ(format, 6u);  // reported as written
    EXPECT_EQ(PixelValues<PixelU16>(wide), (std::vector<uint16_t>{0x0100, 0x8000, 0xFFFF}));
    const TestImage signedImage(QZ_IMAGE_I16);
    ASSERT_EQ(ReadImage(signedImage, file.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
    EXPECT_EQ(PixelValues<PixelI16>(signedImage), (std::vector<int16_t>{0x0100, -32768, -1}));
  }
}

// Without the writer's texts, 16-bit samples whose high bytes need more bits than their low bytes are taken
// as little-endian, as old files of this library stored them; sBIT shifts the others down.
TEST(PngForeignFiles, SixteenBitOrderIsGuessedAndSbitScales) {
  const TestImage image(QZ_IMAGE_U16);
  const TempFile oldOrder(Grey16Png({0x0100, 0x0300}));
  ASSERT_EQ(ReadImage(image, oldOrder.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(PixelValues<PixelU16>(image), (std::vector<uint16_t>{1, 3}));
  std::string scaled = Grey16Png({0x1230, 0xFFF0});
  scaled.insert(33, Chunk("sBIT", "\x0c"));
  const TempFile withSbit(scaled);
  ASSERT_EQ(ReadImage(image, withSbit.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(PixelValues<PixelU16>(image), (std::vector<uint16_t>{0x123, 0xFFF}));
}

TEST(PngForeignFiles, InterlacedFilesReadTheSame) {
  // Two pixels: the first in pass 1, the second in pass 6.
  std::string file = kPngSignature +
                     Chunk("IHDR", BigEndian32(2) + BigEndian32(1) + "\x08" + std::string("\0\0\0\1", 4)) +
                     Chunk("IDAT", Deflate(std::string("\0\x2a\0\x07", 4))) + Chunk("IEND", "");
  const TempFile interlaced(file);
  const TestImage image(QZ_IMAGE_U8);
  ASSERT_EQ(ReadImage(image, interlaced.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(PixelValues<PixelU8>(image), (std::vector<uint8_t>{42, 7}));
}

TEST(PngForeignFiles, IndexedAndNarrowFilesAndAlpha) {
  const std::string plte = Chunk("PLTE", std::string("\xff\0\0\0\0\xff", 6));
  const TempFile indexed(PngFile(3, {std::string("\0\1\2", 3)}, 8, 3, plte + Chunk("tRNS", "\x80")));
  const TestImage colour(QZ_IMAGE_RGB32);
  OwnedArray1D palette;
  ASSERT_EQ(ReadImage(colour, indexed.path(), nullptr, 1, nullptr, nullptr, palette.get()), QZ_OK);
  EXPECT_EQ(PixelValues<PixelRGB32>(colour),
            (std::vector<PixelRGB32>{{0, 0, 255, 0}, {255, 0, 0, 0}, {2, 2, 2, 0}}));
  EXPECT_EQ(std::string(static_cast<char*>(palette.get()->data), palette.get()->count * 3),
            std::string("\xff\0\0\0\0\xff", 6));
  const TestImage hsl(QZ_IMAGE_HSL32);
  ASSERT_EQ(ReadImage(hsl, indexed.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(PixelValues<PixelHSL32>(hsl),
            (std::vector<PixelHSL32>{{76, 255, 0, 0}, {29, 255, 171, 0}, {2, 0, 0, 0}}));
  const TestImage grey(QZ_IMAGE_U8);
  ASSERT_EQ(ReadImage(grey, indexed.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(PixelValues<PixelU8>(grey), (std::vector<uint8_t>{0, 1, 2}));

  // 1-bit grey: black and white in colour, the bits themselves in grey.
  const TempFile bits(PngFile(8, {"\xb0"}, 1, 0));
  ASSERT_EQ(ReadImage(grey, bits.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(PixelValues<PixelU8>(grey), (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 0, 0}));
  ASSERT_EQ(ReadImage(colour, bits.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(colour.at<PixelRGB32>(0, 0), (PixelRGB32{255, 255, 255, 0}));

  // Alpha is dropped; interlaced files read the same.
  const TempFile rgba(PngFile(2, {std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}, 8, 6));
  ASSERT_EQ(ReadImage(colour, rgba.path(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
  EXPECT_EQ(PixelValues<PixelRGB32>(colour), (std::vector<PixelRGB32>{{3, 2, 1, 0}, {7, 6, 5, 0}}));
}

TEST(PngWriting, PalettesChooseTheDepthAndCoverEveryPixel) {
  const TempDir folder;
  const std::string path = folder / "indexed.png";
  for (const auto& [entries, depth] : {std::pair(16, 4), std::pair(17, 8), std::pair(2, 1)}) {
    Array1D_struct palette{};
    std::string bytes;
    for (int i = 0; i < entries; ++i) bytes += {char(255 - i), char(i), char(0)};
    palette.data = bytes.data();
    palette.count = static_cast<uint32_t>(entries);
    palette.bound = static_cast<uint64_t>(entries);
    // 200 lies past every palette: the file extends it with grey.
    const TestImage image = ImageOf<PixelU8>({{0, 1, 200}});
    ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "PNG", &palette), QZ_OK);
    const std::string file = ReadFile(path);
    for (const auto& [type, data] : ChunksOf(file)) {
      if (type == "IHDR") {
        EXPECT_EQ(data[8], 8) << entries;  // 201 entries need 8 bits
      }
      if (type == "PLTE") {
        EXPECT_EQ(data.size(), 201u * 3) << entries;
      }
    }
    EXPECT_EQ(RunCommand("pngcheck -q " + path + " >/dev/null 2>&1").exitCode, 0);
    const TestImage read(QZ_IMAGE_U8);
    ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
    EXPECT_EQ(PixelValues<PixelU8>(read), (std::vector<uint8_t>{0, 1, 200}));
    const TestImage small = ImageOf<PixelU8>({{0, 1}});
    ASSERT_EQ(WriteImage(small, path.c_str(), nullptr, "PNG", &palette), QZ_OK);
    for (const auto& [type, data] : ChunksOf(ReadFile(path))) {
      if (type == "IHDR") {
        EXPECT_EQ(data[8], depth) << entries;
      }
    }
  }
}

// The zlib level of the image data, and the filter of each row.
std::pair<int, std::string> LevelAndFilters(const std::string& file, size_t rows, size_t rowBytes) {
  std::string data;
  for (const auto& [type, chunk] : ChunksOf(file))
    if (type == "IDAT") data += chunk;
  std::string raw(rows * (rowBytes + 1), '\0');
  uLongf size = raw.size();
  uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             data.size());
  std::string filters;
  for (size_t y = 0; y < rows; ++y) filters += char('0' + raw[y * (rowBytes + 1)]);
  return {static_cast<uint8_t>(data[1]) >> 6, filters};
}

TEST(PngWriting, QualityChoosesLevelAndFilters) {
  const TempDir folder;
  const std::string path = folder / "q.png";
  const TestImage image(QZ_IMAGE_RGB32, 16, 4, 0, 2);
  // Default: quality 75, level 2 ("fast" in the stream header), no filter.
  ASSERT_EQ(WriteImage(image, path.c_str(), nullptr, "PNG", nullptr), QZ_OK);
  EXPECT_EQ(LevelAndFilters(ReadFile(path), 4, 48), std::pair(1, std::string("0000")));
  // Word 0 of 20: quality 2, level 9, filters chosen per row.
  const uint32_t on[4] = {1, 0, 0, 0};
  ASSERT_EQ(WriteImage(image, path.c_str(), on, "PNG", nullptr), QZ_OK);
  const auto [level, filters] = LevelAndFilters(ReadFile(path), 4, 48);
  EXPECT_EQ(level, 3);
  // Quality 98 through the index: level 0, the up filter.
  const uint32_t up[7] = {980};
  ASSERT_EQ(WriteImageEx(image, path.c_str(), up, 4, nullptr), QZ_OK);
  EXPECT_EQ(LevelAndFilters(ReadFile(path), 4, 48), std::pair(0, std::string("2222")));
}

}  // namespace
}  // namespace qz::test
