/*
 * Converts an image to the pixel type that the destination already has. The destination is first
 * given the source's attributes, border and size, and then its pixels are filled row by row under
 * rules drawn from the source's bit depth. Equal types are duplicated instead, and complex to
 * RGB32 is drawn as a grey picture of magnitudes.
 */
#include "pixel/convert/convert.h"

#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/copy.h"
#include "core/image/pixel_view.h"
#include "core/image/resize.h"
#include "pixel/convert/convert_rows.h"
#include "pixel/convert/quadrants.h"
#include "qzocore/pixel_conversion.h"

namespace qz {
namespace {

// A depth of 0 selects the 16-bit reduction and also turns on `clampI16`; any other depth is used
// as it is.
CastRules RulesFor(const Image& source) {
  const int depth = LimitedBitDepth(source);
  CastRules rules;
  rules.reduction = BitDepthReduction::ForBitDepth(depth == 0 ? 16 : depth);
  rules.clampI16 = depth == 0;
  return rules;
}

// The destination takes the source's attributes, border and size.
void Prepare(const Image& source, Image& destination) {
  CopyImageAttributes(source, destination);
  ChangeBorder(destination, source.border);
  Resize(destination, source.width, source.height);
}

}  // namespace

void ConvertImage(const Image& source, Image& destination) {
  if (&source == &destination) return;
  if (source.pixelType == destination.pixelType) return Duplicate(source, destination);
  if (source.pixelType == QZ_IMAGE_COMPLEX && destination.pixelType == QZ_IMAGE_RGB32) {
    return ConvertComplexToDisplay(source, destination);
  }
  Prepare(source, destination);
  // Tested after `Prepare`, so an empty source still passes on its size and attributes.
  if (source.width == 0 || source.height == 0) return;
  const CastRules rules = RulesFor(source);
  // The nested visits settle both pixel types once, before the row loop runs.
  VisitPixels(source,
              [&](auto from) { VisitPixels(destination, [&](auto to) { ConvertRows(from, to, rules); }); });
}

void ConvertComplexToDisplay(const Image& source, Image& destination) {
  // Checked before `Prepare`, so a rejected pair leaves the destination unchanged.
  if (source.pixelType != QZ_IMAGE_COMPLEX || destination.pixelType != QZ_IMAGE_RGB32) {
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  }
  Prepare(source, destination);
  RenderComplexDisplay(source, destination);
}

void RenderComplexDisplay(const Image& source, Image& destination) {
  if (source.pixelType != QZ_IMAGE_COMPLEX || destination.pixelType != QZ_IMAGE_RGB32) {
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  }
  if (source.width != destination.width || source.height != destination.height) {
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  }
  if (source.width == 0 || source.height == 0) return;
  const auto from = PixelsOf<PixelComplex64>(source);
  const auto to = PixelsOf<PixelRGB32>(destination);
  // A 256 by 256 image has a scale of 1/512, so magnitude 65536 shows as 128 and 130560 or more as
  // 255. The early return above keeps the divisor from being zero.
  const float scale = 128.0f / static_cast<float>(int64_t{source.width} * source.height);
  for (int y = 0; y < from.height(); ++y) {
    const PixelComplex64* in = from.address(0, y);
    PixelRGB32* out = to.address(0, y);
    for (int x = 0; x < from.width(); ++x) {
      const float power = in[x].real * in[x].real + in[x].imaginary * in[x].imaginary;
      float m = static_cast<float>(std::sqrt(static_cast<double>(power))) * scale;
      // The cast to a byte is undefined above its range, so the limit must come first.
      if (!(m < 255)) m = 255;  // NaN included
      out[x] = GreyRgb32(static_cast<uint8_t>(m));
    }
  }
  // Works in place on the finished grey pixels, so it must follow the loop.
  ExchangeQuadrants(to);
}

}  // namespace qz

using namespace qz;

int32_t Convert(const Image* source, Image* destination) {
  return Guarded([&] { ConvertImage(Required(source), Required(destination)); });
}

int32_t ConvertComplexToRGBDisplay(const Image* source, Image* destination) {
  return Guarded([&] { ConvertComplexToDisplay(Required(source), Required(destination)); });
}
