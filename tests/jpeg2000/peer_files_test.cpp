// Files of the independent encoders, read by our decoder.
#include <gtest/gtest.h>

#include "jpeg2000/codec_support.h"
#include "jpeg2000/exceptions.h"
#include "qzocore/status.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

struct PeerFile {
  TempDir dir;
  std::string path;
};

// Encodes `samples` with `command` ("opj_compress" or "grk_compress" and options) into a JP2 file.
std::string PeerEncode(const TempDir& dir, const Samples& samples, const std::string& command,
                       const std::string& name = "peer.jp2") {
  // The suffix matches the kind of PNM file that is written. The suffix of the output name
  // likewise picks the container: x.j2k makes the peer write a bare codestream without boxes.
  const std::string pnm = dir / (samples.components() == 3 ? "in.ppm" : "in.pgm");
  WritePnm(samples, pnm);
  const std::string out = dir / name;
  const CommandResult result = RunCommand(command + " -i '" + pnm + "' -o '" + out + "' 2>&1");
  // ASSERT cannot be used in a function that returns a value, so a failed command is recorded and
  // the path is returned all the same.
  EXPECT_EQ(result.exitCode, 0) << command << ": " << result.output;
  return out;
}

// The image is built on first use and shared by the tests. It is never deleted, so no destructor
// runs at exit. Its odd sides make tiles and sub-bands end unevenly.
const Samples& Source() {
  static const Samples* samples = new Samples(TexturedSamples(JP2FormatRGB8, 301, 203));
  return *samples;
}

TEST(PeerFiles, LosslessLayoutsReadExactly) {
  // The values of -M are bit flags: six single modes from 1 to 32, then 17 = 16 + 1, and 63 for
  // all six together. Tiles of 97 x 61 leave a last tile of 301 - 291 = 10 by 203 - 183 = 20
  // samples when the grid has no offset.
  const char* commands[] = {
      "opj_compress",
      "opj_compress -n 1",
      "opj_compress -n 8",
      "opj_compress -mct 0",
      "opj_compress -GuardBits 1",
      "opj_compress -GuardBits 7",
      "opj_compress -b 4,4",
      "opj_compress -b 1024,4",
      "opj_compress -b 16,256",
      "opj_compress -M 1",
      "opj_compress -M 2",
      "opj_compress -M 4",
      "opj_compress -M 8",
      "opj_compress -M 16",
      "opj_compress -M 32",
      "opj_compress -M 17",
      "opj_compress -M 63",
      "opj_compress -p RLCP -t 33,33 -n 3",
      "opj_compress -t 100,101 -n 3",
      "opj_compress -p RPCL -c [32,32] -t 97,61 -n 4",
      "opj_compress -p CPRL -c [32,32] -t 97,61 -n 4",
      "opj_compress -d 5,3",
      "opj_compress -p PCRL -c [64,32],[16,16] -t 97,61 -n 4 -d 5,3 -T 2,1",
      "opj_compress -t 128,128 -TP R -PLT -TLM",
      "opj_compress -TP C",
      "opj_compress -t 128,128 -POC T1=0,0,1,3,3,CPRL/T1=3,0,1,6,3,RLCP",
      "grk_compress -P T0=0,0,1,3,3,LRCP/T0=0,0,1,6,3,RPCL",
  };
  for (const char* command : commands) {
    const TempDir dir;
    const std::string file = PeerEncode(dir, Source(), command);
    // Catching here lets the remaining commands run after a refusal and names the command that
    // caused it.
    try {
      const Samples decoded = OurDecode(file);
      // The size is that of the image area without its offset, so the commands with -d 5,3 have to
      // give 301 x 203 as well.
      EXPECT_EQ(decoded.width, 301u) << command;
      EXPECT_EQ(decoded.height, 203u) << command;
      EXPECT_TRUE(decoded.values == Source().values) << command;
    } catch (const CodedException& e) {
      ADD_FAILURE() << command << ": " << e.kind() << " " << e.code();
    }
  }
}

// The kind and code of what decoding `path` throws; "none" when it decodes.
std::string DecodeFailure(const std::string& path) {
  // The decoder reports failures in two ways, as an exception with kind and code or as a thrown
  // status value. Each gets its own text form, so the table of expected results can hold either;
  // other exceptions pass through to the test framework.
  try {
    OurDecode(path);
  } catch (const CodedException& e) {
    return std::string(e.kind()) + " " + std::to_string(e.code());
  } catch (KPLIBError_enum status) {
    return "status " + std::to_string(uint32_t(status));
  }
  return "none";
}

// This has to build the same text as DecodeFailure, since the two strings are compared. The
// expected exceptions are constructed for it but not thrown.
std::string Kind(const CodedException& e) { return std::string(e.kind()) + " " + std::to_string(e.code()); }

TEST(PeerFiles, UnsupportedFeaturesAreRefused) {
  const struct {
    const char* command;
    const char* name;
    std::string expected;
  } cases[] = {
      {"opj_compress -r 20,10,1", "x.jp2",
       "status " + std::to_string(uint32_t(QZ_ERROR_JPEG2000_MULTIPLE_LAYERS))},
      {"opj_compress -SOP", "x.jp2", Kind(DJP2CSUnsuppException(0))},
      {"opj_compress -EPH", "x.jp2", Kind(DJP2CSUnsuppException(1))},
      {"opj_compress -ROI c=0,U=3", "x.jp2", Kind(DJP2CSUnsuppException(4))},
      {"grk_compress -M 64", "x.jp2", Kind(DJP2CSUnsuppException(kUnknownCodingMode))},
      {"opj_compress -jpip -p RPCL", "x.jp2", Kind(DJP2BoxException(0))},
      {"opj_compress", "x.j2k", Kind(DJP2FileException(0))},
  };
  // A file that decodes after all gives "none", which matches no entry in the table.
  for (const auto& c : cases) {
    const TempDir dir;
    const std::string file = PeerEncode(dir, Source(), c.command, c.name);
    EXPECT_EQ(DecodeFailure(file), c.expected) << c.command;
  }
}

// Moves the main COD into the tile-part header, where several layers are allowed, and leaves one layer in
// the main header.
std::string MoveLayersIntoTheTile(std::string file) {
  const size_t cod = file.find("\xFF\x52");
  const size_t length = size_t(uint8_t(file[cod + 2])) << 8 | uint8_t(file[cod + 3]);
  // The segment is copied before the layer count is changed, so the copy that goes into the tile
  // keeps the original number of layers while the main header is set to 00 01.
  const std::string segment = file.substr(cod, 2 + length);
  file[cod + 6] = 0;
  file[cod + 7] = 1;
  // The search starts at the COD, so it finds the first tile-part header behind it.
  const size_t sot = file.find("\xFF\x90", cod);
  uint32_t psot = 0;
  for (int i = 0; i < 4; ++i) psot = psot << 8 | uint8_t(file[sot + 6 + i]);
  // Psot counts the bytes from the SOT marker to the end of the tile-part, so it grows by the
  // inserted segment, for example by 14 bytes for a COD of length 12.
  psot += uint32_t(segment.size());
  for (int i = 0; i < 4; ++i) file[sot + 6 + i] = char(psot >> (24 - 8 * i));
  // The SOT segment takes 12 bytes, marker included, so the copy lands directly behind it and in
  // front of the SOD marker.
  file.insert(sot + 12, segment);
  // The box length stands in the four bytes before the type. The box starts ahead of the insertion
  // point, so its position has not moved.
  const size_t box = file.find("jp2c") - 4;
  uint32_t lbox = 0;
  for (int i = 0; i < 4; ++i) lbox = lbox << 8 | uint8_t(file[box + i]);
  // A length of 0 means that the box runs to the end of the file. That still holds after the
  // insertion, whereas adding to it would turn it into a wrong size.
  if (lbox != 0) lbox += uint32_t(segment.size());
  for (int i = 0; i < 4; ++i) file[box + i] = char(lbox >> (24 - 8 * i));
  return file;
}

TEST(PeerFiles, LayersOfATileCodingStyleReadExactly) {
  for (const char* command : {"opj_compress -r 20,10,1", "opj_compress -r 20,10,1 -M 1"}) {
    const TempDir dir;
    const std::string file = PeerEncode(dir, Source(), command);
    WriteFile(file, MoveLayersIntoTheTile(ReadFile(file)));
    // The last of the three layers has ratio 1 and completes the lossless data, so an exact match
    // shows that all the layers were read and not just the coarse first ones.
    EXPECT_TRUE(OurDecode(file).values == Source().values) << command;
  }
}

TEST(PeerFiles, SpecialImagesReadAsTheirSources) {
  {
    // Irreversible coding of 16-bit samples.
    const TempDir dir;
    const Samples source = TexturedSamples(JP2FormatGrey16, 96, 80);
    const Samples decoded = OurDecode(PeerEncode(dir, source, "opj_compress -I"));
    // At a peak of 65535, 80 dB corresponds to a root mean square error of about 6.6.
    EXPECT_GT(Psnr(decoded, source, 65535), 80);
  }
  {
    // Sub-sampled components are enlarged onto the reference grid.
    const TempDir dir;
    const Samples decoded = OurDecode(PeerEncode(dir, Source(), "opj_compress -s 2,2"));
    // Samples two grid points apart span 2 x 300 + 1 = 601 columns and 2 x 202 + 1 = 405 rows;
    // nothing lies beyond the last sample.
    ASSERT_EQ(decoded.width, 601u);
    ASSERT_EQ(decoded.height, 405u);
    bool even = true;
    for (uint32_t c = 0; c < 3; ++c) {
      for (uint32_t y = 0; y < 203; ++y) {
        // Even positions coincide with stored samples and must match exactly. The positions
        // between them are filled in by the enlargement and are not compared.
        for (uint32_t x = 0; x < 301; ++x) even &= decoded.at(c, 2 * x, 2 * y) == Source().at(c, x, y);
      }
    }
    EXPECT_TRUE(even);
  }
  {
    // Chroma at half the resolution of luma, no colour transform.
    const TempDir dir;
    std::string raw;
    const Samples luma = TexturedSamples(JP2FormatGrey8, 64, 64);
    for (int32_t v : luma.values) raw.push_back(char(v));
    // The raw file holds whole planes one after another: 4096 bytes of luma, then two chroma
    // planes of 32 x 32 bytes.
    for (int i = 0; i < 2 * 32 * 32; ++i) raw.push_back(char(i * 7));
    WriteFile(dir / "in.raw", raw);
    const CommandResult result = RunCommand("opj_compress -F 64,64,3,8,u@1x1:2x2:2x2 -i '" + dir / "in.raw" +
                                            "' -o '" + dir / "peer.jp2" + "' 2>&1");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Samples decoded = OurDecode(dir / "peer.jp2");
    ASSERT_EQ(decoded.format, JP2FormatRGB8);
    bool exact = true;
    for (uint32_t y = 0; y < 64; ++y) {
      // Luma has full resolution and passes through no colour transform, so it has to be exact
      // however the chroma is enlarged.
      for (uint32_t x = 0; x < 64; ++x) exact &= decoded.at(0, x, y) == luma.at(0, x, y);
    }
    EXPECT_TRUE(exact);
  }
  {
    // 12 bits are scaled to 16.
    const TempDir dir;
    Samples source = TexturedSamples(JP2FormatGrey16, 64, 48, 12);
    // The maximum of 4095 declares 12 bits per sample; PGM then stores two bytes each, high byte
    // first.
    std::string pgm = "P5\n64 48\n4095\n";
    for (int32_t v : source.values) pgm += {char(v >> 8), char(v)};
    WriteFile(dir / "in.pgm", pgm);
    ASSERT_EQ(RunCommand("opj_compress -i '" + dir / "in.pgm" + "' -o '" + dir / "peer.jp2" + "'").exitCode,
              0);
    const Samples decoded = OurDecode(dir / "peer.jp2");
    ASSERT_EQ(decoded.format, JP2FormatGrey16);
    // Scaling is a plain shift by 4 bits, so the largest value 4095 becomes 65520 and not 65535.
    for (int32_t& v : source.values) v <<= 4;
    EXPECT_TRUE(decoded.values == source.values);
  }
}

TEST(PeerFiles, ColourTransformOfSubsampledChromaRunsOnTheReferenceGrid) {
  const TempDir dir;
  std::string raw;
  const Samples luma = TexturedSamples(JP2FormatGrey8, 64, 64);
  for (int32_t v : luma.values) raw.push_back(char(v));
  for (int c = 0; c < 2; ++c) {
    for (int y = 0; y < 32; ++y) {
      // Chroma is a gentle ramp from 60 to 60 + 31 + 62 + 20 = 173, which fits a byte and keeps
      // neighbouring values close.
      for (int x = 0; x < 32; ++x) raw.push_back(char(60 + x + 2 * y + 20 * c));
    }
  }
  WriteFile(dir / "in.raw", raw);
  const CommandResult result = RunCommand("opj_compress -F 64,64,3,8,u@1x1:2x2:2x2 -i '" + dir / "in.raw" +
                                          "' -o '" + dir / "plain.jp2" + "' 2>&1");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const Samples plain = OurDecode(dir / "plain.jp2");
  // The same code-blocks, read as luma and chroma of the reversible colour transform.
  std::string file = ReadFile(dir / "plain.jp2");
  // The ninth byte of the COD segment, marker included, switches the colour transform on. No
  // length changes, so the rest of the file stays valid.
  file[file.find("\xFF\x52") + 8] = 1;
  WriteFile(dir / "mct.jp2", file);
  const Samples colour = OurDecode(dir / "mct.jp2");
  int32_t largest = 0;
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      // The plain decoding has added the level shift of 128 to each component; taking it off gives
      // the values that enter the colour transform.
      const int32_t luma0 = plain.at(0, x, y) - 128, cb = plain.at(1, x, y) - 128,
                    cr = plain.at(2, x, y) - 128;
      // The shift rounds down for negative sums too. With luma 128, cb 60 and cr 80 in the plain
      // image, the values are 0, -68 and -48; -116 >> 2 is -29, so green is 29 and the samples
      // become red 109, green 157 and blue 89.
      const int32_t green = luma0 - ((cb + cr) >> 2);
      largest = std::max(largest, std::abs(colour.at(0, x, y) - std::clamp(cr + green + 128, 0, 255)));
      // Red is compared everywhere, green and blue where both coordinates are even, which is where
      // the stored chroma samples lie.
      if (x % 2 == 0 && y % 2 == 0) {
        largest = std::max(largest, std::abs(colour.at(1, x, y) - std::clamp(green + 128, 0, 255)));
        largest = std::max(largest, std::abs(colour.at(2, x, y) - std::clamp(cb + green + 128, 0, 255)));
      }
    }
  }
  // The plain image holds enlarged chroma already rounded to whole 8-bit values, so the sums
  // formed from it may be off by a little.
  EXPECT_LE(largest, 2);
}

TEST(PeerFiles, CaptureResolutionIsReported) {
  const TempDir dir;
  const std::string file = PeerEncode(dir, Source(), "grk_compress -Q 1000,2000");
  JP2EncodeParams params;
  std::snprintf(params.filePath, sizeof params.filePath, "%s", file.c_str());
  JP2HeaderInfo info;
  ReadJP2Header(params, info, false);
  // Resolutions are stored as a fraction times a power of ten and may not come back exactly, so
  // 0.1 percent is allowed. Different values for x and y would reveal swapped axes.
  EXPECT_NEAR(info.xResolution, 1000, 1);
  EXPECT_NEAR(info.yResolution, 2000, 2);
  EXPECT_EQ(info.components, 3u);
  EXPECT_EQ(info.bitDepth, 8u);
  EXPECT_TRUE(OurDecode(file).values == Source().values);
}

}  // namespace
}  // namespace qz::test
