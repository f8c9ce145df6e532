// Building colour images from planes.
#include <array>

#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/resize.h"
#include "pixel/planes/plane_kernels.h"
#include "qzocore/colour.h"

namespace qz {
namespace {

// One pixel as the components of the mode, in plane order, with the fourth byte of the pixel.
struct Working {
  // In plane order, red or hue first. The pixels store their fields the other way round, blue or
  // luminance first, so Encode reverses them.
  std::array<uint8_t, 3> components;
  uint8_t fourth;
};

template <ColourMode mode>
Working Decode(PixelRGB32 pixel) {
  if constexpr (mode == ColourMode::kRgb) {
    return {{pixel.red, pixel.green, pixel.blue}, pixel.alpha};
  } else {
    const HueSaturation v = ModeOf<mode>::FromRgb(RgbOf(pixel));
    return {{v.hue, v.saturation, v.third}, pixel.alpha};
  }
}

template <ColourMode mode>
Working Decode(PixelHSL32 pixel) {
  // HSL32 in HSL mode skips the way through RGB, so components without a plane keep their exact
  // bytes instead of being converted and converted back.
  if constexpr (mode == ColourMode::kHsl) {
    return {{pixel.hue, pixel.saturation, pixel.luminance}, pixel.spare};
  } else {
    const Rgb c = HslToRgb(pixel);
    if constexpr (mode == ColourMode::kRgb) {
      return {{c.red, c.green, c.blue}, pixel.spare};
    } else {
      const HueSaturation v = ModeOf<mode>::FromRgb(c);
      return {{v.hue, v.saturation, v.third}, pixel.spare};
    }
  }
}

template <ColourMode mode>
Rgb RgbOfWorking(const Working& w) {
  const auto [first, second, third] = w.components;
  if constexpr (mode == ColourMode::kRgb)
    return {first, second, third};
  else
    return ModeOf<mode>::ToRgb({first, second, third});
}

template <ColourMode mode, class Pixel>
Pixel Encode(const Working& w) {
  if constexpr (std::is_same_v<Pixel, PixelRGB32>) {
    const Rgb c = RgbOfWorking<mode>(w);
    return {c.blue, c.green, c.red, w.fourth};
  } else if constexpr (mode == ColourMode::kHsl) {
    const auto [hue, saturation, luminance] = w.components;
    return {luminance, saturation, hue, w.fourth};
  } else {
    // The components belong to another mode than the pixel, so they go through RGB to reach HSL.
    const HueSaturation v = RgbToHsl(RgbOfWorking<mode>(w));
    return {v.third, v.saturation, v.hue, w.fourth};
  }
}

template <ColourMode mode, PlaneSet planes, class Pixel>
void ReplaceBytePlanes(PixelView<const Pixel> reference, PixelView<Pixel> to,
                       std::array<PixelView<const PixelU8>, 3> from) {
  // The reference and the target may be one image: a pixel is read before its own place is
  // written, and no other pixel is needed for it.
  for (int y = 0; y < to.height(); ++y) {
    const Pixel* in = reference.address(0, y);
    const PixelU8* plane[3] = {from[0].address(0, y), from[1].address(0, y), from[2].address(0, y)};
    Pixel* out = to.address(0, y);
    for (int x = 0; x < to.width(); ++x) {
      Working w{};
      // With all three planes the old pixel is not read, and the fourth byte becomes 0. With
      // fewer, the fourth byte and the remaining components come from the reference: for RGB32 in
      // RGB mode, planes 1 keeps green, blue and alpha.
      if constexpr (planes != 7) w = Decode<mode>(in[x]);
      if constexpr (planes & 1) w.components[0] = plane[0][x];
      if constexpr (planes & 2) w.components[1] = plane[1][x];
      if constexpr (planes & 4) w.components[2] = plane[2][x];
      out[x] = Encode<mode, Pixel>(w);
    }
  }
}

template <class Plane>
uint16_t ChannelOf(Plane value) {
  // A negative I16 value becomes 0, so -5 gives 0 where a bare cast would give 65531.
  if constexpr (std::is_same_v<Plane, PixelI16>)
    return static_cast<uint16_t>(std::max<int>(value, 0));
  else
    return value;
}

template <PlaneSet planes, class Plane>
void ReplaceChannelPlanes(PixelView<const PixelRGBU64> reference, PixelView<PixelRGBU64> to,
                          std::array<PixelView<const Plane>, 3> from) {
  for (int y = 0; y < to.height(); ++y) {
    const PixelRGBU64* in = reference.address(0, y);
    const Plane* plane[3] = {from[0].address(0, y), from[1].address(0, y), from[2].address(0, y)};
    PixelRGBU64* out = to.address(0, y);
    for (int x = 0; x < to.width(); ++x) {
      PixelRGBU64 w{};
      // What the pixel holds besides the replaced channels survives only when a plane is missing;
      // with all three it starts from zero.
      if constexpr (planes != 7) w = in[x];
      if constexpr (planes & 1) w.red = ChannelOf(plane[0][x]);
      if constexpr (planes & 2) w.green = ChannelOf(plane[1][x]);
      if constexpr (planes & 4) w.blue = ChannelOf(plane[2][x]);
      out[x] = w;
    }
  }
}

// The image whose pixels supply the components without a plane.
const Image& ChooseReference(const Image* source, Image* destination, const Image* firstPlane,
                             PlaneSet planes) {
  // Without a source the destination is both reference and target. Three planes leave none of its
  // colour to keep, so it takes the first plane's size; with fewer, its pixels are still needed
  // and the planes must match the size it has.
  if (!source) {
    if (planes == 7) Resize(*destination, firstPlane->width, firstPlane->height);
    return *destination;
  }
  // A null destination, or the source itself, means work in place, with nothing to copy or resize.
  if (destination && destination != source) {
    CopyImageAttributes(*source, *destination);
    if (destination->pixelType != source->pixelType) throw QZ_ERROR_INVALID_IMAGE_TYPE;
    Resize(*destination, source->width, source->height);
  }
  return *source;
}

void CheckPlane(const Image& reference, const Image* plane, int bits, ImageType& sixteenBitType) {
  if (!plane) return;
  if (bits == 8) {
    if (plane->pixelType != QZ_IMAGE_U8) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  } else {
    if (plane->pixelType != QZ_IMAGE_I16 && plane->pixelType != QZ_IMAGE_U16)
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
    // Planes of both 16-bit types in one call: the channels would mean two things.
    if (sixteenBitType != QZ_IMAGE_U8 && plane->pixelType != sixteenBitType)
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
    // Remembered for the planes that follow, and afterwards for choosing the pixel type of the
    // 16-bit loop.
    sixteenBitType = plane->pixelType;
  }
  // The reference has its final size by now. Without a source and with three planes that is the
  // first plane's size, so in effect the other two are compared with the first.
  if (plane->width != reference.width || plane->height != reference.height) {
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  }
}

void ReplacePlanes(const Image* source, Image* destination, std::array<const Image*, 3> planes,
                   uint32_t mode) {
  if (!source && !destination) throw QZ_ERROR_NOT_AN_IMAGE;
  const PlaneSet set = PlaneSetOf(planes[0], planes[1], planes[2]);
  const Image& reference = ChooseReference(source, destination, planes[0], set);
  // With no destination the source is written in place, so it must be writable although it arrives
  // as const.
  Image& target = destination ? *destination : const_cast<Image&>(*source);

  int bits;
  switch (reference.pixelType) {
    case QZ_IMAGE_RGB32:
    case QZ_IMAGE_HSL32:
      bits = 8;
      break;
    case QZ_IMAGE_RGBU64:
      // The 16-bit loop moves channels without any conversion, so it can serve RGB mode alone.
      if (mode != static_cast<uint32_t>(ColourMode::kRgb)) throw QZ_ERROR_COLOR_MODE_NOT_YET_SUPPORTED;
      bits = 16;
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  ImageType sixteenBitType = QZ_IMAGE_U8;  // none yet
  for (const Image* plane : planes) CheckPlane(reference, plane, bits, sixteenBitType);
  // An empty set must not reach WithPlaneSet, whose default case stands for all three planes.
  if (set == 0) throw QZ_ERROR_NOT_AN_IMAGE;
  if (bits == 8 && mode > static_cast<uint32_t>(ColourMode::kHsi)) throw QZ_ERROR_UNSUPPORTED_COLOR_MODE;
  if (target.width == 0 || target.height == 0) return;

  WithPlaneSet(set, [&]<PlaneSet given>(PlaneSetConstant<given>) {
    if (bits == 16) {
      const auto replace = [&]<class Plane>(Plane) {
        ReplaceChannelPlanes<given, Plane>(
            PixelsOf<PixelRGBU64>(reference), PixelsOf<PixelRGBU64>(target),
            {PlaneView<Plane>(planes[0]), PlaneView<Plane>(planes[1]), PlaneView<Plane>(planes[2])});
      };
      // At least one plane has been checked by now, so the type is I16 or U16, no longer the U8
      // that stands for none.
      return sixteenBitType == QZ_IMAGE_I16 ? replace(PixelI16{}) : replace(PixelU16{});
    }
    const std::array views = {PlaneView<PixelU8>(planes[0]), PlaneView<PixelU8>(planes[1]),
                              PlaneView<PixelU8>(planes[2])};
    WithColourMode(mode, [&]<ColourMode m>(ModeConstant<m>) {
      if (reference.pixelType == QZ_IMAGE_RGB32) {
        ReplaceBytePlanes<m, given>(PixelsOf<PixelRGB32>(reference), PixelsOf<PixelRGB32>(target), views);
      } else {
        ReplaceBytePlanes<m, given>(PixelsOf<PixelHSL32>(reference), PixelsOf<PixelHSL32>(target), views);
      }
    });
  });
}

}  // namespace
}  // namespace qz

using namespace qz;

// Neither image is required by itself, as ReplacePlanes needs just one of the two.
int32_t ReplaceColorPlane(const Image* source, Image* destination, const Image* plane1, const Image* plane2,
                          const Image* plane3, ColorMode mode) {
  return Guarded([&] { ReplacePlanes(source, destination, {plane1, plane2, plane3}, mode); });
}
