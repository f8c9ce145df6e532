// Splitting colour images into planes.
#include <array>
#include <optional>

#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/copy.h"
#include "core/image/owned_image.h"
#include "core/image/resize.h"
#include "pixel/colour/colour_rows.h"
#include "pixel/planes/plane_kernels.h"
#include "pixel/planes/plane_rows.h"
#include "qzocore/colour.h"

namespace qz {
namespace {

using Components = std::array<uint8_t, 3>;

// Planes are written past the caches once they and the source together reach this many bytes, about half of
// a processor's shared cache: stored through the caches they would first be read in, and would push the
// source out. Below it, stores through the caches measured faster.
constexpr int64_t kStreamedPlaneBytes = int64_t{16} << 20;

// Only the components of the given planes are computed.
template <ColourMode mode, PlaneSet planes>
Components ComponentsOf(Rgb c) {
  if constexpr (mode == ColourMode::kRgb) {
    return {c.red, c.green, c.blue};
  } else if constexpr (mode == ColourMode::kHsl) {
    // A component without a plane comes back as 0 and is not stored, since the caller's stores
    // test the same bits. With planes 5, hue and luminance are computed and saturation stays 0.
    return {planes & 1 ? HslHue(c) : uint8_t{0}, planes & 2 ? HslSaturation(c) : uint8_t{0},
            planes & 4 ? HslLuminance(c) : uint8_t{0}};
  } else {
    // HSV and HSI share one model and differ only in the third component, the maximum or the mid
    // value, so the plane set is not consulted.
    const ExtremesModel m = ExtremesOf(c);
    return {RoundedByte(m.hue), RoundedByte(m.saturation),
            RoundedByte(mode == ColourMode::kHsv ? m.maximum : m.mid)};
  }
}

template <ColourMode mode, PlaneSet planes>
Components ComponentsOf(PixelRGB32 pixel) {
  return ComponentsOf<mode, planes>(RgbOf(pixel));
}

template <ColourMode mode, PlaneSet planes>
Components ComponentsOf(PixelHSL32 pixel) {
  // In HSL mode the stored bytes are the components already and need no conversion; the other
  // modes go by way of RGB.
  if constexpr (mode == ColourMode::kHsl)
    return {pixel.hue, pixel.saturation, pixel.luminance};
  else
    return ComponentsOf<mode, planes>(HslToRgb(pixel));
}

// RGB32 in modes 1 to 3 goes through the vector rows, a stretch of a row at a time; components without a
// plane land in scratch bytes.
template <ColourMode mode, PlaneSet planes>
void ExtractRowsByVectors(PixelView<const PixelRGB32> from, std::array<PixelView<PixelU8>, 3> to) {
  constexpr int kStretch = 256;
  uint8_t scratch[3][kStretch];
  PixelHSL32 hsl[kStretch];
  for (int y = 0; y < from.height(); ++y) {
    // Stretches of at most 256 pixels keep the buffers at a fixed size on the stack: a width of
    // 600 is done as 256, 256 and 88.
    for (int x = 0; x < from.width(); x += kStretch) {
      const int count = std::min(kStretch, from.width() - x);
      uint8_t* out[3];
      // A plane that was not given has no pixels to write to, so its output goes to scratch, which
      // the next stretch overwrites. With planes 5 only out[1] points there.
      for (int i = 0; i < 3; ++i) out[i] = planes & (1u << i) ? to[i].address(x, y) : scratch[i];
      const PixelRGB32* in = from.address(x, y);
      if constexpr (mode == ColourMode::kHsl) {
        RgbRowToHsl(in, hsl, count);
        for (int i = 0; i < count; ++i)
          out[0][i] = hsl[i].hue, out[1][i] = hsl[i].saturation, out[2][i] = hsl[i].luminance;
      } else if constexpr (mode == ColourMode::kHsv) {
        RgbRowToHsv(in, out[0], out[1], out[2], count);
      } else {
        RgbRowToHsi(in, out[0], out[1], out[2], count);
      }
    }
  }
}

template <ColourMode mode, PlaneSet planes, class Source>
void ExtractBytePlanes(PixelView<const Source> from, std::array<PixelView<PixelU8>, 3> to) {
  if constexpr (std::is_same_v<Source, PixelRGB32> && mode != ColourMode::kRgb) {
    return ExtractRowsByVectors<mode, planes>(from, to);
  } else if constexpr (std::is_same_v<Source, PixelRGB32> && planes == 7) {
    // A pixel takes 4 bytes of source and 1 in each plane. 1920 by 1080 makes 14,515,200 bytes and
    // is stored through the caches; 2048 by 1536 makes 22,020,096 and is streamed. The width is
    // widened first so that the product is formed in 64 bits.
    const bool streamed = (4 + 3) * int64_t{from.width()} * from.height() >= kStreamedPlaneBytes;
    for (int y = 0; y < from.height(); ++y) {
      SplitRgb32Row(from.address(0, y), to[0].address(0, y), to[1].address(0, y), to[2].address(0, y),
                    from.width(), streamed);
    }
    return;
  }
  // Left for this loop are RGB32 in RGB mode with one or two planes, and HSL32 in every mode. The
  // pointer of a plane not given is never written through, as its store is compiled out.
  for (int y = 0; y < from.height(); ++y) {
    const Source* in = from.address(0, y);
    PixelU8* out[3] = {to[0].address(0, y), to[1].address(0, y), to[2].address(0, y)};
    for (int x = 0; x < from.width(); ++x) {
      const Components c = ComponentsOf<mode, planes>(in[x]);
      if constexpr (planes & 1) out[0][x] = c[0];
      if constexpr (planes & 2) out[1][x] = c[1];
      if constexpr (planes & 4) out[2][x] = c[2];
    }
  }
}

template <class Plane>
Plane ChannelAs(uint16_t channel) {
  // A channel above 32767 is clipped for I16, so 40000 gives 32767 where a bare cast would wrap to
  // -25536. The other plane types hold every channel value exactly.
  if constexpr (std::is_same_v<Plane, PixelI16>)
    return static_cast<PixelI16>(std::min<int>(channel, 32767));
  else
    return channel;
}

template <PlaneSet planes, class Plane>
void ExtractChannelPlanes(PixelView<const PixelRGBU64> from, std::array<PixelView<Plane>, 3> to) {
  for (int y = 0; y < from.height(); ++y) {
    const PixelRGBU64* in = from.address(0, y);
    Plane* out[3] = {to[0].address(0, y), to[1].address(0, y), to[2].address(0, y)};
    for (int x = 0; x < from.width(); ++x) {
      if constexpr (planes & 1) out[0][x] = ChannelAs<Plane>(in[x].red);
      if constexpr (planes & 2) out[1][x] = ChannelAs<Plane>(in[x].green);
      if constexpr (planes & 4) out[2][x] = ChannelAs<Plane>(in[x].blue);
    }
  }
}

// The type that every plane must have; for 16 bits, the first plane decides between I16 and U16.
class PlaneType {
 public:
  explicit PlaneType(ImageType first) : type_(first) {}
  void Require(const Image& plane) {
    // Only the first plane can turn I16 into U16. U16 twice passes; I16 followed by U16 throws, as
    // fixed_ is set by then.
    if (type_ == QZ_IMAGE_I16 && plane.pixelType == QZ_IMAGE_U16 && !fixed_) type_ = QZ_IMAGE_U16;
    if (plane.pixelType != type_) throw QZ_ERROR_INVALID_IMAGE_TYPE;
    fixed_ = true;
  }
  ImageType type() const { return type_; }

 private:
  ImageType type_;
  bool fixed_ = false;
};

PlaneType PlaneTypeFor(const Image& source, const std::array<Image*, 3>& planes, uint32_t mode) {
  switch (source.pixelType) {
    case QZ_IMAGE_RGB32:
    case QZ_IMAGE_HSL32:
      return PlaneType(QZ_IMAGE_U8);
    case QZ_IMAGE_RGBU64: {
      // One SGL plane makes SGL the type for all the given planes, so mixing it with I16 or U16
      // fails in Require.
      const bool floats =
          std::ranges::any_of(planes, [](Image* p) { return p && p->pixelType == QZ_IMAGE_SGL; });
      if (mode != static_cast<uint32_t>(ColourMode::kRgb)) throw QZ_ERROR_COLOR_MODE_NOT_YET_SUPPORTED;
      return PlaneType(floats ? QZ_IMAGE_SGL : QZ_IMAGE_I16);
    }
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
}

void ExtractPlanes(const Image& source, std::array<Image*, 3> planes, uint32_t mode) {
  PlaneType type = PlaneTypeFor(source, planes, mode);
  // Plain variables, not a structured binding, which clang 14 cannot capture in the lambdas below.
  Image* const p1 = planes[0];
  Image* const p2 = planes[1];
  Image* const p3 = planes[2];
  // Null planes are left out of the comparison, since several may be missing at once. One image
  // given twice would have its first component overwritten by the later one.
  if ((p1 && p1 == p2) || (p2 && p2 == p3) || (p1 && p1 == p3)) throw QZ_ERROR_IMAGES_MUST_DIFFER;
  for (Image* plane : planes) {
    if (!plane) continue;
    // This also rules out the source as a plane, because no source type is a plane type. It must
    // come before Resize, which would otherwise act on the image still to be read.
    type.Require(*plane);
    CopyImageAttributes(source, *plane);
    Resize(*plane, source.width, source.height);
  }
  const PlaneSet set = PlaneSetOf(p1, p2, p3);
  // An empty set must stop here, because WithPlaneSet takes any value outside 1 to 6 for all three
  // planes.
  if (set == 0) throw QZ_ERROR_NOT_AN_IMAGE;
  // A larger mode would run as HSI, the default case of WithColourMode.
  if (mode > static_cast<uint32_t>(ColourMode::kHsi)) throw QZ_ERROR_UNSUPPORTED_COLOR_MODE;
  if (source.width == 0 || source.height == 0) return;

  WithPlaneSet(set, [&]<PlaneSet given>(PlaneSetConstant<given>) {
    if (source.pixelType == QZ_IMAGE_RGBU64) {
      VisitPixelType(type.type(), [&]<class Plane>(Plane) {
        if constexpr (AnyOf<Plane, PixelI16, PixelU16, PixelFloat32>) {
          ExtractChannelPlanes<given, Plane>(
              PixelsOf<PixelRGBU64>(source),
              {PlaneView<Plane>(p1), PlaneView<Plane>(p2), PlaneView<Plane>(p3)});
        }
      });
      return;
    }
    const std::array views = {PlaneView<PixelU8>(p1), PlaneView<PixelU8>(p2), PlaneView<PixelU8>(p3)};
    WithColourMode(mode, [&]<ColourMode m>(ModeConstant<m>) {
      if (source.pixelType == QZ_IMAGE_RGB32) {
        ExtractBytePlanes<m, given>(PixelsOf<PixelRGB32>(source), views);
      } else {
        ExtractBytePlanes<m, given>(PixelsOf<PixelHSL32>(source), views);
      }
    });
  });
}

struct PlaneChoice {
  ColourMode mode;
  int index;
};

// The position in the table is the caller's code, so the order must stay. Code 4 is the second
// plane of HSL, its saturation; codes 6 and 7 take the third plane of HSV and HSI.
constexpr PlaneChoice kPlaneChoices[] = {{ColourMode::kRgb, 0}, {ColourMode::kRgb, 1}, {ColourMode::kRgb, 2},
                                         {ColourMode::kHsl, 0}, {ColourMode::kHsl, 1}, {ColourMode::kHsl, 2},
                                         {ColourMode::kHsv, 2}, {ColourMode::kHsi, 2}};

void ExtractOnePlane(Image& source, Image& destination, int32_t code) {
  ImageType planeType;
  switch (source.pixelType) {
    case QZ_IMAGE_RGB32:
    case QZ_IMAGE_HSL32:
      planeType = QZ_IMAGE_U8;
      break;
    case QZ_IMAGE_RGBU64:
      planeType = QZ_IMAGE_I16;
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  if (code < 0 || code >= static_cast<int32_t>(std::size(kPlaneChoices))) throw QZ_ERROR_INVALID_PARAMETER;
  const PlaneChoice choice = kPlaneChoices[code];

  std::optional<OwnedImage> scratch;
  Image* plane = &destination;
  // The plane may replace its own source. It then goes to a scratch image, which ExtractPlanes
  // resizes from 0 by 0, and reaches the source only once all pixels are read. For RGBU64 the
  // scratch plane is I16, so channels above 32767 are clipped.
  if (&destination == &source) {
    plane = &scratch.emplace(ImageShape{planeType, 0, 0, source.border}, ImageOptions{});
  } else if (source.pixelType == QZ_IMAGE_RGBU64 && destination.pixelType != QZ_IMAGE_I16 &&
             destination.pixelType != QZ_IMAGE_U16) {
    // ExtractPlanes would also take an SGL plane; this call holds the destination to the two
    // 16-bit types.
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  std::array<Image*, 3> planes = {};
  planes[choice.index] = plane;
  ExtractPlanes(source, planes, static_cast<uint32_t>(choice.mode));
  if (scratch) Duplicate(*scratch, source);
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t ExtractColorPlanes(const Image* source, Image* plane1, Image* plane2, Image* plane3, ColorMode mode) {
  return Guarded([&] { ExtractPlanes(Required(source), {plane1, plane2, plane3}, mode); });
}

int32_t ExtractSingleColorPlane(Image* source, Image* destination, ColorPlane plane) {
  return Guarded([&] { ExtractOnePlane(Required(source), Required(destination), plane); });
}
