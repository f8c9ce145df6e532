// Every kind of PNG file that another writer makes, read into every image type, against a model of the
// reading rules that works from the samples that the file was written with.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <random>

#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Builds small PNG files with libpng, reads each back through ReadImage into the listed image
// types, and compares the pixels with a model computed straight from the written samples.
// MakeSource draws reproducible random samples and WritePng encodes them. On the model side,
// SixteenBitSamples and PaletteInUse derive what the reader should see, FilePixelAt classifies one
// pixel, and Place converts it for the target type. The model works from the PngSource and not
// from the encoded bytes, so a change to a conversion rule in the reader needs the matching change
// here.
struct Rgb {
  uint8_t red, green, blue;
};

// A file as the writer made it: the samples of each pixel in file order, and the chunks around them.
struct PngSource {
  int colourType = PNG_COLOR_TYPE_GRAY;
  int depth = 8;
  bool interlaced = false;
  // The model functions do not look at this flag, so a tRNS chunk is expected to leave the pixels
  // that are read unchanged.
  bool transparency = false;
  bool significantBits = false;
  bool highBytesOnly = false;  // 16-bit samples of 8-bit data times 256
  int width = 9;
  int height = 6;
  // Row by row with the channels of a pixel side by side; for the palette type each value is an
  // index.
  std::vector<uint32_t> samples;  // width x height x channels
  std::vector<Rgb> palette;
  // Filled in for each source, but written and applied by the model only when significantBits is
  // set.
  png_color_8 sbit{};

  // Grey and palette files both have one value per pixel and fall to the default.
  int channels() const {
    switch (colourType) {
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
      case PNG_COLOR_TYPE_RGB:
        return 3;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
      default:
        return 1;
    }
  }
  // In a 9-pixel-wide RGB source, the green of pixel (2, 1) is at (1 * 9 + 2) * 3 + 1 = 34.
  uint32_t sample(int x, int y, int channel) const { return samples[(y * width + x) * channels() + channel]; }
  std::string name() const {
    return "colour type " + std::to_string(colourType) + ", depth " + std::to_string(depth) +
           (interlaced ? ", interlaced" : "") + (transparency ? ", tRNS" : "") +
           (significantBits ? ", sBIT" : "") + (highBytesOnly ? ", high bytes only" : "");
  }
};

// The same arguments and seed give the same source on each run, because std::mt19937 has a
// sequence fixed by the standard. A failure can therefore be repeated from its place in the test's
// loops.
PngSource MakeSource(int colourType, int depth, bool interlaced, bool transparency, bool significantBits,
                     bool highBytesOnly, uint32_t seed) {
  PngSource source;
  source.colourType = colourType;
  source.depth = depth;
  source.interlaced = interlaced;
  source.transparency = transparency;
  source.significantBits = significantBits;
  source.highBytesOnly = highBytesOnly;
  std::mt19937 random(seed);
  const uint32_t levels = 1u << depth;
  source.samples.resize(static_cast<size_t>(source.width * source.height * source.channels()));
  // With highBytesOnly the low byte is zero, for example 0xAB00. SixteenBitSamples takes that
  // pattern as a sign of swapped bytes.
  for (uint32_t& sample : source.samples) sample = highBytesOnly ? (random() % 256) << 8 : random() % levels;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    // One entry short of the indices, or 200 of 256: the indices past the table show as grey.
    const uint32_t entries = depth == 8 ? 200 : std::max(1u, levels - 1);
    // Braced initialisation evaluates from left to right, so red, green and blue take three
    // successive draws in a fixed order.
    for (uint32_t i = 0; i < entries; ++i)
      source.palette.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
  }
  const bool wide = depth == 16;
  // sBIT values have to lie between 1 and the sample depth: depth 1 gives 1, depth 4 gives 3 and
  // depth 8 gives 7. At 16 bits the colour channels get different counts, so a shift taken from
  // the wrong channel shows up in the pixels.
  source.sbit.gray = static_cast<png_byte>(wide ? 12 : std::max(1, std::min(depth, 8) - 1));
  source.sbit.red = static_cast<png_byte>(wide ? 12 : 7);
  source.sbit.green = static_cast<png_byte>(wide ? 16 : 6);
  source.sbit.blue = static_cast<png_byte>(wide ? 9 : 5);
  source.sbit.alpha = static_cast<png_byte>(wide ? 10 : 4);
  return source;
}

// Write callback for libpng. The io pointer is the std::string that WritePng registers with
// png_set_write_fn, and the explicit size keeps zero bytes in the data.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

// The file, written by the PNG codec itself.
std::string WritePng(const PngSource& source) {
  std::string file;
  const int depth = source.depth;
  // Rows are padded to whole bytes: 9 grey pixels of depth 1 take 9 bits, and (9 + 7) / 8 gives 2
  // bytes.
  const size_t rowBytes = (static_cast<size_t>(source.width) * source.channels() * depth + 7) / 8;
  // The bytes start at zero, which the packing of small samples below relies on, since it only ORs
  // bits in.
  std::vector<std::vector<png_byte>> rows(static_cast<size_t>(source.height),
                                          std::vector<png_byte>(rowBytes));
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      for (int c = 0; c < source.channels(); ++c) {
        const uint32_t sample = source.sample(x, y, c);
        const size_t at = static_cast<size_t>(x * source.channels() + c);
        if (depth == 16) {
          // PNG stores 16-bit samples with the high byte first.
          rows[y][2 * at] = static_cast<png_byte>(sample >> 8);
          rows[y][2 * at + 1] = static_cast<png_byte>(sample);
        } else if (depth == 8) {
          rows[y][at] = static_cast<png_byte>(sample);
        } else {
          const size_t bit = at * static_cast<size_t>(depth);
          // The leftmost sample goes into the highest bits. At depth 2, sample 5 starts at bit 10,
          // so it lands in byte 1 shifted left by 8 - 2 - 2 = 4.
          rows[y][bit / 8] |= static_cast<png_byte>(sample << (8 - depth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> rowPointers;
  // These pointers refer to the buffers inside rows, so rows must not change until png_write_image
  // is done.
  for (auto& row : rows) rowPointers.push_back(row.data());
  std::vector<png_color> colours;
  for (const Rgb& entry : source.palette) colours.push_back({entry.red, entry.green, entry.blue});
  const png_byte alphas[3] = {0, 128, 255};
  // Largest sample value of the depth, used to keep the transparent colour in range: at depth 1 it
  // is 1, so green and blue both become 1 instead of 2 and 3.
  const auto top = static_cast<png_uint_16>((1u << depth) - 1);
  png_color_16 transparent{0, 1, std::min<png_uint_16>(2, top), std::min<png_uint_16>(3, top), 1};

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in libpng jumps back to here, and the empty string tells the caller that writing
  // failed. The buffers are built before this point, so the jump skips no destructor of theirs,
  // and png and info are not reassigned between here and the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, AppendBytes, nullptr);
  // Indices past the palette are what this test is after.
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, static_cast<png_uint_32>(source.width), static_cast<png_uint_32>(source.height),
               depth, source.colourType, source.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (source.transparency) {
    const bool indexed = source.colourType == PNG_COLOR_TYPE_PALETTE;
    // A palette file takes one alpha per entry for at most the first three entries; at depth 1 the
    // palette has a single entry, so the count drops to 1. Other types name one transparent colour
    // instead.
    png_set_tRNS(png, info, indexed ? alphas : nullptr, indexed ? std::min<int>(3, int(colours.size())) : 0,
                 indexed ? nullptr : &transparent);
  }
  if (source.significantBits) png_set_sBIT(png, info, &source.sbit);
  // The palette, tRNS and sBIT have to be set before this call, which writes them ahead of the
  // image data.
  png_write_info(png, info);
  // Takes complete rows for interlaced files too and runs the Adam7 passes itself.
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

// The model.

// Rule R with the significant bits of 16: the rounded value of v / 256, at most 255.
uint8_t Reduce(uint32_t v) {
  // Bit 7 decides the rounding: 0x127F gives 0x12 and 0x1280 gives 0x13. The cap matters from
  // 0xFF80 up, where the sum is 256 and would wrap to 0.
  return static_cast<uint8_t>(std::min<uint32_t>(255, (v >> 8) + ((v >> 7) & 1)));
}

// Compares in 64 bits, so negative samples and large unsigned ones are limited before the
// narrowing cast: -5 into 0 to 255 gives 0, and 1000 gives 255.
template <class T>
T Clamp(int64_t v, int64_t low, int64_t high) {
  return static_cast<T>(std::clamp(v, low, high));
}

PixelHSL32 Hsl(uint32_t red, uint32_t green, uint32_t blue, uint8_t fourth) {
  PixelHSL32 pixel{};
  // The weights add up to 257000, so a grey of value v keeps luminance v, and the added 128000
  // rounds to nearest.
  pixel.luminance = static_cast<uint8_t>((76843 * red + 150859 * green + 29298 * blue + 128000) / 257000);
  const uint32_t r = 257 * red, g = 257 * green, b = 257 * blue;
  // Black would divide by zero and is given 0. Equal channels give 255 - 765 / 3 = 0, and a colour
  // with one channel at zero gives 255.
  pixel.saturation =
      r + g + b == 0 ? 0 : static_cast<uint8_t>(255 - (765 * uint64_t{std::min({r, g, b})}) / (r + g + b));
  // The leading 2.0 makes the whole expression floating point; in unsigned arithmetic a negative
  // result would wrap.
  const double x = 2.0 * r - g - b;
  const double y = (double(g) - double(b)) * 1.732050807569;
  // atan covers only half the circle and cannot take x = 0, so the vertical directions are set by
  // hand and a grey gets 0.
  double h = x != 0 ? std::atan(y / x) : y > 0 ? 1.570796326795 : y < 0 ? -1.570796326795 : 0;
  // Moves the angle into 0 to 2 pi: half a turn is added left of the axis, a full turn below it on
  // the right.
  if (y < 0 || x < 0) h += x < 0 ? 3.14159265359 : 6.28318530718;
  // The factor is 256 / (2 pi), so a full turn is 256 steps, and 0.5 rounds. Pure green has the
  // angle 2 pi / 3, which gives 85.83 and is cut to 85. Angles just short of a full turn reach 256
  // and are held at 255 below.
  h = h * 40.743666543153 + 0.5;
  pixel.hue = static_cast<uint8_t>(std::min(h, 255.0));
  pixel.spare = fourth;
  return pixel;
}

// A file pixel as the rules of the converters see it.
struct FilePixel {
  // Place treats the first two kinds as a single number, unsigned for kIndex and signed for
  // kSigned16, and the other three as colour.
  enum Kind { kIndex, kSigned16, kRgb8, kRgb16, kRgba16 } kind;
  uint32_t values[4];  // index or grey; the 16 bits of a signed sample; red, green, blue (and alpha)
};

// The palette that the reader builds, or none when it is not in use (absent or the identity ramp).
std::vector<Rgb> PaletteInUse(const PngSource& source) {
  std::vector<Rgb> palette;
  if (source.colourType == PNG_COLOR_TYPE_PALETTE) palette = source.palette;
  if (source.colourType == PNG_COLOR_TYPE_GRAY && source.depth < 16) {
    const uint32_t levels = 1u << source.depth;
    for (uint32_t i = 0; i < levels; ++i) {
      // Spreads the grey levels over 0 to 255: depth 2 gives 0, 85, 170 and 255. At depth 8 each
      // level maps to itself, so the ramp is dropped below as an identity.
      const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
      palette.push_back({v, v, v});
    }
  }
  // An empty palette passes as identity too, so types without a palette come out empty as well.
  bool identity = true;
  for (size_t i = 0; i < palette.size(); ++i)
    identity = identity && palette[i].red == i && palette[i].green == i && palette[i].blue == i;
  if (identity) palette.clear();
  return palette;
}

// The 16-bit samples as the reader hands them on: the byte order is guessed from all samples of the file,
// which has no texts of this library, and sBIT shifts them down when the order is the file's own.
std::vector<uint32_t> SixteenBitSamples(const PngSource& source) {
  uint32_t first = 0, second = 0;
  for (uint32_t sample : source.samples) {
    // ORing the bytes keeps the highest bit seen, so the widths compared below are those of the
    // largest high byte and the largest low byte.
    first |= sample >> 8;
    second |= sample & 0xFF;
  }
  // Samples made with highBytesOnly leave second at 0, so any nonzero high byte makes them look
  // swapped. Equal widths, as full-range samples normally give, keep the file's order.
  const bool looksLittleEndian = std::bit_width(first) > std::bit_width(second);
  const bool grey = source.channels() <= 2;
  const png_color_8& sbit = source.sbit;
  const bool scale = !looksLittleEndian && source.significantBits &&
                     (grey ? sbit.gray < 16 : sbit.red < 16 || sbit.green < 16 || sbit.blue < 16);
  // Each row follows the channel order in the file, so the sample index modulo the channel count
  // picks the shift.
  const int shifts[2][4] = {{16 - sbit.gray, 16 - sbit.alpha, 0, 0},
                            {16 - sbit.red, 16 - sbit.green, 16 - sbit.blue, 16 - sbit.alpha}};
  std::vector<uint32_t> samples = source.samples;
  for (size_t i = 0; i < samples.size(); ++i) {
    uint32_t v = samples[i];
    // Turns 0xAB00 back into the 8-bit value 0x00AB. No sBIT shift follows, because scale is false
    // whenever the bytes are swapped.
    if (looksLittleEndian) v = ((v & 0xFF) << 8) | (v >> 8);
    // With 12 significant bits 0xABCD becomes 0xABC.
    if (scale) v >>= shifts[grey ? 0 : 1][i % source.channels()];
    samples[i] = v;
  }
  return samples;
}

// Expects the samples after SixteenBitSamples for 16-bit files and the plain ones otherwise. The
// alpha of grey files and of 8-bit colour files is dropped here; only 16-bit RGBA carries it on.
FilePixel FilePixelAt(const PngSource& source, const std::vector<uint32_t>& samples, int x, int y) {
  const size_t at = static_cast<size_t>((y * source.width + x) * source.channels());
  const auto value = [&](int c) { return samples[at + static_cast<size_t>(c)]; };
  const bool wide = source.depth == 16;
  switch (source.colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      // The values not named are zero-initialised, which lets Place add up three values for any
      // kind.
      if (wide) return {FilePixel::kSigned16, {value(0)}};
      return {FilePixel::kIndex, {value(0)}};
    case PNG_COLOR_TYPE_PALETTE:
      return {FilePixel::kIndex, {value(0)}};
    case PNG_COLOR_TYPE_RGB:
      return {wide ? FilePixel::kRgb16 : FilePixel::kRgb8, {value(0), value(1), value(2), 0}};
    default:
      return {wide ? FilePixel::kRgba16 : FilePixel::kRgb8,
              {value(0), value(1), value(2), wide ? value(3) : 0}};
  }
}

// Places file pixel `p` into pixel (x, y) of `image`, by the rules of the converters.
void Place(const FilePixel& p, const std::vector<Rgb>& palette, Image& image, int x, int y) {
  const uint32_t* v = p.values;
  const bool colour =
      p.kind == FilePixel::kRgb8 || p.kind == FilePixel::kRgb16 || p.kind == FilePixel::kRgba16;
  const uint32_t sum = v[0] + v[1] + v[2];
  const uint32_t grey = sum / 3;  // rule G
  // Keeps the fraction that the integer grey loses: samples 1, 1, 0 give 0 there and about 0.667
  // here.
  const auto greyF = static_cast<float>(static_cast<double>(sum) / 3.0);
  // Reads the 16 bits as two's complement, so 0xFFFF becomes -1.
  const int16_t signedValue = static_cast<int16_t>(static_cast<uint16_t>(v[0]));
  const int64_t scalar = p.kind == FilePixel::kSigned16 ? signedValue : int64_t{v[0]};  // rule Q
  const bool wide = p.kind == FilePixel::kRgb16 || p.kind == FilePixel::kRgba16;
  // 16-bit colour is reduced channel by channel where 8 bits go out.
  const uint32_t r8 = wide ? Reduce(v[0]) : v[0], g8 = wide ? Reduce(v[1]) : v[1],
                 b8 = wide ? Reduce(v[2]) : v[2];
  const uint8_t a8 = p.kind == FilePixel::kRgba16 ? Reduce(v[3]) : 0;
  switch (image.pixelType) {
    case QZ_IMAGE_U8:
      // The channels are reduced before they are averaged, and the order matters: 192, 192, 64 in
      // 16 bits reduce to 1, 1, 0 and average to 0, while their average of 149 would reduce to 1.
      PixelsOf<PixelU8>(image).at(x, y) =
          colour ? static_cast<uint8_t>((r8 + g8 + b8) / 3) : Clamp<uint8_t>(scalar, 0, 255);
      break;
    case QZ_IMAGE_I16:
      // The cap keeps a bright colour from wrapping to a negative value: an average of 65535 is
      // stored as 32767.
      PixelsOf<PixelI16>(image).at(x, y) = colour ? static_cast<int16_t>(std::min<uint32_t>(grey, 32767))
                                                  : Clamp<int16_t>(scalar, -32768, 32767);
      break;
    case QZ_IMAGE_U16:
      // A U16 image takes a file's 16-bit grey as unsigned.
      PixelsOf<PixelU16>(image).at(x, y) =
          colour ? static_cast<uint16_t>(grey)
                 : static_cast<uint16_t>(p.kind == FilePixel::kSigned16 ? v[0] : scalar);
      break;
    case QZ_IMAGE_SGL:
      PixelsOf<PixelFloat32>(image).at(x, y) = colour ? greyF : static_cast<float>(scalar);
      break;
    case QZ_IMAGE_COMPLEX:
      PixelsOf<PixelComplex64>(image).at(x, y) = {colour ? greyF : static_cast<float>(scalar), 0.0f};
      break;
    case QZ_IMAGE_RGB32: {
      PixelRGB32 pixel{};
      if (colour) {
        pixel = {static_cast<uint8_t>(b8), static_cast<uint8_t>(g8), static_cast<uint8_t>(r8), a8};
      } else if (!palette.empty()) {
        // With a 200-entry table, index 230 is past the end and becomes the grey 230, 230, 230.
        const Rgb entry =
            v[0] < palette.size() ? palette[v[0]] : Rgb{uint8_t(v[0]), uint8_t(v[0]), uint8_t(v[0])};
        pixel = {entry.blue, entry.green, entry.red, 0};
      } else {
        // Negative 16-bit samples become black, and values above 255 become white.
        const uint8_t c = Clamp<uint8_t>(scalar, 0, 255);
        pixel = {c, c, c, 0};
      }
      PixelsOf<PixelRGB32>(image).at(x, y) = pixel;
      break;
    }
    case QZ_IMAGE_HSL32: {
      PixelHSL32 pixel{};
      if (colour) {
        // The conversion starts from the reduced 8-bit channels, even for 16-bit colour.
        pixel = Hsl(r8, g8, b8, a8);
      } else if (!palette.empty() && v[0] < palette.size()) {
        pixel = Hsl(palette[v[0]].red, palette[v[0]].green, palette[v[0]].blue, 0);
      } else {
        pixel = {Clamp<uint8_t>(scalar, 0, 255), 0, 0, 0};
      }
      PixelsOf<PixelHSL32>(image).at(x, y) = pixel;
      break;
    }
    case QZ_IMAGE_RGBU64: {
      PixelRGBU64 pixel{};
      if (colour) {
        pixel = {uint16_t(v[2]), uint16_t(v[1]), uint16_t(v[0]),
                 uint16_t(p.kind == FilePixel::kRgba16 ? v[3] : 0)};
      } else {
        // The palette is not consulted for this type, so index 3 gives 3 in each channel. Grey
        // samples of 0x8000 and above count as negative here and become 0, unlike in a U16 image.
        const uint16_t c = Clamp<uint16_t>(scalar, 0, 65535);
        pixel = {c, c, c, 0};
      }
      PixelsOf<PixelRGBU64>(image).at(x, y) = pixel;
      break;
    }
  }
}

// The file data format that the reader reports.
uint32_t ReportedFormat(const PngSource& source) {
  switch (source.colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      // Below 8 bits the code is the base-2 logarithm of the depth: 1, 2 and 4 give 0, 1 and 2.
      // Adding 0u makes the argument unsigned, as std::bit_width requires.
      return source.depth == 16  ? 6u
             : source.depth == 8 ? 3u
                                 : static_cast<uint32_t>(std::bit_width(0u + source.depth) - 1);
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return source.depth == 16 ? 6u : 3u;
    case PNG_COLOR_TYPE_RGB:
      return source.depth == 16 ? 18u : 8u;
    default:
      return source.depth == 16 ? 20u : 8u;
  }
}

TEST(PngFilesOfOtherWriters, EveryKindReadsIntoEveryTypeAsTheRulesSay) {
  const std::pair<int, std::vector<int>> kinds[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_RGB, {8, 16}},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},  {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
  };
  const TempDir folder;
  const std::string path = folder / "file.png";
  uint32_t seed = 1;
  for (const auto& [colourType, depths] : kinds) {
    for (const int depth : depths) {
      for (const bool interlaced : {false, true}) {
        for (const bool transparency : {false, true}) {
          // PNG does not allow a tRNS chunk in a type that has an alpha channel.
          if (transparency && (colourType & PNG_COLOR_MASK_ALPHA)) continue;
          // Variant 0 is plain, 1 adds sBIT and 2 fills only the high bytes.
          for (const int variant : {0, 1, 2}) {
            // The third variant has the samples that old files of this library had, in the other order.
            if (variant == 2 && depth != 16) continue;
            // The seed moves on with each file, so no two files share one; adding a case in the
            // middle changes the samples of those after it.
            const PngSource source =
                MakeSource(colourType, depth, interlaced, transparency, variant == 1, variant == 2, seed++);
            SCOPED_TRACE(source.name());
            const std::string file = WritePng(source);
            ASSERT_FALSE(file.empty());
            WriteFile(path, file);
            const std::vector<uint32_t> samples = depth == 16 ? SixteenBitSamples(source) : source.samples;
            const std::vector<Rgb> palette = PaletteInUse(source);
            for (const ImageType type : kAllImageTypes) {
              SCOPED_TRACE(testing::Message() << "image type " << type);
              const TestImage expected(type, source.width, source.height);
              for (int y = 0; y < source.height; ++y)
                for (int x = 0; x < source.width; ++x)
                  Place(FilePixelAt(source, samples, x, y), palette, *expected, x, y);
              // Starts at one pixel, so the comparison also shows that the reader takes the size
              // from the file.
              const TestImage read(type, 1, 1);
              // ReportedFormat does not return 99, so a reader that leaves the format unset fails
              // the check.
              uint32_t format = 99;
              ASSERT_EQ(ReadImage(read, path.c_str(), nullptr, 0, nullptr, &format, nullptr), QZ_OK);
              EXPECT_EQ(format, ReportedFormat(source));
              EXPECT_TRUE(SamePixels(read, expected));
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qz::test
