// Damaged and hostile files: every refusal has its code, and no file is read past its end.
#include <gtest/gtest.h>

#include <functional>

#include "jpeg2000/codec_support.h"
#include "jpeg2000/exceptions.h"
#include "qzocore/status.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

// A view without ownership: the string must outlive it and stay unchanged.
std::span<const uint8_t> Bytes(const std::string& file) {
  return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Decodes into a buffer sized from the image header box, as the file class does.
void DecodeAsTheFileClassDoes(const std::string& file) {
  // The buffer is sized from the header box alone, while the codestream states its own size and
  // depth. The decoder must therefore refuse a codestream that disagrees, or it would write past
  // these rows.
  JP2HeaderInfo info;
  ReadJP2HeaderFrom(Bytes(file), info, false);
  const bool wide = info.bitDepth > 8;
  // Three components count as colour whatever their sign; any other number is taken as grey.
  uint32_t format = info.components == 3 ? (wide ? JP2FormatRGB16 : JP2FormatRGB8)
                    : wide               ? (info.isSigned ? JP2FormatGrey16Signed : JP2FormatGrey16)
                                         : JP2FormatGrey8;
  const uint64_t stride = JP2FormatRowStride(format, info.width);
  std::vector<uint8_t> buffer(stride * info.height);
  uint8_t* cursor = buffer.data();
  JP2ImageDesc image;
  image.rowCursor = &cursor;
  image.width = info.width;
  image.height = info.height;
  image.outputFormat = format;
  DecodeJP2ImageFrom(Bytes(file), image);
}

// Turns what `run` throws into text that can be compared. Handlers are tried in order, so the one
// that keeps the code stands before the one for BException, which gives the kind alone. Other
// exceptions pass through and fail the test.
std::string Outcome(const std::function<void()>& run) {
  try {
    run();
  } catch (const CodedException& e) {
    return std::string(e.kind()) + " " + std::to_string(e.code());
  } catch (const BException& e) {
    return e.kind();
  } catch (KPLIBError_enum status) {
    return "status " + std::to_string(uint32_t(status));
  }
  return "none";
}

// Must build the same text as the first handler of Outcome, since the expected and the actual
// outcome are compared as strings.
std::string Kind(const CodedException& e) { return std::string(e.kind()) + " " + std::to_string(e.code()); }

std::string OurFile(const Samples& samples) {
  const TempDir dir;
  EncodeFile(samples, dir / "x.jp2");
  return ReadFile(dir / "x.jp2");
}

// Gives the first match. A miss fails the test but does not stop it, so the caller goes on with
// npos.
size_t Find(const std::string& file, const std::string& what) {
  const size_t at = file.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  return at;
}

// Inserts a tile-part header segment behind the SOT segment and counts it in Psot.
std::string InsertInTilePart(std::string file, const std::string& segment) {
  // Psot lies 6 bytes behind the start of the marker, after marker, length and tile index, and the
  // whole segment takes 12 bytes. Inserting 9 bytes raises Psot by 9; without that the tile-part
  // would seem to end 9 bytes early.
  const size_t sot = Find(file, "\xFF\x90");
  uint32_t psot = 0;
  for (int i = 0; i < 4; ++i) psot = psot << 8 | uint8_t(file[sot + 6 + i]);
  psot += uint32_t(segment.size());
  for (int i = 0; i < 4; ++i) file[sot + 6 + i] = char(psot >> (24 - 8 * i));
  return file.insert(sot + 12, segment);
}

TEST(DamagedFiles, EveryRefusalHasItsCode) {
  const std::string good = OurFile(NoiseSamples(JP2FormatRGB8, 40, 24));
  // The offsets for both boxes point at the first byte of the content, behind the four letters of
  // the type. Those for marker segments skip two bytes of marker and two of length.
  const size_t ihdr = Find(good, "ihdr") + 4;
  const size_t colr = Find(good, "colr") + 4;
  const size_t siz = Find(good, "\xFF\x51") + 4;  // Rsiz
  const size_t cod = Find(good, "\xFF\x52") + 4;  // Scod
  const size_t qcd = Find(good, "\xFF\x5C") + 4;  // Sqcd
  const size_t sot = Find(good, "\xFF\x90") + 4;  // Isot
  // Behind Rsiz (2 bytes) come eight 32-bit sizes and offsets (32) and the number of components
  // (2).
  const size_t component0 = siz + 2 + 32 + 2;     // Ssiz of the first component
  struct Patch {
    const char* name;
    std::function<void(std::string&)> apply;
    std::string expected;
  };
  // Overwrites without changing the file's length, so the box and segment lengths around the patch
  // stay true.
  auto set = [](size_t at, std::string bytes) {
    return [at, bytes](std::string& f) { f.replace(at, bytes.size(), bytes); };
  };
  // Used with `qcd - 4`, the start of the QCD marker itself, so the new segment lands between two
  // whole segments of the main header.
  auto insertAt = [](size_t at, std::string bytes) {
    return [at, bytes](std::string& f) { f.insert(at, bytes); };
  };
  // Patches damage one field at a time, so that the expected code can come from that check alone.
  // Stored values are often offset: depth byte 0x1F means 32 bits, and block exponent 9 means
  // 2^11. In "too few steps", 0x42 selects two-byte steps, so the same segment holds only half as
  // many.
  const Patch patches[] = {
      {"not a signature box", set(4, "jP2 "), Kind(DJP2FileException(0))},
      {"wrong signature", set(8, "\x0D\x0A\x87\x0B"), Kind(DJP2FileException(1))},
      {"no jp2 brand",
       [](std::string& f) {
         // Behind the signature box of 12 bytes, the file type box has its brand at 20 and its
         // first compatible brand at 28; neither may say jp2 here.
         f.replace(20, 4, "jpx ");
         f.replace(28, 4, "jpx ");
       },
       Kind(DJP2FileException(3))},
      {"zero height", set(ihdr, std::string(4, '\0')), Kind(DJP2BoxException(5))},
      {"no components", set(ihdr + 8, std::string(2, '\0')), Kind(DJP2BoxException(6))},
      {"compression type", set(ihdr + 11, "\x08"), Kind(DJP2BoxException(7))},
      {"colour by profile", set(colr, "\x02"),
       "status " + std::to_string(uint32_t(QZ_ERROR_JPEG2000_COLORSPACE_METHOD))},
      {"codestream wider than its header box", set(siz + 2, std::string("\x00\x00\x00\x29", 4)),
       Kind(DJP2CSException(kBufferMismatch))},
      {"image offset", set(siz + 10, std::string("\x00\x00\x00\x01", 4)),
       Kind(DJP2CSException(kBufferMismatch))},
      {"16-bit codestream in an 8-bit header", set(component0, "\x0F"),
       Kind(DJP2CSException(kBufferMismatch))},
      {"size above 2^31", set(siz + 2, "\x80"), Kind(DJP2MarkerException(1))},
      {"zero tile width", set(siz + 18, std::string(4, '\0')), Kind(DJP2CSException(kBadGeometry))},
      {"zero sub-sampling", set(component0 + 1, std::string(1, '\0')), Kind(DJP2CSException(kBadGeometry))},
      {"32-bit components", set(component0, "\x1F"), Kind(DJP2MarkerException(kPrecisionTooHigh))},
      {"start of packet markers", set(cod, "\x02"), Kind(DJP2CSUnsuppException(0))},
      {"end of packet header markers", set(cod, "\x04"), Kind(DJP2CSUnsuppException(1))},
      {"progression order 5", set(cod + 1, "\x05"), Kind(DJP2MarkerException(2))},
      {"no layers", set(cod + 2, std::string(2, '\0')), Kind(DJP2CSException(kBadGeometry))},
      {"two layers", set(cod + 2, std::string("\x00\x02", 2)),
       "status " + std::to_string(uint32_t(QZ_ERROR_JPEG2000_MULTIPLE_LAYERS))},
      {"colour transform 2", set(cod + 4, "\x02"), Kind(DJP2CSUnsuppException(kUnknownCodingMode))},
      {"33 levels", set(cod + 5, "\x21"), Kind(DJP2MarkerException(3))},
      {"code-block width 2^11", set(cod + 6, "\x09"), Kind(DJP2MarkerException(4))},
      {"code-block height 2^11", set(cod + 7, "\x09"), Kind(DJP2MarkerException(5))},
      {"code-blocks of 2^16 samples", set(cod + 6, "\x08\x06"),
       Kind(DJP2MarkerException(kCodeBlockTooLarge))},
      {"high-throughput blocks", set(cod + 8, "\x40"), Kind(DJP2CSUnsuppException(kUnknownCodingMode))},
      {"mixed block coders", set(cod + 8, "\x80"), Kind(DJP2CSUnsuppException(kUnknownCodingMode))},
      {"wavelet 2", set(cod + 9, "\x02"), Kind(DJP2MarkerException(6))},
      {"too few steps", set(qcd, "\x42"), Kind(DJP2CSException(7))},
      {"tile index past the grid", set(sot, std::string("\x00\x01", 2)), Kind(DJP2CSException(0))},
      {"region of interest", insertAt(qcd - 4, std::string("\xFF\x5E\x00\x05\x00\x00\x03", 7)),
       Kind(DJP2CSUnsuppException(4))},
      {"packed packet headers", insertAt(qcd - 4, std::string("\xFF\x60\x00\x03\x00", 5)),
       Kind(DJP2CSUnsuppException(2))},
      {"region of interest in a tile",
       [](std::string& f) { f = InsertInTilePart(f, std::string("\xFF\x5E\x00\x05\x00\x00\x03", 7)); },
       Kind(DJP2CSUnsuppException(4))},
      {"packed headers in a tile",
       [](std::string& f) { f = InsertInTilePart(f, std::string("\xFF\x61\x00\x03\x00", 5)); },
       Kind(DJP2CSUnsuppException(2))},
      {"progression change to order 5",
       [](std::string& f) {
         // Length 9 covers itself and one change of 7 bytes, whose last byte is the order; 5 is
         // one past the highest that exists.
         f = InsertInTilePart(f, std::string("\xFF\x5F\x00\x09\x00\x00\x00\x01\x06\x03\x05", 11));
       },
       Kind(DJP2MarkerException(kBadProgressionOrder))},
      {"segment length 1", insertAt(qcd - 4, std::string("\xFF\x64\x00\x01", 4)),
       Kind(DJP2MarkerException(0))},
  };
  for (const Patch& patch : patches) {
    // Starts from a fresh copy, because the offsets were measured in the undamaged file.
    std::string file = good;
    patch.apply(file);
    EXPECT_EQ(Outcome([&] { DecodeAsTheFileClassDoes(file); }), patch.expected) << patch.name;
  }
}

TEST(DamagedFiles, EveryTruncationIsRefusedOrLacksOnlyTheEnd) {
  const Samples samples = NoiseSamples(JP2FormatRGB8, 19, 11);
  const std::string good = OurFile(samples);
  for (size_t size = 0; size < good.size(); ++size) {
    // A copy and not a view of `good`, so that the bytes behind the cut are not there to be read
    // by mistake.
    const std::string file = good.substr(0, size);
    const std::string outcome = Outcome([&] { DecodeAsTheFileClassDoes(file); });
    // Only the end-of-codestream marker may be missing from a file that reads.
    if (outcome == "none") {
      // The end marker takes two bytes, so a shortened file that decodes must lack exactly those.
      EXPECT_EQ(size, good.size() - 2) << size;
    } else {
      // The space stands between kind and code, so an exception without a code fails here.
      EXPECT_NE(outcome.find(' '), std::string::npos) << size << ": " << outcome;
    }
  }
}

TEST(DamagedFiles, StepsBeyondTheComponentsLevelsAreIgnored) {
  const Samples samples = NoiseSamples(JP2FormatGrey8, 40, 24);
  std::string file = OurFile(samples);
  // Six more exponents than five levels need, behind the ones that the levels use.
  const size_t qcd = Find(file, "\xFF\x5C");
  // The length counts its own two bytes, so `qcd + 2 + length` is the first byte behind the
  // segment. Only the low byte is rewritten below, which is enough while the sum stays under 256.
  const size_t length = size_t(uint8_t(file[qcd + 2])) << 8 | uint8_t(file[qcd + 3]);
  file.insert(qcd + 2 + length, std::string(6, '\x08'));
  file[qcd + 3] = char(length + 6);
  const TempDir dir;
  WriteFile(dir / "x.jp2", file);
  EXPECT_TRUE(OurDecode(dir / "x.jp2").values == samples.values);
}

// The depth byte of the first column lies 7 bytes behind the start of "pclr", after the type, the
// entry count and the column count, and stores the depth less one. Entry 43 (0x2B) keeps its low
// bits, 0xB, and is scaled to 0xB0, or 176; its green stays 8 bits wide and reads 212.
TEST(DamagedFiles, PaletteEntriesAreScaledToEightBits) {
  const Samples indices = NoiseSamples(JP2FormatGrey8, 8, 8);
  const std::vector<JP2PaletteEntry> palette = RampPalette();
  const TempDir dir;
  EncodeFile(indices, dir / "x.jp2", {}, palette);
  std::string file = ReadFile(dir / "x.jp2");
  // Red becomes a column of 4-bit entries, which keep their low bits.
  file[Find(file, "pclr") + 7] = 3;
  JP2HeaderInfo info;
  ReadJP2HeaderFrom(Bytes(file), info, true);
  ASSERT_EQ(info.paletteCount, 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(info.palette[i].red, (i & 15) << 4) << i;
    EXPECT_EQ(info.palette[i].green, 255 - i) << i;
  }
  // An empty palette maps nothing.
  file.replace(Find(file, "pclr") + 4, 2, std::string(2, '\0'));
  EXPECT_EQ(Outcome([&] { ReadJP2HeaderFrom(Bytes(file), info, true); }),
            Kind(DJP2BoxException(kEmptyPalette)));
}

// With the sign bit set, index 200 decodes to 72. The direct red channel moves it back to 200,
// while green looks up entry 72 and gives 183. Index 50 becomes -78, which the palette lookup
// clamps to entry 0, so green is 255.
TEST(DamagedFiles, DirectChannelKeepsItsComponentsSign) {
  const Samples indices = NoiseSamples(JP2FormatGrey8, 8, 8);
  const std::vector<JP2PaletteEntry> palette = RampPalette();
  const TempDir dir;
  EncodeFile(indices, dir / "x.jp2", {}, palette);
  std::string file = ReadFile(dir / "x.jp2");
  // Red takes the component itself, which becomes signed: its samples are the indices less 128.
  file[Find(file, "cmap") + 4 + 2] = 0;
  // The same place as the first component's depth byte in the patches above: the high bit marks
  // signed samples and 7 still means 8 bits.
  file[Find(file, "\xFF\x51") + 4 + 2 + 32 + 2] = char(0x87);
  WriteFile(dir / "x.jp2", file);
  const Samples decoded = OurDecode(dir / "x.jp2");
  // Must stop the test on a mismatch, as the loop reads component 1, which a grey result would not
  // have.
  ASSERT_EQ(decoded.format, JP2FormatRGB8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const int32_t index = indices.at(0, x, y);
      EXPECT_EQ(decoded.at(0, x, y), index) << x << ", " << y;
      EXPECT_EQ(decoded.at(1, x, y), 255 - std::max(index - 128, 0)) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace qz::test
