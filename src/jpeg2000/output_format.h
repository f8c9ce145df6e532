// The row layouts that the codec exchanges with its caller, and the records that pass through its entry
// points.
#pragma once

#include <cstdint>

namespace qz::jp2 {

enum JP2OutputFormat : uint32_t {
  JP2FormatGrey8 = 0,
  JP2FormatRGB8 = 1,
  JP2FormatGrey16Signed = 2,
  JP2FormatRGB16 = 3,
  JP2FormatGrey16 = 4,
};

// Any value outside the enumeration gives the last column of each function: 0, false or 0xFFFFFFFF.
uint32_t JP2FormatComponentCount(uint32_t format);
uint32_t JP2FormatBytesPerSample(uint32_t format);
bool JP2FormatIsSigned(uint32_t format);
// The Ssiz byte of the format's components: precision - 1, with bit 7 for signed samples when asked.
uint32_t JP2FormatSsiz(uint32_t format, bool withSignedFlag);
// The bytes of one row: its samples, padded with zeros to a multiple of 4. Computed in 64 bits.
uint64_t JP2FormatRowStride(uint32_t format, uint64_t width);

struct JP2PaletteEntry {
  uint8_t red, green, blue;
};
static_assert(sizeof(JP2PaletteEntry) == 3);

// The image of `DecodeJP2Image` and `EncodeJP2Image`.
struct JP2ImageDesc {
  JP2ImageDesc() = default;
  JP2ImageDesc(const JP2ImageDesc&) = delete;
  JP2ImageDesc& operator=(const JP2ImageDesc&) = delete;
  ~JP2ImageDesc();

  // The encoder reads rows from the pointer it designates, the decoder writes them there; both advance it.
  uint8_t** rowCursor = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t outputFormat = JP2FormatGrey8;
  double xResolution = 0;  // pixels per metre, 0 when unknown
  double yResolution = 0;
  JP2PaletteEntry* paletteEntries = nullptr;  // owned, from the library allocator
  uint32_t paletteCount = 0;
};

namespace JP2Palette {
// `count` zeroed entries, or null for 0.
JP2PaletteEntry* Allocate(uint32_t count);
// Replaces the record's palette with a copy of `count` entries.
void Set(JP2ImageDesc& image, const JP2PaletteEntry* entries, uint32_t count);
// 256 entries, entry i = (i, i, i).
void SetGreyRamp(JP2ImageDesc& image);
void Release(JP2ImageDesc& image);
}  // namespace JP2Palette

// What `ReadJP2Header` reports of a file.
struct JP2HeaderInfo {
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t components = 0;
  uint32_t bitDepth = 0;  // (BPC & 0x7F) + 1
  JP2PaletteEntry palette[256] = {};
  uint32_t paletteCount = 0;
  double xResolution = 0;  // grid points per metre, 0 when absent
  double yResolution = 0;
  uint8_t isSigned = 0;
};

}  // namespace qz::jp2
