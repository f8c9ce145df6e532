// File rows into image rows and back, against the worked values of the conversion rules.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "fileio/convert/converter.h"
#include "fileio/convert/file_data_format.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Builds a one-row image, gets a converter for the file format, copies the raw bytes of `row` into
// its row buffer, converts row 0 and returns the pixels. A width of -1 means one pixel per
// element; rows that pack several pixels into a byte, or spread one over several elements, must
// pass the width. A format that matches the image type cannot be used here, since the factory then
// returns null.
template <class Pixel, class File>
std::vector<Pixel> Read(uint32_t format, std::vector<File> row, uint32_t significantBits = 0, int width = -1,
                        std::span<const PaletteEntry> palette = {}) {
  const auto bytes = static_cast<uint32_t>(row.size() * sizeof(File));
  const TestImage image(kImageTypeOf<Pixel>, width < 0 ? static_cast<int>(row.size()) : width, 1);
  const FileConverter converter =
      CreateFromFileDataConverter(*image, palette, bytes, format, significantBits);
  EXPECT_TRUE(converter);
  // EXPECT_TRUE does not stop the function, so this return keeps a null converter from being used.
  if (!converter) return {};
  std::memcpy(converter->GetRowBuffer(), row.data(), bytes);
  converter->ConvertRow(0);
  converter->Finish();
  return PixelValues<Pixel>(image);
}

using Bytes = std::vector<uint8_t>;

TEST(FileConverters, SubByteRowsGiveTheFieldsMostSignificantFirst) {
  // 0xB0 is 1011 0000: single bits give 1, 0, 1, 1 and four zeros, pairs give 10, 11, 00, 00 or 2,
  // 3, 0, 0, and nibbles give 11 and 0.
  EXPECT_EQ(Read<PixelU8>(FileData1Bit, Bytes{0xB0}, 0, 8), (Bytes{1, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Read<PixelU8>(FileData2Bit, Bytes{0xB0}, 0, 4), (Bytes{2, 3, 0, 0}));
  EXPECT_EQ(Read<PixelU8>(FileData4Bit, Bytes{0xB0}, 0, 2), (Bytes{11, 0}));
}

TEST(FileConverters, SixteenBitSamplesReachBytesThroughTheirDepth) {
  // Without a depth, signed samples are clamped and not scaled: -5 becomes 0 and 300 becomes 255.
  EXPECT_EQ(Read<PixelU8>(FileDataI16, std::vector<int16_t>{-5, 300}), (Bytes{0, 255}));
  EXPECT_EQ(Read<PixelU16>(FileDataI16, std::vector<int16_t>{-5}), std::vector<uint16_t>{0});
  EXPECT_EQ(Read<PixelRGBU64>(FileDataI16, std::vector<int16_t>{-5}),
            (std::vector<PixelRGBU64>{{0, 0, 0, 0}}));
  // Unsigned samples without a depth are divided by 256 with rounding: 40000 is 156.25 and gives
  // 156, 40064 is 156.5 and gives 157, and 65535 would round to 256 and has to be held at 255.
  EXPECT_EQ(Read<PixelU8>(FileDataU16, std::vector<uint16_t>{40000, 40064, 65535}), (Bytes{156, 157, 255}));
  EXPECT_EQ(Read<PixelHSL32>(FileDataU16, std::vector<uint16_t>{40064}),
            (std::vector<PixelHSL32>{{157, 0, 0, 0}}));
  // With 12 bits the divisor is 16: 5000 gives 312.5 and 4095 gives 255.9, both held at 255, while
  // 2056 gives 128.5 and rounds up to 129.
  EXPECT_EQ(Read<PixelU8>(FileDataU16, std::vector<uint16_t>{5000, 4095, 2056}, 12), (Bytes{255, 255, 129}));
  EXPECT_EQ(Read<PixelU8>(FileDataI16, std::vector<int16_t>{2056}, 12), Bytes{129});
  EXPECT_EQ(Read<PixelRGB32>(FileDataI16, std::vector<int16_t>{-1}, 12),
            (std::vector<PixelRGB32>{{0, 0, 0, 0}}));
  // A depth outside 8 to 16 counts as none.
  EXPECT_EQ(Read<PixelU8>(FileDataU16, std::vector<uint16_t>{40000}, 40), Bytes{156});
}

TEST(FileConverters, WideAndFloatValuesAreClamped) {
  EXPECT_EQ(Read<PixelU16>(FileDataU32, std::vector<uint32_t>{70000}), std::vector<uint16_t>{65535});
  EXPECT_EQ(Read<PixelI16>(FileDataU32, std::vector<uint32_t>{70000}), std::vector<int16_t>{32767});
  EXPECT_EQ(Read<PixelU8>(FileDataU32, std::vector<uint32_t>{70000}), Bytes{255});
  EXPECT_EQ(Read<PixelI16>(FileDataI32, std::vector<int32_t>{-40000}), std::vector<int16_t>{-32768});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Floats are cut towards zero, not rounded, so 254.9 gives 254 and -1.7 below gives -1, not -2.
  // NaN has to come out as 0.
  EXPECT_EQ(Read<PixelU8>(FileDataFloat32, std::vector<float>{-0.7f, 254.9f, nan}), (Bytes{0, 254, 0}));
  EXPECT_EQ(Read<PixelI16>(FileDataFloat32, std::vector<float>{-1.7f}), std::vector<int16_t>{-1});
  EXPECT_EQ(Read<PixelRGBU64>(FileDataFloat32, std::vector<float>{1e10f}),
            (std::vector<PixelRGBU64>{{65535, 65535, 65535, 0}}));
  const std::vector<PixelComplex64> complex{{3, 4}};
  // A complex value becomes its magnitude, sqrt(3*3 + 4*4) = 5, in a grey image and in the
  // luminance field of an HSL one.
  EXPECT_EQ(Read<PixelU8>(FileDataComplex64, complex), Bytes{5});
  EXPECT_EQ(Read<PixelFloat32>(FileDataComplex64, complex), std::vector<float>{5});
  EXPECT_EQ(Read<PixelHSL32>(FileDataComplex64, complex), (std::vector<PixelHSL32>{{5, 0, 0, 0}}));
  // Halves of 24 bits each: (3, 4) again.
  const std::vector<PixelComplexU48> halves{{{3, 0, 0, 4, 0, 0}}};
  EXPECT_EQ(Read<PixelComplex64>(FileDataComplexU48, halves), (std::vector<PixelComplex64>{{5, 0}}));
}

TEST(FileConverters, ColourPixelsAreReorderedAndGreyed) {
  const std::vector<PixelRGB32> rgb{{10, 20, 30, 40}};
  EXPECT_EQ(Read<PixelU8>(FileDataRGB32, rgb), Bytes{20});
  EXPECT_EQ(Read<PixelFloat32>(FileDataRGB32, rgb), std::vector<float>{20});
  EXPECT_EQ(Read<PixelRGBU64>(FileDataRGB32, rgb), (std::vector<PixelRGBU64>{{10, 20, 30, 40}}));
  // Red is 30, the third field. Luminance is 0.299*30 + 0.587*20 + 0.114*10 = 21.9, saturation
  // (30-10)/(30+10) of 255 = 127.5, and hue 30 degrees of 360 on a scale of 256 = 21.3; rounded,
  // 22, 128 and 21. The grey value 20 above is not weighted like this.
  EXPECT_EQ(Read<PixelHSL32>(FileDataRGB32, rgb), (std::vector<PixelHSL32>{{22, 128, 21, 40}}));
  // The file holds red first and the image blue first, so the outer bytes swap; the alpha that the
  // file lacks becomes 0.
  EXPECT_EQ(Read<PixelRGB32>(FileDataRGB24, Bytes{30, 20, 10}, 0, 1),
            (std::vector<PixelRGB32>{{10, 20, 30, 0}}));
  // Each channel has 5 bits and is shifted up by 3, so a full 31 gives 248 and not 255. The top
  // bit belongs to no channel and does not reach alpha.
  EXPECT_EQ(Read<PixelRGB32>(FileDataC16, std::vector<uint16_t>{0x7FFF, 0x8000}),
            (std::vector<PixelRGB32>{{248, 248, 248, 0}, {0, 0, 0, 0}}));
  EXPECT_EQ(Read<PixelU16>(FileDataHSL32, std::vector<PixelHSL32>{{100, 0, 0, 0}}),
            std::vector<uint16_t>{100});
  const std::vector<uint16_t> rgb48{1000, 2000, 3000};
  EXPECT_EQ(Read<PixelRGBU64>(FileDataRGB48, rgb48, 0, 1), (std::vector<PixelRGBU64>{{3000, 2000, 1000, 0}}));
  EXPECT_EQ(Read<PixelU16>(FileDataRGB48, rgb48, 0, 1), std::vector<uint16_t>{2000});
  EXPECT_EQ(Read<PixelI16>(FileDataRGB48, rgb48, 0, 1), std::vector<int16_t>{2000});
  EXPECT_EQ(Read<PixelRGBU64>(FileDataRGBU64Reversed, std::vector<uint16_t>{1, 2, 3, 4}, 0, 1),
            (std::vector<PixelRGBU64>{{3, 2, 1, 4}}));
}

TEST(FileConverters, PalettesColourOnlyColourImages) {
  const PaletteEntry palette[] = {{255, 0, 0}, {0, 0, 255}};
  const Bytes indexes{0, 1, 2};
  // Index 2 lies past the two palette entries and falls back to a grey of its own value.
  EXPECT_EQ(Read<PixelRGB32>(FileDataU8, indexes, 0, -1, palette),
            (std::vector<PixelRGB32>{{0, 0, 255, 0}, {255, 0, 0, 0}, {2, 2, 2, 0}}));
  // Pure red weighs 0.299*255 = 76 and pure blue 0.114*255 = 29, with blue's hue 240/360*256 =
  // 171. Index 200 has no entry, so it becomes luminance alone.
  EXPECT_EQ(Read<PixelHSL32>(FileDataU8, Bytes{0, 1, 200}, 0, -1, palette),
            (std::vector<PixelHSL32>{{76, 255, 0, 0}, {29, 255, 171, 0}, {200, 0, 0, 0}}));
  EXPECT_EQ(Read<PixelI16>(FileDataU8, indexes, 0, -1, palette), (std::vector<int16_t>{0, 1, 2}));
  // The palette (0,0,0), (1,1,1) is the identity ramp: the bits stay 0 and 1.
  const PaletteEntry ramp[] = {{0, 0, 0}, {1, 1, 1}};
  EXPECT_EQ(Read<PixelRGB32>(FileData1Bit, Bytes{0x80}, 0, 2, ramp),
            (std::vector<PixelRGB32>{{1, 1, 1, 0}, {0, 0, 0, 0}}));
  const PaletteEntry blackWhite[] = {{0, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(Read<PixelRGB32>(FileData1Bit, Bytes{0x80}, 0, 2, blackWhite),
            (std::vector<PixelRGB32>{{255, 255, 255, 0}, {0, 0, 0, 0}}));
}

TEST(Palettes, GrowWithBlackAndShrinkFromTheEnd) {
  Palette palette{{1, 2, 3}, {4, 5, 6}};
  ResizePalette(palette, 5);
  EXPECT_EQ(palette, (Palette{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  ResizePalette(palette, 2);
  EXPECT_EQ(palette, (Palette{{1, 2, 3}, {4, 5, 6}}));
  // 2^32 does not fit 32 bits and would turn into 0 if cut to them.
  EXPECT_THROW(ResizePalette(palette, uint64_t{1} << 32), KPLIBError_enum);
  EXPECT_EQ(Hsl32OfPaletteEntry({255, 0, 0}), (PixelHSL32{76, 255, 0, 0}));
  EXPECT_EQ(Hsl32OfPaletteEntry({9, 9, 9}), (PixelHSL32{9, 0, 0, 0}));
}

TEST(FileConverters, ChoiceAndRefusals) {
  const TestImage image(QZ_IMAGE_U8, 2, 1);
  for (uint32_t format : {4u, 9u, 16u, 21u}) {
    EXPECT_THROW(CreateFromFileDataConverter(*image, {}, 8, format, 0), KPLIBError_enum) << format;
  }
  for (ImageType type : kAllImageTypes) {
    const TestImage same(type, 2, 1);
    // Indexed by the image type, so the order has to follow the enum's values. A null result means
    // that file and image pixels already match, whereas a refused format throws.
    const uint32_t formats[] = {FileDataU8,    FileDataI16,   FileDataFloat32, FileDataComplex64,
                                FileDataRGB32, FileDataHSL32, FileDataRGBU64,  FileDataU16};
    EXPECT_EQ(CreateFromFileDataConverter(*same, {}, 16, formats[type], 0), nullptr) << type;
  }
  // Complex data shows as its display rendering in RGB32.
  const TestImage colour(QZ_IMAGE_RGB32, 2, 1);
  const FileConverter complex = CreateFromFileDataConverter(*colour, {}, 16, FileDataComplex64, 0);
  const PixelComplex64 values[] = {{0, 0}, {30, 40}};
  std::memcpy(complex->GetRowBuffer(), values, sizeof values);
  complex->ConvertRow(0);
  complex->Finish();
  EXPECT_EQ(colour->width, 2);

  try {
    CreateFromU8FileDataConverterForFrames(*image, 2);
    // The copy carries the bad type, so the real image keeps its own for when it is released.
    Image record = *image;
    record.pixelType = static_cast<ImageType>(8);
    CreateFromRGB32FileDataConverterForFrames(record, 8);
    ADD_FAILURE() << "type 8 was taken";
  } catch (KPLIBError_enum status) {
    EXPECT_EQ(status, QZ_ERROR_INVALID_IMAGE_TYPE);
  }
}

TEST(FileConverters, WritingReordersAndLeavesPadding) {
  const TestImage rgb = ImageOf<PixelRGB32>({{{10, 20, 30, 40}}});
  const FileConverter toRgb24 = CreateToFileDataConverter(*rgb, 5, FileDataRGB24);
  // One RGB24 pixel takes 3 of the 5 bytes; the marks in the last two must survive the conversion.
  std::memset(toRgb24->GetRowBuffer() + 3, 0x77, 2);
  toRgb24->ConvertRow(0);
  EXPECT_EQ(Bytes(toRgb24->GetRowBuffer(), toRgb24->GetRowBuffer() + 5), (Bytes{30, 20, 10, 0x77, 0x77}));
  const TestImage wide = ImageOf<PixelRGBU64>({{{1, 2, 3, 4}}});
  const FileConverter toRgb48 = CreateToFileDataConverter(*wide, 6, FileDataRGB48);
  toRgb48->ConvertRow(0);
  uint16_t samples[3];
  std::memcpy(samples, toRgb48->GetRowBuffer(), 6);
  EXPECT_EQ(std::vector<uint16_t>(samples, samples + 3), (std::vector<uint16_t>{3, 2, 1}));
  const TestImage hsl = ImageOf<PixelHSL32>({{{90, 0, 0, 5}}});
  const FileConverter fromHsl = CreateToFileDataConverter(*hsl, 3, FileDataRGB24);
  fromHsl->ConvertRow(0);
  // Three equal bytes: what the colour conversion makes of the luminance.
  const TestImage converted(QZ_IMAGE_RGB32, 1, 1);
  // The expected grey comes from Convert and not from a literal, so file writing and in-memory
  // conversion have to agree.
  ASSERT_EQ(Convert(hsl, converted), QZ_OK);
  const uint8_t grey = converted.at<PixelRGB32>(0, 0).red;
  EXPECT_EQ(Bytes(fromHsl->GetRowBuffer(), fromHsl->GetRowBuffer() + 3), (Bytes{grey, grey, grey}));
  EXPECT_THROW(CreateToFileDataConverter(*TestImage(QZ_IMAGE_U8, 1, 1), 3, FileDataRGB24), KPLIBError_enum);
  // This layout can be read, as tested above, but not written.
  EXPECT_THROW(CreateToFileDataConverter(*wide, 8, FileDataRGBU64Reversed), KPLIBError_enum);
}

}  // namespace
}  // namespace qz::test
