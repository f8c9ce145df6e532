/*
 * Describes the row layouts from one table and manages the palette that an image record owns. The
 * format queries all look up their row through `TraitsOf`, whose fallback row of zeros stands for
 * unknown formats. Palettes are built as fresh copies and swapped in by `Set`, and the record's
 * destructor frees the last one.
 */
#include "jpeg2000/output_format.h"

#include <cstring>

#include "core/memory.h"

namespace qz::jp2 {
namespace {

struct FormatTraits {
  uint32_t components;
  uint32_t bytesPerSample;
  bool isSigned;
};

// Indexed by the numeric value of `JP2OutputFormat`, so the rows must keep the order of that
// enumeration.
constexpr FormatTraits kFormats[] = {
    {1, 1, false},  // JP2FormatGrey8
    {3, 1, false},  // JP2FormatRGB8
    {1, 2, true},   // JP2FormatGrey16Signed
    {3, 2, false},  // JP2FormatRGB16
    {1, 2, false},  // JP2FormatGrey16
};

constexpr FormatTraits kNoFormat = {0, 0, false};

const FormatTraits& TraitsOf(uint32_t format) {
  return format < std::size(kFormats) ? kFormats[format] : kNoFormat;
}

}  // namespace

uint32_t JP2FormatComponentCount(uint32_t format) { return TraitsOf(format).components; }
uint32_t JP2FormatBytesPerSample(uint32_t format) { return TraitsOf(format).bytesPerSample; }
bool JP2FormatIsSigned(uint32_t format) { return TraitsOf(format).isSigned; }

uint32_t JP2FormatSsiz(uint32_t format, bool withSignedFlag) {
  const FormatTraits& traits = TraitsOf(format);
  if (traits.components == 0) return 0xFFFFFFFF;
  const uint32_t precisionLessOne = 8 * traits.bytesPerSample - 1;
  // Two signed bytes per sample give 8 x 2 - 1 = 15, or 0x8F with the flag.
  return traits.isSigned && withSignedFlag ? precisionLessOne | 0x80 : precisionLessOne;
}

uint64_t JP2FormatRowStride(uint32_t format, uint64_t width) {
  const FormatTraits& traits = TraitsOf(format);
  // Adding 3 and clearing the low two bits rounds up: RGB8 at width 5 has 15 bytes, and 18 & ~3
  // gives 16.
  return (traits.components * traits.bytesPerSample * width + 3) & ~uint64_t{3};
}

JP2ImageDesc::~JP2ImageDesc() { JP2Palette::Release(*this); }

namespace JP2Palette {

JP2PaletteEntry* Allocate(uint32_t count) {
  if (count == 0) return nullptr;
  auto* entries = static_cast<JP2PaletteEntry*>(qz::Allocate(uint64_t{count} * sizeof(JP2PaletteEntry)));
  std::memset(entries, 0, uint64_t{count} * sizeof(JP2PaletteEntry));
  return entries;
}

void Set(JP2ImageDesc& image, const JP2PaletteEntry* entries, uint32_t count) {
  // Copied before the old palette is released, so `entries` may point into the image's own
  // palette.
  JP2PaletteEntry* copy = Allocate(count);
  if (count != 0) std::memcpy(copy, entries, uint64_t{count} * sizeof(JP2PaletteEntry));
  Release(image);
  image.paletteEntries = copy;
  image.paletteCount = count;
}

void SetGreyRamp(JP2ImageDesc& image) {
  JP2PaletteEntry ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  Set(image, ramp, 256);
}

void Release(JP2ImageDesc& image) {
  DisposeMemory(image.paletteEntries);
  // Cleared so that a later release, such as the destructor's, does not dispose of the same block
  // twice.
  image.paletteEntries = nullptr;
  image.paletteCount = 0;
}

}  // namespace JP2Palette
}  // namespace qz::jp2
