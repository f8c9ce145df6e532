// Text written into a copy of an image, through a device context over the rectangle that it covers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/copy.h"
#include "core/image/pixel_view.h"
#include "graphics/device_context.h"
#include "qzocore/drawing.h"
#include "roi/draw/text_lines.h"
#include "sbk/checked.h"
#include "sbk/text.h"

namespace qz {
namespace {

enum TextMode : uint32_t { kOpaqueBackground = 0, kTransparentBackground = 1, kInvertText = 2 };

// Moves the anchor so that the text stays inside an image of width x height.
void KeepInside(uint32_t horizontal, int64_t width, int64_t height, int64_t imageWidth, int64_t imageHeight,
                int64_t& x, int64_t& y) {
  // Where the text is wider than the image both tests of a case can apply, and the later one wins:
  // left-aligned text then starts at column 0, right-aligned text ends at the last column.
  // Otherwise text of width 30 at x = 80 in an image 100 wide moves to x = 69.
  switch (horizontal) {
    case kLeft:
      if (x + width >= imageWidth) x = imageWidth - width - 1;
      if (x < 0) x = 0;
      break;
    case kRight:
      if (x - width < 0) x = width;
      if (x >= imageWidth) x = imageWidth - 1;
      break;
    case kCentre: {
      const int64_t half = width / 2;
      if (x - half < 0) x = half;
      if (x + half >= imageWidth) x = imageWidth - half - 1;
      break;
    }
    default:
      break;
  }
  if (y - height < 0) y = height;
  if (y >= imageHeight) y = imageHeight - 1;
}

struct Box {
  int64_t left, top, right, bottom;
};

// Where the text goes: `box` in image coordinates, not yet clipped, and the anchor from which
// `DrawLines` starts.
struct Placement {
  Box box;
  double anchorX, anchorY;  // of the first line's bottom left, relative to the clipped box
};

// The bounding box of the text box turned by `angle` about (x, y), and the first line's anchor in it.
Placement RotateBox(const Box& box, double angle, int32_t firstHeight, int64_t x, int64_t y,
                    int32_t imageWidth, int32_t imageHeight) {
  // A positive angle turns counterclockwise on the screen, where y grows downward. p0 to p3 are
  // the turned corners, clockwise from the top left. A box 30 x 8 with its top left at (10, 20),
  // turned by 90 degrees about that point, covers x 10 to 18 and y -10 to 20.
  const double s = std::sin(angle), c = std::cos(angle);
  const double w = double(box.right - box.left), h = double(box.bottom - box.top);
  const double dx = double(box.left - x), dy = double(box.top - y);
  const double p0x = dx * c + dy * s + x, p0y = dy * c - dx * s + y;
  const double p1x = p0x + w * c, p1y = p0y - w * s;
  const double p3x = p0x + h * s, p3y = p0y + h * c;
  const double p2x = p1x + h * s, p2y = p1y + h * c;
  // The image's last column and row, and 0 for the maxima, take part so that a box wholly outside
  // still yields bounds that meet the image's range; `DrawText` then finds it too thin and stops.
  const double minX = std::min({double(imageWidth - 1), p0x, p1x, p2x, p3x});
  const double minY = std::min({double(imageHeight - 1), p0y, p1y, p2y, p3y});
  const double maxX = std::max({0.0, p0x, p1x, p2x, p3x});
  const double maxY = std::max({0.0, p0y, p1y, p2y, p3y});
  // Converting a double outside the 64-bit range is undefined, hence the clamp first.
  const auto truncated = [](double v) { return static_cast<int64_t>(std::clamp(v, -4e18, 4e18)); };
  return {{truncated(minX), truncated(minY), truncated(maxX), truncated(maxY)},
          std::trunc(firstHeight * s + p0x - std::max(0.0, minX)),
          std::trunc(firstHeight * c + p0y - std::max(0.0, minY))};
}

// The arguments of one call, bundled. `text` and `face` point at the caller's strings, which must
// live until the drawing is done.
struct TextRequest {
  std::string_view text;
  uint32_t fontKind;
  const char* face;
  int32_t size;
  uint32_t style;
  uint32_t horizontal;
  uint32_t vertical;
  uint32_t textColor;
  uint32_t backgroundColor;
  uint32_t mode;
  int32_t x, y;
  double angle;
  bool keepInside;
};

// The alignments as the context holds them: an unknown value is left, or top.
uint32_t ContextHorizontal(uint32_t horizontal) {
  return horizontal == kCentre || horizontal == kRight ? horizontal : kLeft;
}
uint32_t ContextVertical(uint32_t vertical) {
  return vertical == kBottom || vertical == kBaseline ? vertical : kTop;
}

// Measures the text, places and clips its box, draws it on a scratch copy of that box and carries
// the result into the destination. `widthOut` stays 0 unless drawing is reached.
void DrawText(const Image& source, Image& destination, const TextRequest& request, uint32_t& widthOut,
              uint32_t* fontFound) {
  TextRequest r = request;
  r.horizontal = ContextHorizontal(r.horizontal);
  r.vertical = ContextVertical(r.vertical);
  widthOut = 0;
  if (destination.pixelType != source.pixelType) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  // An empty image is not an error: it is copied, and no text is measured.
  if (source.width <= 0 || source.height <= 0) {
    if (&destination != &source) CopyPixels(source, destination);
    return;
  }
  const bool grey = source.pixelType == QZ_IMAGE_U8;
  if (!grey && source.pixelType != QZ_IMAGE_RGB32) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (r.text.size() > INT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  if (!source.pixels) throw QZ_ERROR_NULL_POINTER;
  // Spreads a grey level over three channels, 0x80 becoming 0x808080, so that the low byte of a
  // drawn pixel can be taken back as grey.
  const auto greyWord = [](uint32_t word) { return (word & 0xFF) * 0x010101u; };
  uint32_t textColor = grey ? greyWord(r.textColor) : r.textColor;
  uint32_t backgroundColor = grey ? greyWord(r.backgroundColor) : r.backgroundColor;

  // Whole degrees; an angle that is not a number draws unturned.
  const int32_t tenths = SaturatingCast<int32_t>(std::clamp(r.angle, -1e6, 1e6)) * 10;
  // The font takes its angle in tenths of a degree. Clamping to a million degrees first keeps the
  // product with 10 inside 32 bits.
  const FontSpec font = FontOf(r.fontKind, r.size, tenths, r.style, r.face);
  // Measuring needs no pixels: a one-pixel context stands in for the screen.
  uint32_t scratch = 0;
  DeviceContext screen(Surface{reinterpret_cast<uint8_t*>(&scratch), 1, 1, 4});
  // Other font kinds keep the context's initial font. The drawing context below repeats this test,
  // since both must use one font for the measured box to fit.
  if (r.fontKind <= kDefaultGuiFont) screen.SelectFont(font);
  const TextMetrics metrics = screen.GetTextMetrics();
  // Optional result. For a made font it tells whether the face in use is the requested one,
  // ignoring case; for other kinds it is true.
  if (fontFound) {
    *fontFound =
        r.fontKind != kMadeFont || sbk::CompareStringNoCase(metrics.face.c_str(), font.face.c_str()) == 0;
  }
  const MeasuredText measured = MeasureLines(screen, r.text);
  int64_t x = r.x, y = r.y;
  if (r.keepInside)
    KeepInside(r.horizontal, measured.width, measured.height, source.width, source.height, x, y);

  Box box;
  box.left = r.horizontal == kLeft    ? x
             : r.horizontal == kRight ? x - measured.width
                                      : x - (measured.width + 1) / 2;
  // Bottom alignment places the first line's bottom on y, so further lines run below it. Baseline
  // alignment goes up by the ascent instead.
  box.top = r.vertical == kBottom ? y - measured.firstHeight : r.vertical == kTop ? y : y - metrics.ascent;
  box.right = box.left + measured.width;
  box.bottom = box.top + measured.height;
  Placement place{box, double(std::min<int64_t>(box.left, 0)),
                  double(measured.firstHeight + std::min<int64_t>(box.top, 0))};
  double angle = 0;
  // Other font kinds are drawn unturned, whatever the angle.
  if (r.fontKind == kMadeFont && tenths != 0) {
    angle = tenths / 1800.0 * std::numbers::pi;
    place = RotateBox(box, angle, measured.firstHeight, x, y, source.width, source.height);
  }

  // Done before the clipping test, so that text lying outside still leaves a full copy in the
  // destination.
  if (&destination != &source) {
    CopyPixels(source, destination);
    CopyImageAttributes(source, destination);
  }
  // The right and bottom bounds are exclusive and at most the image's last column and row, the
  // same limit that `KeepInside` works to.
  const int64_t cl = std::max<int64_t>(place.box.left, 0), ct = std::max<int64_t>(place.box.top, 0);
  const int64_t cr = std::min<int64_t>(place.box.right, source.width - 1);
  const int64_t cb = std::min<int64_t>(place.box.bottom, source.height - 1);
  if (cr - cl < 1 || cb - ct < 1 || cl >= source.width - 1 || cr < 1 || ct >= source.height - 1 || cb < 1)
    return;

  const auto w = static_cast<int32_t>(cr - cl), h = static_cast<int32_t>(cb - ct);
  const bool invert = r.mode == kInvertText;
  // The zero fill matters for inverted text, which is drawn white on this black ground to serve as
  // a mask. The other modes load the source pixels instead, so that glyph edges can blend with the
  // picture.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  if (!invert) {
    VisitPixels(source, [&]<class Pixel>(PixelView<const Pixel> from) {
      // The visitor is compiled for each pixel type, and the type test above has left these two.
      if constexpr (std::is_same_v<Pixel, PixelU8> || std::is_same_v<Pixel, PixelRGB32>) {
        for (int32_t j = 0; j < h; ++j) {
          for (int32_t i = 0; i < w; ++i) {
            const Pixel p = from.at(cl + i, ct + j);
            uint32_t v;
            if constexpr (std::is_same_v<Pixel, PixelU8>) {
              v = p * 0x010101u;
            } else {
              std::memcpy(&v, &p, 4);
            }
            pixels[static_cast<size_t>(j) * w + i] = v;
          }
        }
      }
    });
  }
  // The transparent byte in the background word decides whether the ground is filled, so the mode
  // overrides what the caller put there. A mode outside the enum leaves the word as given.
  if (r.mode == kOpaqueBackground) backgroundColor &= ~kTransparentByte;
  if (r.mode == kTransparentBackground) backgroundColor |= kTransparentByte;
  if (invert) {
    textColor = 0xFFFFFF;
    backgroundColor |= kTransparentByte;
  }
  DeviceContext context(Surface{reinterpret_cast<uint8_t*>(pixels.data()), w, h, ptrdiff_t{w} * 4});
  if (r.fontKind <= kDefaultGuiFont) context.SelectFont(font);
  context.SetTextAlign(kAlignBottom | kAlignLeft);
  // The scratch pixels were filled directly, so the record holds just what `DrawLines` paints.
  context.StartRecording();
  DrawLines(context, measured, place.anchorX, place.anchorY, textColor, backgroundColor, angle);
  // The measured width of the text before turning, even where part of it was clipped.
  widthOut = static_cast<uint32_t>(measured.width);

  const PaintedPixels* painted = context.recorded();
  VisitPixels(destination, [&]<class Pixel>(PixelView<Pixel> to) {
    if constexpr (std::is_same_v<Pixel, PixelU8> || std::is_same_v<Pixel, PixelRGB32>) {
      for (int32_t j = 0; j < h; ++j) {
        for (int32_t i = 0; i < w; ++i) {
          const uint32_t v = pixels[static_cast<size_t>(j) * w + i];
          Pixel& out = to.at(cl + i, ct + j);
          if (invert) {
            // Black in the mask means that no glyph touched the pixel. Any other level inverts it
            // completely, so edges are not blended.
            if ((v & 0xFF) == 0) continue;
            if constexpr (std::is_same_v<Pixel, PixelU8>) {
              out = static_cast<uint8_t>(out ^ 0xFF);
            } else {
              out = {static_cast<uint8_t>(out.blue ^ 0xFF), static_cast<uint8_t>(out.green ^ 0xFF),
                     static_cast<uint8_t>(out.red ^ 0xFF), out.alpha};
            }
          } else if (painted && painted->Contains(i, j)) {
            // Pixels that were not painted keep what the copy gave them, while painted ones take
            // the scratch colour with a fourth byte of 0.
            if constexpr (std::is_same_v<Pixel, PixelU8>) {
              out = static_cast<uint8_t>(v);
            } else {
              out = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 0};
            }
          }
        }
      }
    }
  });
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t KPDrawText(const Image* source, Image* destination, const char* text, uint32_t fontKind,
                   const char* faceName, int32_t size, uint32_t style, uint32_t horizontalAlignment,
                   uint32_t verticalAlignment, uint32_t textColor, uint32_t backgroundColor, uint32_t mode,
                   int32_t x, int32_t y, uint32_t* width, uint32_t* fontFound, double angle,
                   int32_t keepInside) {
  return Guarded([&] {
    // `width` is required, while `fontFound` may be null. The width is cleared before the
    // remaining checks, so a call that fails on them reports 0.
    uint32_t& widthOut = Required(width);
    widthOut = 0;
    if (!text) throw QZ_ERROR_NULL_POINTER;
    const TextRequest request{text,
                              fontKind,
                              faceName,
                              size,
                              style,
                              horizontalAlignment,
                              verticalAlignment,
                              textColor,
                              backgroundColor,
                              mode,
                              x,
                              y,
                              angle,
                              keepInside != 0};
    DrawText(Required(source), Required(destination), request, widthOut, fontFound);
  });
}
