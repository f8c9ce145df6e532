// The encoder's choices and the bytes it writes, held against the values of the standard.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "jpeg2000/band_weights.h"
#include "jpeg2000/codec_support.h"
#include "jpeg2000/exceptions.h"
#include "jpeg2000/map_file.h"
#include "jpeg2000/tile_encoder.h"
#include "support/files.h"

namespace qz::test {
namespace {

using namespace jp2;

// Two upper-case digits per byte with one space between bytes and none at the ends, so "\xFF\xD9"
// gives "FF D9" and an empty input gives an empty string. The expected strings in the tests are
// written in this form.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned char because a negative char would shift to a negative index
  // into the digits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The marker segment that starts with `marker`, with its length.
std::string Segment(const std::string& file, std::string_view marker) {
  // This is a plain byte search that takes the first match and does not walk the boxes or
  // segments, so it suits markers whose two bytes do not occur earlier in the file.
  const size_t at = file.find(marker);
  if (at == std::string::npos) return {};
  // The big-endian length field counts itself but not the two marker bytes, hence the 2 added
  // below. A COD with length 00 0C is 12 + 2 = 14 bytes long.
  const size_t length = size_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
  return file.substr(at, length + 2);
}

TEST(EncoderHeaders, MarkerSegmentsOfTheStandardCases) {
  struct Case {
    const char* name;
    Samples samples;
    uint8_t reversible;
    float step;
    uint32_t levels;
    const char* siz;  // empty when not checked
    const char* cod;
    const char* qcd;
  };
  // The QCD length follows from the levels: 5 levels make 3 x 5 + 1 = 16 bands, at one byte each
  // for the reversible filter, so 2 + 1 + 16 = 19 = 0x13. The irreversible case with 3 levels has
  // 10 bands of two bytes, 23 = 0x17. With a given step a single value is written: 5C 80 is
  // exponent 11 and mantissa 1152, so 2^(16 - 11) x (1 + 1152 / 2048) = 50.
  const Case cases[] = {
      {"grey8 640 x 480 lossless", FlatSamples(JP2FormatGrey8, 640, 480, 9), 1, 0, 5,
       "FF 51 00 29 00 00 00 00 02 80 00 00 01 E0 00 00 00 00 00 00 00 00 00 00 02 80 00 00 01 E0 00 00 00 "
       "00 "
       "00 00 00 00 00 01 07 01 01",
       "FF 52 00 0C 00 00 00 01 00 05 04 04 00 01",
       "FF 5C 00 13 40 40 48 48 50 48 48 50 48 48 50 48 48 50 48 48 50"},
      {"rgb16 irreversible", FlatSamples(JP2FormatRGB16, 16, 16, 300), 0, 0, 3, "",
       "FF 52 00 0C 00 00 00 01 01 03 04 04 00 00",
       "FF 5C 00 17 42 80 00 88 00 88 00 90 00 88 00 88 00 90 00 88 00 88 00 90 00"},
      {"grey16 signed with a step", FlatSamples(JP2FormatGrey16Signed, 8, 8, -5), 0, 50, 2,
       "FF 51 00 29 00 00 00 00 00 08 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 08 00 00 00 "
       "00 "
       "00 00 00 00 00 01 8F 01 01",
       "FF 52 00 0C 00 00 00 01 00 02 04 04 00 00", "FF 5C 00 05 41 5C 80"},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    JP2EncodeParams params;
    params.reversible = c.reversible;
    params.maxLevels = c.levels;
    // The format has to be set before the step, because SetQuantStepSize derives the exponent from
    // the bit depth: a step of 1 gives exponent 8 for 8-bit samples and 16 for 16-bit ones.
    params.outputFormat = c.samples.format;
    params.SetQuantStepSize(c.step);
    EncodeFile(c.samples, dir / "x.jp2", params);
    const std::string file = ReadFile(dir / "x.jp2");
    // An empty string starts with its terminator, so the rgb16 case skips the SIZ check.
    if (*c.siz) {
      EXPECT_EQ(Hex(Segment(file, "\xFF\x51")), c.siz) << c.name;
    }
    EXPECT_EQ(Hex(Segment(file, "\xFF\x52")), c.cod) << c.name;
    EXPECT_EQ(Hex(Segment(file, "\xFF\x5C")), c.qcd) << c.name;
  }
}

TEST(EncoderHeaders, BoxesInFrontOfTheCodestream) {
  const TempDir dir;
  const Samples samples = FlatSamples(JP2FormatGrey8, 3, 2, 1);
  std::vector<uint8_t> rows = RowsOf(samples);
  uint8_t* cursor = rows.data();
  JP2ImageDesc image;
  // The descriptor holds the address of a pointer into the rows, so both the rows and the cursor
  // have to stay alive until EncodeJP2Image returns.
  image.rowCursor = &cursor;
  image.width = 3;
  image.height = 2;
  image.xResolution = 3937.0079;
  image.yResolution = 1000;
  JP2EncodeParams params;
  std::snprintf(params.filePath, sizeof params.filePath, "%s", (dir / "x.jp2").c_str());
  EncodeJP2Image(params, image);
  const std::string file = ReadFile(dir / "x.jp2");
  // The offsets in these checks build on each other: 12 bytes of signature box and 20 of file type
  // box end at 32, the 28-byte uuid box ends at 60, and the 71 bytes of the header box end at 131.
  // A box that changes size moves the later ones.
  EXPECT_EQ(
      Hex(file.substr(0, 32)),
      "00 00 00 0C 6A 50 20 20 0D 0A 87 0A 00 00 00 14 66 74 79 70 6A 70 32 20 00 00 00 00 6A 70 32 20");
  // The length 0x1C covers the whole box of 28 bytes, including its 8 bytes of length and type.
  EXPECT_EQ(Hex(file.substr(32, 28)),
            "00 00 00 1C 75 75 69 64 CC 43 3E 17 CE 70 48 8C B2 07 09 78 B7 06 A3 CC 00 08 06 00");
  // jp2h: ihdr, res with resc, colr. 3937.0079 = 12900 / 32768 x 10^4; 1000 is stored coarsely, as 3276 /
  // 32768 x 10^4.
  EXPECT_EQ(Hex(file.substr(60, 8 + 22 + 26 + 15)),
            "00 00 00 47 6A 70 32 68 00 00 00 16 69 68 64 72 00 00 00 02 00 00 00 03 00 01 07 07 00 00 "
            "00 00 00 1A 72 65 73 20 00 00 00 12 72 65 73 63 0C CC 80 00 32 64 80 00 04 04 "
            "00 00 00 0F 63 6F 6C 72 01 00 00 00 00 00 11");
  // A box length of 0 means that the box reaches to the end of the file, so the codestream's size
  // need not be known here.
  EXPECT_EQ(Hex(file.substr(131, 8)), "00 00 00 00 6A 70 32 63");
  EXPECT_EQ(Hex(file.substr(file.size() - 2)), "FF D9");
}

// The expected values fit the base-2 logarithm of the smaller side, rounded up, at least 1, and
// then capped by the request. So 257 x 300 gives 9, 20 x 3 gives 2, and 1 x 50 gives 1. A request
// for 0 levels stays 0 in spite of the minimum.
TEST(EncoderSetUp, DecompositionLevelsAreLimitedBySize) {
  struct Case {
    uint32_t width, height, requested, expected;
  };
  for (const Case& c : std::initializer_list<Case>{{256, 256, 32, 8},
                                                   {257, 300, 32, 9},
                                                   {4, 4, 5, 2},
                                                   {1, 50, 5, 1},
                                                   {20, 3, 5, 2},
                                                   {1, 1, 5, 1},
                                                   {640, 480, 5, 5},
                                                   {640, 480, 0, 0}}) {
    EXPECT_EQ(LimitLevels(c.width, c.height, c.requested), c.expected) << c.width << " x " << c.height;
  }
}

TEST(EncoderSetUp, QuantisationStepBecomesMantissaAndExponent) {
  struct Case {
    float step;
    uint32_t format;
    uint8_t given;
    uint32_t mantissa, exponent;
  };
  // The step is 2^(depth - exponent) x (1 + mantissa / 2048): 50 at 8 bits is 2^(8 - 3) x (1 +
  // 1152 / 2048) = 32 x 1.5625. Zero and negative steps count as not given. Steps out of range go
  // to the nearest end, exponent 31 with mantissa 0 for the tiny one and exponent 0 with mantissa
  // 2047 for the huge one and for infinity.
  for (const Case& c : std::initializer_list<Case>{{1.0f, JP2FormatGrey8, 1, 0, 8},
                                                   {50.0f, JP2FormatGrey8, 1, 1152, 3},
                                                   {1.0f, JP2FormatGrey16, 1, 0, 16},
                                                   {0.0f, JP2FormatGrey8, 0, 0, 0},
                                                   {-2.0f, JP2FormatGrey8, 0, 0, 0},
                                                   {1e-12f, JP2FormatGrey8, 1, 0, 31},
                                                   {1e12f, JP2FormatGrey8, 1, 2047, 0},
                                                   {INFINITY, JP2FormatGrey8, 1, 2047, 0}}) {
    JP2EncodeParams params;
    params.outputFormat = c.format;
    params.SetQuantStepSize(c.step);
    EXPECT_EQ(params.quantStepGiven, c.given) << c.step;
    EXPECT_EQ(params.quantMantissa, c.mantissa) << c.step;
    EXPECT_EQ(params.quantExponent, c.exponent) << c.step;
  }
  // The encoder writes no exponent above 24.
  JP2EncodeParams fine;
  // The grey8 case above keeps exponent 31 for this step in the parameters; the limit of 24 shows
  // up in what EncoderQuantStep returns.
  fine.SetQuantStepSize(1e-12f);
  EXPECT_EQ(EncoderQuantStep(fine).exponent, 24u);
  EXPECT_EQ(EncoderQuantStep(fine).mantissa, 0u);
}

TEST(EncoderSetUp, BandWeightsFollowTheSynthesisFilters) {
  struct Case {
    WaveletKind kind;
    uint32_t orientation;
    uint32_t level;
    double expected;
  };
  const auto r = WaveletKind::kReversible53, i = WaveletKind::kIrreversible97;
  // A weight is the product of the energies of the two one-dimensional synthesis filters. For 5/3
  // at level 1 the low-pass (1/2, 1, 1/2) has energy 1.5 and the high-pass 0.71875, which gives
  // 2.25 for LL, 1.078125 for HL and 0.5166015625 for HH. LL at level 0 is the image itself, with
  // weight 1.
  for (const Case& c : std::initializer_list<Case>{{r, kBandLL, 0, 1},
                                                   {r, kBandLL, 1, 2.25},
                                                   {r, kBandLL, 5, 455.5556641},
                                                   {r, kBandHL, 1, 1.078125},
                                                   {r, kBandLH, 6, 512.5208893},
                                                   {r, kBandHH, 1, 0.5166015625},
                                                   {r, kBandHH, 6, 144.2579279},
                                                   {i, kBandLL, 1, 3.86479157},
                                                   {i, kBandLL, 5, 1150.900659},
                                                   {i, kBandHL, 1, 1.022700336},
                                                   {i, kBandLH, 6, 1182.34209},
                                                   {i, kBandHH, 1, 0.2706267487},
                                                   {i, kBandHH, 6, 303.4162995}}) {
    // The tolerance is relative, since the weights run from about 0.27 to over 1000.
    EXPECT_NEAR(BandWeight(c.kind, c.orientation, c.level), c.expected, c.expected * 1e-5)
        << c.orientation << " at " << c.level;
  }
  // Deep levels grow fourfold.
  EXPECT_NEAR(BandWeight(r, kBandHH, 20) / BandWeight(r, kBandHH, 19), 4, 1e-3);
}

TEST(EncoderOutput, FailedWriteIsAFileExceptionAndTheFullDiskIsReported) {
  const Samples samples = NoiseSamples(JP2FormatGrey8, 40, 40);
  try {
    // On Linux this device can be opened, but writes to it fail with ENOSPC, so the error comes
    // from writing. The second case below fails on a path whose folder does not exist.
    EncodeFile(samples, "/dev/full");
    FAIL() << "no exception";
  } catch (const FileException& e) {
    // Both write failures carry code 1, in contrast to the 0 of a failed read further down;
    // error() holds the errno value that tells them apart.
    EXPECT_EQ(e.code(), 1u);
    EXPECT_EQ(e.error(), ENOSPC);
  }
  try {
    EncodeFile(samples, "/nonexistent-folder/x.jp2");
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.code(), 1u);
    EXPECT_EQ(e.error(), ENOENT);
  }
}

TEST(EncoderOutput, WriteFailingHalfWayLeavesTheOldFile) {
  // Noise hardly compresses, so the 120000 bytes of samples give a file far above the limit of
  // 4096 bytes set below.
  const Samples samples = NoiseSamples(JP2FormatRGB8, 200, 200);
  const TempFile file("old contents");
  // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Lowering the soft limit alone keeps the hard limit in place, so the old value can be restored
  // without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int error = 0;
  try {
    EncodeFile(samples, file.path());
  } catch (const FileException& e) {
    // A FileException with another code becomes -1, and no exception leaves 0, so either one fails
    // the comparison with EFBIG.
    error = e.code() == 1 ? e.error() : -1;
  }
  // The limit applies to the whole process and is put back before the results are checked, so
  // later writes are not cut off.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(file.contents(), "old contents");
  // The directory listing would also show a temporary file left beside the target.
  EXPECT_EQ(file.folder().names(), std::vector<std::string>{"file"});
}

TEST(EncoderOutput, FilesOfFourGibibytesAreNotRead) {
  const TempDir dir;
  const std::filesystem::path path = dir / "huge.jp2";
  WriteFile(path, "");
  std::error_code failed;
  // 2^32 is the first size that 32 bits cannot hold. Extending an empty file leaves a hole that
  // takes almost no disk space where sparse files are supported, and the error_code overload
  // reports a refusal without throwing, so the test can be skipped.
  std::filesystem::resize_file(path, uint64_t{1} << 32, failed);
  if (failed) GTEST_SKIP() << "no sparse file of 4 GiB here";
  MapFile file;
  try {
    file.OpenRead(path.c_str());
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.code(), 0u);
    EXPECT_EQ(e.error(), EFBIG);
  }
}

}  // namespace
}  // namespace qz::test
