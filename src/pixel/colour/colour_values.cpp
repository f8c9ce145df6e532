// Single colours and arrays of colours between RGB and the colour modes.
#include <cmath>
#include <span>

#include "core/array.h"
#include "core/guard.h"
#include "core/image/layout.h"
#include "core/image/pixel_view.h"
#include "pixel/colour/colour_modes.h"
#include "qzocore/colour.h"
#include "qzocore/image_pixels.h"

namespace qz {
namespace {

// Steps of 255 per 359 degrees, truncated; a shift that is not finite or does not fit 64 bits moves nothing.
int64_t HueSteps(double degrees) {
  // 90 degrees gives 63.9 and so 63 steps, and -90 gives -63.
  const double steps = degrees * 255.0 / 359.0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Written so that NaN fails the test too, since the cast below is undefined for NaN or a value
  // out of range. The largest double under 2^63 is 1024 below it, which leaves the caller room to
  // add a hue byte without overflow.
  if (!(steps > -kLimit && steps < kLimit)) return 0;
  return static_cast<int64_t>(steps);
}

// `HueSaturation` serves as a plain carrier of three bytes, so in RGB mode its `hue` holds red. A
// mode that matches no case, negative ones included, is converted as HSI. The shift acts in HSL
// mode alone.
HueSaturation ColourOf(int32_t mode, Rgb c, double hueShift) {
  switch (mode) {
    case static_cast<int32_t>(ColourMode::kRgb):
      return {c.red, c.green, c.blue};
    case static_cast<int32_t>(ColourMode::kHsl): {
      HueSaturation hsl = RgbToHsl(c);
      // The sum wraps modulo 256, and going through unsigned makes that hold for negative sums:
      // hue 10 with -63 steps is -53, which becomes 203.
      hsl.hue = static_cast<uint8_t>(static_cast<uint64_t>(hsl.hue + HueSteps(hueShift)) & 0xFF);
      return hsl;
    }
    case static_cast<int32_t>(ColourMode::kHsv):
      return RgbToHsv(c);
    default:
      return RgbToHsi(c);
  }
}

// The type is unsigned, so one upper bound is enough.
bool IsPixelColourMode(uint32_t mode) { return mode <= static_cast<uint32_t>(ColourMode::kHsi); }

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, with the top byte 0: RGB
// 1, 2, 3 gives 0x010203. The default arm takes whatever is not RGB, HSL or HSV, so the caller
// must have checked the mode first.
uint32_t IntegerOf(const ColorValue& value, ColorMode mode) {
  const HueSaturation components = {value.first, value.second, value.third};
  Rgb c;
  switch (static_cast<ColourMode>(mode)) {
    case ColourMode::kRgb:
      c = {value.first, value.second, value.third};
      break;
    case ColourMode::kHsl:
      c = HslToRgb(components);
      break;
    case ColourMode::kHsv:
      c = HsvToRgb(components);
      break;
    default:
      c = HsiToRgb(components);
      break;
  }
  return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// The values of a caller's array, copied when they would be lost by resizing `output`, which is the same.
template <ArrayRecord Record>
Vector<ColorValue> ValuesOf(const Record& values, uint64_t count) {
  Vector<ColorValue> copy(count);
  // An empty array may have no data to point at, so the copy is skipped for it.
  if (count > 0) std::memcpy(copy.data(), ArrayData(values), count * sizeof(ColorValue));
  return copy;
}

// `integers` must have room for as many entries as `values` holds.
void ConvertValues(std::span<const ColorValue> values, ColorMode mode, uint32_t* integers) {
  for (const ColorValue& value : values) *integers++ = IntegerOf(value, mode);
}

void ColoursToIntegers(const ColorValue* value, const Array1D_struct* values, const Array2D_struct* values2D,
                       ColorMode mode, uint32_t& integer, Array1D_struct* integers,
                       Array2D_struct* integers2D) {
  // With nothing to convert the mode does not matter: the integer is 0.
  if (!value && !values && !values2D) {
    integer = 0;
    return;
  }
  if (!IsPixelColourMode(mode)) throw QZ_ERROR_UNSUPPORTED_COLOR_MODE;
  // Both output arrays are checked before anything is written or resized.
  if (values) Required(integers);
  if (values2D) Required(integers2D);
  // With arrays but no single value, the integer is still set, to 0.
  integer = value ? IntegerOf(*value, mode) : 0;
  if (values) {
    const Vector<ColorValue> copy = ValuesOf(*values, ArraySize(*values));
    ResizeArray(*integers, sizeof(uint32_t), static_cast<uint32_t>(copy.size()));
    if (!copy.empty()) ConvertValues(copy, mode, static_cast<uint32_t*>(ArrayData(*integers)));
  }
  if (values2D) {
    ArrayExtent extent = ArraySize(*values2D);
    // An array with one side of zero, such as 0 by 5, gives a 0 by 0 result.
    if (extent.rows == 0 || extent.columns == 0) extent = {0, 0};
    // The product is taken in 64 bits; 65536 by 65536 would wrap to 0 in 32.
    const Vector<ColorValue> copy = ValuesOf(*values2D, uint64_t{extent.rows} * extent.columns);
    ResizeArray(*integers2D, sizeof(uint32_t), extent);
    if (!copy.empty()) ConvertValues(copy, mode, static_cast<uint32_t*>(ArrayData(*integers2D)));
  }
}

// Clipped to 0..limit, then ordered.
std::pair<int32_t, int32_t> Span(int32_t low, int32_t high, int32_t limit) {
  low = std::clamp(low, 0, limit);
  high = std::clamp(high, 0, limit);
  return low <= high ? std::pair(low, high) : std::pair(high, low);
}

void CopyColourRect(const Image& image, const QzRect& rect, Array2D_struct& array) {
  const auto [left, right] = Span(rect.left, rect.right, image.width);
  const auto [top, bottom] = Span(rect.top, rect.bottom, image.height);
  // Emptied first, so a rectangle that misses the image ends with an empty array and no error,
  // whatever the pixel type.
  ResizeArray(array, sizeof(uint32_t), {0, 0});
  if (right - left < 1 || bottom - top < 1) return;
  RequirePixel(image, left, top);
  switch (image.pixelType) {
    case QZ_IMAGE_RGBU64:
      // This path passes on the caller's rectangle, not the clipped bounds.
      ThrowIfFailed(ConvertToArray(&image, &array, &rect));
      return;
    case QZ_IMAGE_RGB32:
    case QZ_IMAGE_HSL32:
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  const uint32_t rows = bottom - top, columns = right - left;
  ResizeArray(array, sizeof(uint32_t), {rows, columns});
  // HSL32 pixels are read through the RGB32 type as well: the four bytes are copied as they are,
  // so the integers hold the image's own components, not converted colours.
  const auto pixels = PixelsOf<PixelRGB32>(image).Window(left, top, columns, rows);
  CopyRows(pixels, PixelView<PixelRGB32>(static_cast<PixelRGB32*>(ArrayData(array)), columns, rows, columns));
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t RGBToColor(int32_t mode, uint8_t red, uint8_t green, uint8_t blue, double hueShift, uint8_t* first,
                   uint8_t* second, uint8_t* third) {
  return Guarded([&] {
    // All three pointers are checked before the first store, so no output is written alone.
    NonNull(first), NonNull(second), NonNull(third);
    const HueSaturation c = ColourOf(mode, {red, green, blue}, hueShift);
    *first = c.hue, *second = c.saturation, *third = c.third;
  });
}

int32_t RGBToColor_v2(uint32_t mode, uint8_t red, uint8_t green, uint8_t blue, double hueShift, double whiteX,
                      double whiteY, double whiteZ, double* first, double* second, double* third) {
  return Guarded([&] {
    // A mode past the last one returns before the pointers are looked at and leaves the outputs as
    // they were.
    if (mode > static_cast<uint32_t>(ColourMode::kXyz)) return;
    NonNull(first), NonNull(second), NonNull(third);
    if (mode == static_cast<uint32_t>(ColourMode::kLab)) {
      const Lab lab = RgbToLab(red, green, blue, {whiteX, whiteY, whiteZ});
      *first = lab.l, *second = lab.a, *third = lab.b;
    } else if (mode == static_cast<uint32_t>(ColourMode::kXyz)) {
      const Tristimulus t = RgbToXyz(red, green, blue);
      *first = t.x, *second = t.y, *third = t.z;
    } else {
      // The remaining modes give whole numbers from 0 to 255, widened to double. The range check
      // above makes the cast to signed lossless.
      const HueSaturation c = ColourOf(static_cast<int32_t>(mode), {red, green, blue}, hueShift);
      *first = c.hue, *second = c.saturation, *third = c.third;
    }
  });
}

int32_t ColorToInteger(const ColorValue* value, const Array1D_struct* values, const Array2D_struct* values2D,
                       ColorMode mode, uint32_t* integer, Array1D_struct* integers,
                       Array2D_struct* integers2D) {
  return Guarded(
      [&] { ColoursToIntegers(value, values, values2D, mode, Required(integer), integers, integers2D); });
}

int32_t ColorImageToArray(const Image* image, const QzRect* rect, Array2D_struct* array) {
  return Guarded([&] { CopyColourRect(Required(image), Required(rect), Required(array)); });
}
