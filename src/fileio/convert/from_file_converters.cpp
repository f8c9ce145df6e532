// Converters from file rows into images, and the choice among them.
#include <cstring>

#include "core/image/lifecycle.h"
#include "core/image/pixel_view.h"
#include "fileio/convert/converter.h"
#include "fileio/convert/file_pixel_cast.h"
#include "pixel/convert/convert.h"

namespace qz {
namespace {

// Zeroing gives every byte a defined value even if a reader fills only part of the row. Size 0
// skips the memset, which must not be given a null pointer even for no bytes.
Block<uint8_t> NewRowBuffer(uint32_t rowBytes) {
  auto buffer = AllocateBlock<uint8_t>(rowBytes);
  if (rowBytes) std::memset(buffer.get(), 0, rowBytes);
  return buffer;
}

// The rules of a file's significant bits: with none, signed samples are clamped and the rest reduced as
// 16-bit samples.
CastRules RulesOfSignificantBits(uint32_t significantBits) {
  // Both 8 and 16 are inside the range. 12 gives a reduction for 12 bits with the flag false; 0, 7
  // and 17 all give the 16-bit reduction with the flag true.
  if (significantBits < 8 || significantBits > 16) return {BitDepthReduction::ForBitDepth(16), true};
  return {BitDepthReduction::ForBitDepth(static_cast<int>(significantBits)), false};
}

// Owns the one row buffer that the derived converters read. The same buffer serves each row, so
// the caller must fill it again before every ConvertRow.
class ReadingConverter : public FileIOConverterBase {
 public:
  explicit ReadingConverter(uint32_t rowBytes) : buffer_(NewRowBuffer(rowBytes)) {}
  uint8_t* GetRowBuffer() override { return buffer_.get(); }

 protected:
  Block<uint8_t> buffer_;
};

// Copies the pixel out because file pixels need not be aligned: the RGB24 pixel 5 starts at byte
// 15, and a uint16_t channel may not be read through a cast byte pointer. The offset is computed
// in size_t so that a long row does not overflow int.
template <class File>
File FilePixelAt(const uint8_t* row, int i) {
  File pixel;
  std::memcpy(&pixel, row + static_cast<size_t>(i) * sizeof(File), sizeof(File));
  return pixel;
}

// Fields are taken from the high end of each byte. With kBits 2 and i 5, bit is 10, so byte 1 is
// shifted right by 8 - 2 - 2 = 4 and masked with 3, which yields its bits 5-4.
template <int kBits>
uint8_t IndexAt(const uint8_t* row, int i) {
  const int bit = i * kBits;
  return static_cast<uint8_t>((row[bit / 8] >> (8 - kBits - bit % 8)) & ((1 << kBits) - 1));
}

// Pixel by pixel, for every pair but the palettes and complex data into RGB32.
template <class File, class Pixel>
class FromFileDataConverter final : public ReadingConverter {
 public:
  FromFileDataConverter(Image& image, uint32_t rowBytes, CastRules rules)
      : ReadingConverter(rowBytes), pixels_(PixelsOf<Pixel>(image)), rules_(rules) {}

  // The loop follows the image's width and not the buffer's size, so the row bytes given to the
  // constructor must cover that many file pixels.
  void ConvertRow(uint32_t row) override {
    Pixel* to = pixels_.row(row).data();
    const uint8_t* from = buffer_.get();
    const CastRules rules = rules_;
    const int width = pixels_.width();
    if constexpr (kIsSubByte<File>) {
      // The index itself is taken as an 8-bit grey value: a set 1-bit pixel enters the conversion
      // as 1, not as 255.
      for (int i = 0; i < width; ++i) to[i] = ConvertPixel<Pixel>(IndexAt<File::bits>(from, i), rules);
    } else {
      for (int i = 0; i < width; ++i) to[i] = FromFilePixel<Pixel>(FilePixelAt<File>(from, i), rules);
    }
  }

 private:
  PixelView<Pixel> pixels_;
  CastRules rules_;
};

// Indexes into a table of ready pixels; indexes past the palette's end are grey levels.
template <class Index, class Pixel>
class FromFileDataConverterWithPalette final : public ReadingConverter {
 public:
  FromFileDataConverterWithPalette(Image& image, std::span<const PaletteEntry> palette, uint32_t rowBytes)
      : ReadingConverter(rowBytes), pixels_(PixelsOf<Pixel>(image)) {
    // The table has an entry for every index that kBits can express, which is why ConvertRow needs
    // no bounds check. A 4-bit file with a 10-entry palette gets 16 entries, of which 10 to 15 are
    // the grey levels 10 to 15. Entries of a palette beyond the index range are stored but never
    // reached.
    constexpr size_t kIndexes = size_t{1} << kBits;
    table_.resize(std::max(palette.size(), kIndexes));
    for (size_t i = 0; i < table_.size(); ++i) {
      if (i < palette.size()) {
        // Both arms of the conditional are compiled for either Pixel, so Bytes must bring each to
        // the type Pixel. Only the arm that matches Pixel runs.
        table_[i] = std::is_same_v<Pixel, PixelRGB32> ? Bytes(Rgb32OfPaletteEntry(palette[i]))
                                                      : Bytes(Hsl32OfPaletteEntry(palette[i]));
      } else {
        const auto v = static_cast<uint8_t>(i);
        table_[i] =
            std::is_same_v<Pixel, PixelRGB32> ? Bytes(PixelRGB32{v, v, v, 0}) : Bytes(PixelHSL32{v, 0, 0, 0});
      }
    }
  }

  void ConvertRow(uint32_t row) override {
    Pixel* to = pixels_.row(row).data();
    const uint8_t* from = buffer_.get();
    const Pixel* table = table_.data();
    const int width = pixels_.width();
    if constexpr (kBits == 8) {
      for (int i = 0; i < width; ++i) to[i] = table[from[i]];
    } else {
      for (int i = 0; i < width; ++i) to[i] = table[IndexAt<kBits>(from, i)];
    }
  }

 private:
  static constexpr int kBits = [] {
    if constexpr (kIsSubByte<Index>)
      return Index::bits;
    else
      return 8;
  }();

  template <class From>
  static Pixel Bytes(From pixel) {
    Pixel to;
    std::memcpy(&to, &pixel, sizeof to);
    return to;
  }

  PixelView<Pixel> pixels_;
  Vector<Pixel> table_;
};

// Complex data fills a complex image, whose display rendering becomes the RGB32 image's pixels at the end.
// The image keeps what the file gave it beside the pixels.
template <class File>
class FromFileDataConverterComplexToRGB32 final : public FileIOConverterBase {
 public:
  // The complex image gets the destination's size, so the destination must already have its final
  // width and height. It must also outlive the converter, which keeps a reference to it until
  // Finish.
  FromFileDataConverterComplexToRGB32(Image& image, uint32_t rowBytes)
      : destination_(image),
        complex_(MakeImage({QZ_IMAGE_COMPLEX, image.width, image.height})),
        inner_(*complex_, rowBytes, CastRules{}) {}

  uint8_t* GetRowBuffer() override { return inner_.GetRowBuffer(); }
  // Rows go into the complex image only. The destination's pixels are not written before Finish,
  // so a reader that leaves out that call leaves them as they were.
  void ConvertRow(uint32_t row) override { inner_.ConvertRow(row); }

  // A failure here is not the reader's: the rows were read.
  void Finish() override {
    try {
      RenderComplexDisplay(*complex_, destination_);
    } catch (...) {
    }
  }

 private:
  Image& destination_;
  // Must stay declared before inner_, which is constructed from this image and writes into it;
  // members are initialised in the order of their declaration and destroyed in reverse.
  AutoKPImage complex_;
  FromFileDataConverter<File, PixelComplex64> inner_;
};

// Turns the run-time code into a compile-time type: the visitor gets a value-initialised pixel as
// a tag and uses only its type. All its instantiations must return the same type, since the return
// type is deduced from every case. FileDataRGBPlanar has no case and throws like an unknown code.
template <class Visit>
decltype(auto) VisitFileDataFormat(uint32_t format, Visit&& visit) {
  switch (format) {
    case FileData1Bit:
      return visit(SubBytePixel<1>{});
    case FileData2Bit:
      return visit(SubBytePixel<2>{});
    case FileData4Bit:
      return visit(SubBytePixel<4>{});
    case FileDataU8:
      return visit(PixelU8{});
    case FileDataU16:
      return visit(PixelU16{});
    case FileDataI16:
      return visit(PixelI16{});
    case FileDataC16:
      return visit(PixelC16{});
    case FileDataRGB24:
      return visit(PixelRGB24{});
    case FileDataU32:
      return visit(PixelU32{});
    case FileDataI32:
      return visit(PixelI32{});
    case FileDataRGB32:
      return visit(PixelRGB32{});
    case FileDataFloat32:
      return visit(PixelFloat32{});
    case FileDataComplexU48:
      return visit(PixelComplexU48{});
    case FileDataComplex64:
      return visit(PixelComplex64{});
    case FileDataHSL32:
      return visit(PixelHSL32{});
    case FileDataRGB48:
      return visit(PixelRGB48{});
    case FileDataRGBU64:
      return visit(PixelRGBU64{});
    case FileDataRGBU64Reversed:
      return visit(PixelRGBU64Reversed{});
  }
  throw QZ_ERROR_UNSUPPORTED_FILE_DATA_TYPE;
}

// The file rows that are the image's own rows.
bool IsImageLayout(uint32_t format, ImageType type) {
  switch (format) {
    case FileDataU8:
      return type == QZ_IMAGE_U8;
    case FileDataU16:
      return type == QZ_IMAGE_U16;
    case FileDataI16:
      return type == QZ_IMAGE_I16;
    case FileDataRGB32:
      return type == QZ_IMAGE_RGB32;
    case FileDataFloat32:
      return type == QZ_IMAGE_SGL;
    case FileDataComplex64:
      return type == QZ_IMAGE_COMPLEX;
    case FileDataHSL32:
      return type == QZ_IMAGE_HSL32;
    case FileDataRGBU64:
      return type == QZ_IMAGE_RGBU64;
    default:
      return false;
  }
}

// The compile-time conditions keep the palette and complex converters from being instantiated for
// pairs that they cannot serve. The run-time palette test comes on top of them.
template <class File, class Pixel>
FileConverter MakeConverter(Image& image, std::span<const PaletteEntry> palette, uint32_t rowBytes,
                            const CastRules& rules) {
  constexpr bool kIndexed = kIsSubByte<File> || std::is_same_v<File, PixelU8>;
  constexpr bool kColoured = std::is_same_v<Pixel, PixelRGB32> || std::is_same_v<Pixel, PixelHSL32>;
  constexpr bool kComplex = std::is_same_v<File, PixelComplex64> || std::is_same_v<File, PixelComplexU48>;
  if constexpr (kIndexed && kColoured) {
    // An empty palette or an identity ramp goes on to the plain converter, which treats the
    // indexes as grey values. With any other palette the rules play no part, because the table
    // already holds finished pixels.
    if (!palette.empty() && !IsIdentityRamp(palette))
      return FileConverter(new FromFileDataConverterWithPalette<File, Pixel>(image, palette, rowBytes));
  }
  if constexpr (kComplex && std::is_same_v<Pixel, PixelRGB32>) {
    return FileConverter(new FromFileDataConverterComplexToRGB32<File>(image, rowBytes));
  } else {
    return FileConverter(new FromFileDataConverter<File, Pixel>(image, rowBytes, rules));
  }
}

// Does not ask IsImageLayout, so grey frames get a copying converter even for a U8 image. That
// keeps the promise that the frame factories never return none.
template <class File>
FileConverter MakeFrameConverter(Image& image, uint32_t rowBytes) {
  return VisitPixelType(image.pixelType, [&]<class Pixel>(Pixel) {
    return FileConverter(new FromFileDataConverter<File, Pixel>(image, rowBytes, CastRules{}));
  });
}

}  // namespace

FileConverter CreateFromFileDataConverter(Image& image, std::span<const PaletteEntry> palette,
                                          uint32_t rowBytes, uint32_t format, uint32_t significantBits) {
  if (format == FileDataRGBPlanar) throw QZ_ERROR_UNSUPPORTED_FILE_DATA_TYPE;
  return VisitFileDataFormat(format, [&]<class File>(File) -> FileConverter {
    // Decided before the palette is looked at: 8-bit indexes read into a U8 image stay indexes,
    // and the palette has no effect on them.
    if (IsImageLayout(format, image.pixelType)) return nullptr;
    const CastRules rules = RulesOfSignificantBits(significantBits);
    return VisitPixelType(image.pixelType, [&]<class Pixel>(Pixel) {
      return MakeConverter<File, Pixel>(image, palette, rowBytes, rules);
    });
  });
}

FileConverter CreateFromU8FileDataConverterForFrames(Image& image, uint32_t rowBytes) {
  return MakeFrameConverter<PixelU8>(image, rowBytes);
}

FileConverter CreateFromRGB32FileDataConverterForFrames(Image& image, uint32_t rowBytes) {
  return MakeFrameConverter<PixelRGB32>(image, rowBytes);
}

}  // namespace qz
