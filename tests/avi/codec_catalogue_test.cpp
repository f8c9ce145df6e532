/*
 * Pins down what the codec catalogue answers for two families: the codecs in kAviCodecTable and
 * the compressors reached through the Vfw functions. The tests run tables of inputs through one
 * lookup after another: the names offered for an image type, the frame type a codec needs, and the
 * translation between names and four-character codes. Lookups that throw a status go through
 * StatusOf, so one table can hold successes and failures. The expected lists count on the MPEG-4
 * and PNG compressors being available.
 */
#include "avi/codecs/codec_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::avi {
namespace {

constexpr const char* kFfv1 = "FF Video Codec 1 (FFV1) (QZ Oculon)";
constexpr const char* kMjpg = "Motion JPEG (QZ Oculon)";
constexpr const char* kY800 = "Y800 Uncompressed Grey Scale (QZ Oculon)";
constexpr const char* kI420 = "YUV 4:2:0 Planar (QZ Oculon)";

// Turns a thrown status into a returned one; work that ends normally counts as QZ_OK. An exception
// of another type passes through and fails the test.
template <class Work>
KPLIBError_enum StatusOf(Work&& work) {
  try {
    work();
    return QZ_OK;
  } catch (KPLIBError_enum status) {
    return status;
  }
}

TEST(CodecCatalogue, OwnCodecsAreOfferedByTheTypesTheyTake) {
  struct Case {
    ImageType type;
    uint32_t bitDepth;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {QZ_IMAGE_U8, 0, {kFfv1, kMjpg, kY800, kI420}},
      {QZ_IMAGE_RGB32, 0, {kFfv1, kMjpg, kI420}},
      {QZ_IMAGE_HSL32, 0, {kFfv1, kMjpg, kI420}},
      {QZ_IMAGE_U16, 12, {kFfv1, kMjpg, kY800, kI420}},
      {QZ_IMAGE_I16, 0, {}},
      {QZ_IMAGE_RGBU64, 0, {}},
      {QZ_IMAGE_SGL, 16, {}},
      {QZ_IMAGE_COMPLEX, 16, {}},
  };
  // Vectors compare element by element, so the order of the names is fixed along with the choice.
  for (const Case& c : cases) EXPECT_EQ(GetOwnCodecNameList(c.type, c.bitDepth), c.names) << c.type;
}

TEST(CodecCatalogue, OwnCodecsDecideTheFrameType) {
  struct Case {
    uint32_t type;
    const char* fourcc;
    KPLIBError_enum status;
    ImageType answer;
  };
  const Case cases[] = {
      {QZ_IMAGE_U8, "Y800", QZ_OK, QZ_IMAGE_U8},
      {QZ_IMAGE_U8, "I420", QZ_OK, QZ_IMAGE_RGB32},
      {QZ_IMAGE_U8, "MJPG", QZ_OK, QZ_IMAGE_U8},
      {QZ_IMAGE_RGBU64, "FFV1", QZ_OK, QZ_IMAGE_RGBU64},
      {QZ_IMAGE_RGB32, "Y800", QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC, QZ_IMAGE_U8},
      {QZ_IMAGE_RGBU64, "Y800", QZ_ERROR_IMAGE_INCOMPATIBLE_WITH_CODEC, QZ_IMAGE_U8},
      {QZ_IMAGE_U8, "MPNG", QZ_ERROR_INTERNAL, QZ_IMAGE_U8},
  };
  for (const Case& c : cases) {
    // A call that throws does not assign, so the rows that expect an error name this starting
    // value as their answer.
    ImageType answer = QZ_IMAGE_U8;
    EXPECT_EQ(StatusOf([&] { answer = CheckOwnCodecImageType(c.type, c.fourcc); }), c.status) << c.fourcc;
    EXPECT_EQ(answer, c.answer) << c.fourcc << " " << c.type;
  }
}

TEST(CodecCatalogue, NamesAndFourccsTranslateBothWays) {
  for (const AviCodecRow& row : kAviCodecTable) {
    EXPECT_EQ(OwnFourccFromName(row.displayName), row.info.fourcc);
    // The old text shows that a successful lookup replaces the string instead of adding to it.
    std::string name = "old";
    EXPECT_TRUE(GetOwnCodecName(row.info.fourcc, name));
    EXPECT_EQ(name, row.displayName);
  }
  EXPECT_EQ(OwnFourccFromName("Motion JPEG"), 0u);
  EXPECT_EQ(OwnFourccFromName(""), 0u);
  // A failed lookup must leave the caller's string alone. Both failing calls run before the one
  // check, and each asks one family for a code of the other.
  std::string name = "kept";
  EXPECT_FALSE(GetOwnCodecName(CodecFourcc("DIB "), name));
  EXPECT_FALSE(GetVfwCodecName(CodecFourcc("FFV1"), name));
  EXPECT_EQ(name, "kept");
  EXPECT_TRUE(GetVfwCodecName(CodecFourcc("DIB "), name));
  EXPECT_EQ(name, "BI_RGB Raw Bitmap");
  EXPECT_TRUE(GetVfwCodecName(CodecFourcc("MPNG"), name));
  EXPECT_EQ(name, "PNG Lossless");
  EXPECT_EQ(VfwFourccFromName("MPEG-4 Part 2"), CodecFourcc("FMP4"));
  EXPECT_EQ(VfwFourccFromName("mpeg-4 part 2"), 0u);
  EXPECT_EQ(VfwFourccFromName(kFfv1), 0u);
}

TEST(CodecCatalogue, InstalledCompressorsTellRefusedPixelsFromRefusedSizes) {
  struct Case {
    int32_t type;
    uint32_t width;
    uint32_t height;
    uint32_t fourcc;
    KPLIBError_enum status;
    ImageType answer;
  };
  // The FMP4 rows fix the size limit at 8191 in either direction: 8191 by 8191 passes, while 8192
  // by 3 and 3 by 8192 are refused. Unsuitable pixels are no error; the answer then names the type
  // to convert to.
  const Case cases[] = {
      {QZ_IMAGE_U8, 5, 3, CodecFourcc("DIB "), QZ_OK, QZ_IMAGE_RGB32},
      {QZ_IMAGE_U16, 5, 3, CodecFourcc("MSVC"), QZ_OK, QZ_IMAGE_RGB32},
      {QZ_IMAGE_U8, 5, 3, CodecFourcc("XVID"), QZ_OK, QZ_IMAGE_RGB32},  // not installed: colour, no error
      {QZ_IMAGE_U8, 5, 3, CodecFourcc("MPNG"), QZ_OK, QZ_IMAGE_U8},
      {QZ_IMAGE_I16, 5, 3, CodecFourcc("MPNG"), QZ_OK, QZ_IMAGE_U8},
      {QZ_IMAGE_RGB32, 5, 3, CodecFourcc("MPNG"), QZ_OK, QZ_IMAGE_RGB32},
      {QZ_IMAGE_U8, 5, 3, CodecFourcc("FMP4"), QZ_OK, QZ_IMAGE_RGB32},  // grey frames only by conversion
      {QZ_IMAGE_U8, 8192, 3, CodecFourcc("FMP4"), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE, QZ_IMAGE_U8},
      {QZ_IMAGE_RGBU64, 3, 8192, CodecFourcc("FMP4"), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE, QZ_IMAGE_U8},
      {QZ_IMAGE_HSL32, 8191, 8191, CodecFourcc("FMP4"), QZ_OK, QZ_IMAGE_RGB32},
  };
  for (const Case& c : cases) {
    ImageType answer = QZ_IMAGE_U8;
    EXPECT_EQ(StatusOf([&] { answer = SetVfwCodecParameters(c.type, c.width, c.height, c.fourcc); }),
              c.status)
        << c.fourcc << " " << c.width;
    EXPECT_EQ(answer, c.answer) << c.fourcc << " " << c.type;
  }
}

TEST(CodecCatalogue, InstalledCompressorsAreListedWhereTheyTakeTheFormatAsItIs) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(GetVfwCodecNameList(QZ_IMAGE_U8, 640, 480, 0), Names{"PNG Lossless"});
  // The outer parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(GetVfwCodecNameList(QZ_IMAGE_RGB32, 641, 479, 0), (Names{"MPEG-4 Part 2", "PNG Lossless"}));
  EXPECT_EQ(GetVfwCodecNameList(QZ_IMAGE_RGB32, 9000, 2, 0), Names{"PNG Lossless"});
  EXPECT_EQ(GetVfwCodecNameList(QZ_IMAGE_RGBU64, 640, 480, 0), Names{});
  // With 10 significant bits a 64-bit image is offered the same list as RGB32; with 0 bits, one
  // line up, it gets none.
  EXPECT_EQ(GetVfwCodecNameList(QZ_IMAGE_RGBU64, 640, 480, 10), (Names{"MPEG-4 Part 2", "PNG Lossless"}));
  EXPECT_EQ(GetVfwCodecNameList(QZ_IMAGE_SGL, 640, 480, 0), Names{});
}

}  // namespace
}  // namespace qz::avi
