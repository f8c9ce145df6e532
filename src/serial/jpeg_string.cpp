// Decoding JPEG streams held in memory.
#include <algorithm>
#include <array>

#include "core/guard.h"
#include "core/image/image_locks.h"
#include "core/image/layout.h"
#include "core/image/pixel_types.h"
#include "core/image/resize.h"
#include "core/settings/settings.h"
#include "qzocore/environment.h"
#include "qzocore/jpeg_string.h"
#include "serial/jpeg_codec.h"
#include "serial/jpeg_string.h"

namespace qz {
namespace {

// A Huffman table as the standard states it: the count of codes of each length from 1 to 16, then the values.
struct StandardTable {
  std::array<uint8_t, 16> counts;
  // Sized for the longest table here, 162 values; the DC tables use the first 12 and leave the
  // rest zero.
  std::array<uint8_t, 162> values;
  size_t valueCount;
};

// ITU-T T.81, Annex K.3: the tables of the typical luminance and chrominance statistics.
// clang-format off
constexpr StandardTable kDcLuminance = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
constexpr StandardTable kDcChrominance = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
constexpr StandardTable kAcLuminance = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
     0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
     0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
     0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
     0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
     0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
     0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
     0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
     0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
     0xf9, 0xfa}, 162};
constexpr StandardTable kAcChrominance = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
     0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
     0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
     0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
     0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
     0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
     0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
     0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
     0xf9, 0xfa}, 162};
// clang-format on

constexpr bool CountsMatch(const StandardTable& table) {
  // Each code needs one value, so the counts must add up to valueCount. For kDcLuminance that is 1
  // + 5 + six times 1, which gives 12. A mismatch stops the build.
  size_t sum = 0;
  for (uint8_t count : table.counts) sum += count;
  return sum == table.valueCount;
}
static_assert(CountsMatch(kDcLuminance) && CountsMatch(kDcChrominance) && CountsMatch(kAcLuminance) &&
              CountsMatch(kAcChrominance));

// The table is allocated from the decompressor's own memory, so it is released with the
// decompressor and needs no cleanup here.
void InstallIfEmpty(jpeg_decompress_struct& info, JHUFF_TBL*& slot, const StandardTable& table) {
  if (slot) return;
  slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
  // The library indexes bits by code length, from 1 to 16. Entry 0 is unused, and the counts
  // therefore start at bits + 1.
  slot->bits[0] = 0;
  std::ranges::copy(table.counts, slot->bits + 1);
  std::copy_n(table.values.begin(), table.valueCount, slot->huffval);
  slot->sent_table = FALSE;
}

// Motion-JPEG frames leave the standard tables out. Only empty slots are filled: a table that the stream
// defines is its own.
void InstallStandardHuffmanTables(jpeg_decompress_struct& info) {
  // DC table 0 stands for the whole set: if the stream has defined it by the end of its header,
  // nothing is installed. This has to run after the header is read, when the stream's leading
  // tables are in place, and before decompression starts.
  if (info.dc_huff_tbl_ptrs[0]) return;
  InstallIfEmpty(info, info.dc_huff_tbl_ptrs[0], kDcLuminance);
  InstallIfEmpty(info, info.ac_huff_tbl_ptrs[0], kAcLuminance);
  InstallIfEmpty(info, info.dc_huff_tbl_ptrs[1], kDcChrominance);
  InstallIfEmpty(info, info.ac_huff_tbl_ptrs[1], kAcChrominance);
}

// Grey streams give U8, colour streams BGRA; the decoder is told so.
ImageType ChooseOutput(jpeg_decompress_struct& info) {
  // Reading the header has set out_color_space to the library's default for the stream: grey for
  // one component, RGB for the usual three. Four-component streams default to CMYK and end in the
  // throw below.
  info.dct_method = JDCT_ISLOW;
  switch (info.out_color_space) {
    case JCS_GRAYSCALE:
      return QZ_IMAGE_U8;
    case JCS_RGB:
      info.out_color_space = JCS_EXT_BGRA;
      return QZ_IMAGE_RGB32;
    default:
      throw QZ_ERROR_UNABLE_TO_READ_DATA;
  }
}

// The decoder with its tables and output chosen.
struct PreparedDecoder {
  // Declared before type, because type is initialised from this decoder's info and members are
  // built in declaration order.
  JpegDecoder decoder;
  ImageType type;

  // With a size of 0 the pointer is not examined, and the decoder rejects the empty input with its
  // read error. Truncation is not made an error here, so a stream cut short within its pixel data
  // is completed with the library's filler.
  PreparedDecoder(const uint8_t* data, uint32_t size)
      : decoder({size == 0 ? nullptr : NonNull(data), size}), type(Prepare(decoder.info())) {}

  static ImageType Prepare(jpeg_decompress_struct& info) {
    InstallStandardHuffmanTables(info);
    return ChooseOutput(info);
  }
};

}  // namespace

void DecodeJpegStringIntoImage(Image& image, const uint8_t* data, uint32_t size) {
  PreparedDecoder prepared(data, size);
  jpeg_decompress_struct& info = prepared.decoder.info();
  const ImageShape shape{prepared.type, prepared.decoder.width(), prepared.decoder.height(), image.border};
  // A progressive stream allocates its whole frame when it starts, so the image's size limit comes first.
  LinesSize(shape, PaddedLineWidth(shape));
  // Starting comes before the reshape, so a stream that fails here leaves the image unchanged. A
  // failure in ReadRows comes after it, when the image already has the new shape and perhaps some
  // rows.
  jpeg_start_decompress(&info);
  Reshape(image, shape);
  prepared.decoder.ReadRows(static_cast<uint8_t*>(image.pixels),
                            ptrdiff_t{image.lineWidth} * BytesPerPixel(image.pixelType));
}

namespace {

void DecodeIntoBuffer(const uint8_t* data, uint32_t size, uint8_t* pixels, uint32_t lineBytes) {
  PreparedDecoder prepared(data, size);
  NonNull(pixels);
  // Computed in 64 bits so that a wide picture cannot wrap round the comparison. A colour row of
  // 1000 pixels needs 4000 bytes: a lineBytes of 4096 passes and leaves 96 bytes of each line
  // unwritten, while 3999 is refused before decoding starts.
  const uint64_t rowBytes = uint64_t{prepared.decoder.info().image_width} * BytesPerPixel(prepared.type);
  if (rowBytes > lineBytes) throw QZ_ERROR_BUFFER_TOO_SMALL;
  jpeg_start_decompress(&prepared.decoder.info());
  prepared.decoder.ReadRows(pixels, lineBytes);
}

}  // namespace
}  // namespace qz

using namespace qz;

// The buffer's height is not passed, so the caller must provide lineBytes for each row of the
// picture. The status is returned as it is, unlike in the export below.
int32_t Priv_C_ReadJPEGString(const uint8_t* data, uint32_t size, uint8_t* pixels, uint32_t lineBytes) {
  return Guarded([&] { DecodeIntoBuffer(data, size, pixels, lineBytes); });
}

int32_t Priv_ReadJPEGString_C(Image* image, const uint8_t* data, uint32_t size) {
  const int32_t status = Guarded([&] {
    ThrowIfFailed(SetThreadCore(0));
    InitSettingsOnce();
    if (!IsImage(image)) throw QZ_ERROR_NOT_AN_IMAGE;
    // The image is verified before it is locked, and the exclusive lock lasts until the lambda
    // ends, covering both the reshape and the decoding.
    const auto locks = LockedImages(Exclusive(image));
    DecodeJpegStringIntoImage(*image, data, size);
  });
  // The result is a truth value, 1 for success and 0 for any failure, so the particular status is
  // not passed on.
  return status == QZ_OK ? 1 : 0;
}
