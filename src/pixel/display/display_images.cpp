// The display images of the pixel types that a screen cannot show as they are.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/guard.h"
#include "core/image/attributes.h"
#include "pixel/colour/colour_modes.h"
#include "pixel/convert/quadrants.h"
#include "pixel/display/display_buffer.h"
#include "pixel/display/display_images.h"
#include "pixel/display/map16to8.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// The host's codes for the methods, and two of its own.
constexpr int32_t kHostCodes = 5;
// Shifts by the bit depth less 8; with a bit depth of 0 it falls back to the default `Mapping`.
constexpr int32_t kShiftByBitDepth = 10;
// With a bit depth of 0 it shifts by a fixed 7 for signed pixels and 8 for unsigned ones, which
// brings 32767 and 65535 alike to 255.
constexpr int32_t kShiftByBitDepthOrFixed = 11;

// `lineWidth` counts pixels, not bytes. A negative width or height becomes 0, so the loops over
// the view do nothing.
template <class Pixel>
PixelView<const Pixel> SourceView(const Pixel* source, int32_t width, int32_t height, int32_t lineWidth) {
  return {NonNull(source), std::max(width, 0), std::max(height, 0), lineWidth};
}

template <class Pixel>
PixelView<Pixel> DisplayView(int32_t width, int32_t height) {
  // The buffer must grow before the row size is read below, since `DisplayBufferLineBytes` reports
  // what the last call set. Divided by the pixel size, it gives the line width in pixels: a byte
  // image 5 wide has lines of 8.
  uint8_t* buffer = GrowDisplayBuffer(width, height, sizeof(Pixel));
  return {reinterpret_cast<Pixel*>(buffer), std::max(width, 0), std::max(height, 0),
          static_cast<ptrdiff_t>(DisplayBufferLineBytes() / sizeof(Pixel))};
}

// Visits only the pixels inside the width, so the padding at the end of a row keeps its old bytes.
template <class From, class To, class Map>
void MapPixels(PixelView<const From> from, PixelView<To> to, Map&& map) {
  for (int y = 0; y < from.height(); ++y) {
    const From* in = from.address(0, y);
    To* out = to.address(0, y);
    for (int x = 0; x < from.width(); ++x) out[x] = map(in[x]);
  }
}

// Settles which of three sources decides the mapping: the record, the bit depth or the default. A
// method outside the host's codes is looked at first and can overrule the bit depth; for a host
// code, or without a record, a bit depth other than 0 wins.
Mapping ChooseMapping(const DisplayMapping* record, bool isSigned, uint32_t rawBitDepth) {
  const int bitDepth = LimitedBitDepth(rawBitDepth);
  const auto shift = [](int32_t by) {
    Mapping mapping;
    mapping.method = QZ_DISPLAY_SHIFT;
    mapping.shift = by;
    return mapping;
  };
  if (record && (record->method < 0 || record->method >= kHostCodes)) {
    if (record->method == kShiftByBitDepth && bitDepth == 0) return Mapping{};
    if (record->method == kShiftByBitDepth || record->method == kShiftByBitDepthOrFixed) {
      // Only `kShiftByBitDepthOrFixed` gets here with a bit depth of 0, as the line above has
      // returned for the other. A bit depth of 12 shifts by 4.
      return shift(bitDepth != 0 ? bitDepth - 8 : isSigned ? 7 : 8);
    }
    // Other methods outside the host's codes are read as they stand, and the bit depth plays no
    // part.
    return ReadMapping(*record);
  }
  if (bitDepth != 0) return shift(bitDepth - 8);
  // The host counts its methods from 0, so its code is moved up to start at
  // `QZ_DISPLAY_FULL_DYNAMIC`.
  if (record) return ReadMapping(*record, record->method + QZ_DISPLAY_FULL_DYNAMIC);
  return Mapping{};
}

uint8_t* DisplayOf16Bit(const uint16_t* source, int32_t width, int32_t height, int32_t lineWidth,
                        bool isSigned, const DisplayMapping* record, uint32_t bitDepth) {
  const auto to = DisplayView<uint8_t>(width, height);
  Display16Bit(SourceView(source, width, height, lineWidth), to, isSigned, record, bitDepth);
  // The result points into the shared display buffer, so the caller does not own it and must step
  // through its rows by `DisplayBufferLineBytes`.
  return to.address(0, 0);
}

uint8_t* DisplayOfFloats(const float* source, int32_t width, int32_t height, int32_t lineWidth) {
  const auto to = DisplayView<uint8_t>(width, height);
  DisplayFloats(SourceView(source, width, height, lineWidth), to);
  return to.address(0, 0);
}

uint8_t* DisplayOfComplex(const PixelComplex64* source, int32_t width, int32_t height, int32_t lineWidth) {
  const auto to = DisplayView<uint8_t>(width, height);
  DisplayComplex(SourceView(source, width, height, lineWidth), to);
  return to.address(0, 0);
}

void* DisplayOfHsl(const PixelHSL32* source, int32_t width, int32_t height, int32_t lineWidth) {
  const auto to = DisplayView<PixelRGB32>(width, height);
  DisplayHsl(SourceView(source, width, height, lineWidth), to);
  return to.address(0, 0);
}

void* DisplayOfRgbU64(const PixelRGBU64* source, int32_t width, int32_t height, int32_t lineWidth,
                      uint32_t rawBitDepth) {
  const auto to = DisplayView<PixelRGB32>(width, height);
  DisplayRgbU64(SourceView(source, width, height, lineWidth), to, rawBitDepth);
  return to.address(0, 0);
}

// The C doors give null for a failure.
template <class Work>
auto DisplayDoor(Work&& work) {
  // The null takes the pointer type that the work returns, so one door serves both the byte and
  // the colour images.
  return GuardedOr(static_cast<std::invoke_result_t<Work>>(nullptr), work);
}

}  // namespace

void Display16Bit(PixelView<const uint16_t> from, PixelView<uint8_t> to, bool isSigned,
                  const DisplayMapping* record, uint32_t bitDepth) {
  // The pixels travel as unsigned bits whatever their sign; the flag tells `MapTo8` how to read
  // them and `ChooseMapping` which fixed shift to take.
  MapTo8({from, isSigned}, to, ChooseMapping(record, isSigned, bitDepth));
}

// Stretches the image's own range over 0 to 255 in two passes, the first finding the extremes.
// With a minimum of -1 and a maximum of 3, a pixel of 1 becomes 2 * 255 / 4 = 127.5 before the
// cast.
void DisplayFloats(PixelView<const float> from, PixelView<uint8_t> to) {
  float minimum = std::numeric_limits<float>::max(), maximum = -std::numeric_limits<float>::max();
  for (int y = 0; y < from.height(); ++y) {
    for (const float v : from.row(y)) {
      // Two separate tests, because the first pixel usually has to set both extremes. NaN fails
      // both and leaves them alone.
      if (v < minimum) minimum = v;
      if (v > maximum) maximum = v;
    }
  }
  const float range = maximum - minimum;
  MapPixels(from, to, [&](float v) { return SaturatingCast<uint8_t>(((v - minimum) * 255) / range); });
}

void DisplayComplex(PixelView<const PixelComplex64> from, PixelView<uint8_t> to) {
  // Dividing by the pixel count makes brightness independent of image size: at 256 x 256 the scale
  // is 1/512, so a magnitude of 51200 gives 100. The count is formed in 64 bits because the
  // product of two int sizes can overflow.
  const float scale = 128.0f / static_cast<float>(int64_t{from.width()} * from.height());
  MapPixels(from, to, [&](PixelComplex64 c) {
    return SaturatingCast<uint8_t>(std::sqrt(c.imaginary * c.imaginary + c.real * c.real) * scale);
  });
  // The exchange works in place on the finished bytes, so it has to follow the mapping, and the
  // source stays as it was.
  ExchangeQuadrants(to);
}

void DisplayHsl(PixelView<const PixelHSL32> from, PixelView<PixelRGB32> to) {
  MapPixels(from, to, [](PixelHSL32 pixel) {
    const Rgb c = HslToRgb(pixel);
    return PixelRGB32{c.blue, c.green, c.red, 0};
  });
}

void DisplayRgbU64(PixelView<const PixelRGBU64> from, PixelView<PixelRGB32> to, uint32_t rawBitDepth) {
  const int bitDepth = LimitedBitDepth(rawBitDepth) == 0 ? 16 : LimitedBitDepth(rawBitDepth);
  // Marks the bits above the bit depth; a channel with one of them set shows as 255. At 12 bits,
  // 0x1000 gives 255 and 0x0ABC gives 0xAB. At 16 bits the mask lies above every channel value, so
  // none is capped.
  const uint32_t overflow = 0xFFFFu << bitDepth;
  const int shift = bitDepth - 8;
  const auto byte = [&](uint16_t channel) {
    // The low bits are cut off here, whereas `BitDepthReduction` rounds and would make 0x0ABC into
    // 0xAC.
    return static_cast<uint8_t>(channel & overflow ? 255 : channel >> shift);
  };
  MapPixels(from, to, [&](PixelRGBU64 p) { return PixelRGB32{byte(p.blue), byte(p.green), byte(p.red), 0}; });
}

}  // namespace qz

using namespace qz;

uint8_t* Create8BitImageFrom16Bit(const uint16_t* source, int32_t width, int32_t height,
                                  int32_t sourceLineWidth, uint8_t isSigned, DisplayMapping* mapping,
                                  uint32_t bitDepth) {
  // The buffer is grown and the source checked inside the door, so a size over the limit also
  // comes back as null.
  return DisplayDoor([&] {
    return DisplayOf16Bit(source, width, height, sourceLineWidth, isSigned != 0, mapping, bitDepth);
  });
}

uint8_t* Create8BitImageFrom32BitFloating(const float* source, int32_t width, int32_t height,
                                          int32_t sourceLineWidth) {
  return DisplayDoor([&] { return DisplayOfFloats(source, width, height, sourceLineWidth); });
}

uint8_t* Create8BitImageFrom32BitComplex(const QzPixelComplex64* source, int32_t width, int32_t height,
                                         int32_t sourceLineWidth) {
  return DisplayDoor([&] { return DisplayOfComplex(source, width, height, sourceLineWidth); });
}

void* CreateRGBFromHSLImage(const QzPixelHSL32* source, int32_t width, int32_t height,
                            int32_t sourceLineWidth) {
  return DisplayDoor([&] { return DisplayOfHsl(source, width, height, sourceLineWidth); });
}

void* CreateRGBFromRGBU64Image(const QzPixelRGBU64* source, int32_t width, int32_t height,
                               int32_t sourceLineWidth, uint32_t bitDepth) {
  return DisplayDoor([&] { return DisplayOfRgbU64(source, width, height, sourceLineWidth, bitDepth); });
}
