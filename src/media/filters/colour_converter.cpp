// "Color Space Converter": uncompressed frames of 8 bits with a palette, or of 24 bits, become 32 bits with
// a fourth byte of 0; 32-bit frames pass as they are. The rows keep their order.
#include <cstring>

#include "media/filters/system_filters.h"
#include "media/filters/transform_filter.h"

namespace qz::media {
namespace {

constexpr GUID kConverterClass = {
    0x3C1E0F5A, 0x7D21, 0x4B7E, {0x8E, 0x55, 0x61, 0x0A, 0x2F, 0x90, 0x11, 0x04}};

class ColourConverter : public TransformFilter {
 public:
  ColourConverter() : TransformFilter(kConverterClass, "Input", "XForm Out") {}

 protected:
  HRESULT CheckInputType(const MediaType& type) override {
    const VideoInfoHeader* info = VideoInfoOf(type);
    if (type.majorType != MEDIATYPE_Video || !info || info->bitmap.compression != 0) return E_INVALIDARG;
    const uint16_t bits = info->bitmap.bitCount;
    // Every byte value indexes the palette, so it must have all 256 entries.
    if (bits == 8 && VideoTailOf(type).size() < size_t{kPaletteEntries} * 4) return E_INVALIDARG;
    return bits == 8 || bits == 24 || bits == 32 ? S_OK : E_INVALIDARG;
  }

  // Starts from a copy of the input's bitmap header, so the size and the sign of the height, which
  // gives the row order, carry over.
  HRESULT OutputType(MediaType& type) override {
    const MediaType& in = input().mediaType();
    const VideoInfoHeader* info = VideoInfoOf(in);
    if (!info) return VFW_E_NOT_CONNECTED;
    BitmapHeader bitmap = info->bitmap;
    bitmap.bitCount = 32;
    bitmap.coloursUsed = 0;
    bitmap.imageSize = static_cast<uint32_t>(DibRowBytes(Width(bitmap), 32) * Height(bitmap));
    const bool passes = info->bitmap.bitCount == 32;
    // A 32-bit input keeps its own subtype, so ARGB32 is not renamed to RGB32 while its fourth
    // byte passes through.
    type = VideoType(passes ? in.subtype : MEDIASUBTYPE_RGB32, bitmap, info->avgTimePerFrame);
    return S_OK;
  }

  // Works row by row, since input rows can carry padding that output rows do not: at 32 bits a row
  // is exactly four bytes a pixel.
  HRESULT Transform(MediaSample& in, MediaSample& out) override {
    const MediaType& type = input().mediaType();
    const BitmapHeader& bitmap = VideoInfoOf(type)->bitmap;
    const uint32_t width = Width(bitmap);
    const uint32_t height = Height(bitmap);
    const size_t inStride = DibRowBytes(width, bitmap.bitCount);
    const size_t outStride = size_t{width} * 4;
    // Refuses a sample shorter than the connected type promises, since the loops below would read
    // past its end.
    if (in.GetActualDataLength() < inStride * height) return E_UNEXPECTED;
    if (out.Reserve(outStride * height) < 0) return E_OUTOFMEMORY;
    // Used only in the 8-bit case, where CheckInputType has made sure of a full palette; for other
    // depths it may point to nothing.
    const uint8_t* palette = VideoTailOf(type).data();
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* from = in.data() + y * inStride;
      uint8_t* to = out.GetPointer() + y * outStride;
      switch (bitmap.bitCount) {
        case 32:
          std::memcpy(to, from, outStride);
          break;
        case 24:
          for (uint32_t x = 0; x < width; ++x) {
            std::memcpy(to + x * 4, from + x * 3, 3);
            to[x * 4 + 3] = 0;
          }
          break;
        // Only 8 bits are left here, as CheckInputType refuses the rest. A pixel of value 200
        // takes bytes 800 to 802 of the palette, and the entry's fourth byte is replaced by 0.
        default:
          for (uint32_t x = 0; x < width; ++x) {
            std::memcpy(to + x * 4, palette + from[x] * 4, 3);
            to[x * 4 + 3] = 0;
          }
      }
    }
    return out.SetActualDataLength(outStride * height);
  }

 private:
  static uint32_t Width(const BitmapHeader& bitmap) { return static_cast<uint32_t>(bitmap.width); }
  // The number of rows without the sign that gives their order. The negation is done in 64 bits,
  // where the lowest int32 value also fits.
  static uint32_t Height(const BitmapHeader& bitmap) {
    return static_cast<uint32_t>(bitmap.height < 0 ? -int64_t{bitmap.height} : bitmap.height);
  }
};

}  // namespace

ComPtr<BaseFilter> CreateColourConverter() { return MakeFilter<ColourConverter>(nullptr); }

}  // namespace qz::media
