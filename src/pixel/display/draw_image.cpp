#include "pixel/display/draw_image.h"

#include <cstdint>
#include <vector>

#include "core/guard.h"
#include "core/image/image_locks.h"
#include "core/image/pixel_view.h"
#include "graphics/handles.h"
#include "pixel/display/display_images.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// Bits of an image's molestation flags.
constexpr uint32_t kUnsignedI16 = 2;
constexpr uint32_t kPackedRgb = 4;

// The brush styles of `DrawImageBackground2`.
enum BrushStyle : uint32_t {
  kSolidStyle = 0,
  kNullStyle = 1,
  kHatchedStyle = 2,
  kPatternStyle = 3,
  kLastStyle = 8,
  kUndefinedStyle = 4,
};
constexpr int32_t kLastHatch = 5;

// Two rows of dots in every four, 0 bits in the button face and 1 bits white.
constexpr std::array<uint8_t, 8> kBackgroundPattern{0x00, 0x00, 0xCC, 0xCC, 0x00, 0x00, 0xCC, 0xCC};

QzBitmapInfo DefaultBitmapInfo() {
  QzBitmapInfo info{};
  info.header = {sizeof(QzBitmapInfoHeader), 0, 0, 1, 8, 0, 0, 3779, 3779, 0, 0};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    info.colours[i] = {v, v, v, 0};
  }
  return info;
}

// The pixels to draw, as the bitmap transfer reads them, with the storage of a conversion.
struct DisplayBits {
  BitmapView view;
  int32_t headerWidth = 0;
  std::vector<uint8_t> storage;
};

template <class Pixel>
PixelView<Pixel> Storage(DisplayBits& bits, int width, int height) {
  const ptrdiff_t line = (ptrdiff_t{width} * ptrdiff_t{sizeof(Pixel)} + 3) & ~ptrdiff_t{3};
  bits.storage.resize(static_cast<size_t>(line) * static_cast<size_t>(height));
  bits.view = {bits.storage.data(), width, height, int32_t{sizeof(Pixel)} * 8, line};
  bits.headerWidth = sizeof(Pixel) == 1 ? static_cast<int32_t>(line) : width;
  return {reinterpret_cast<Pixel*>(bits.storage.data()), width, height,
          line / static_cast<ptrdiff_t>(sizeof(Pixel))};
}

// The image's own pixels, in rows of `lineBytes`. A display takes them as they are only when their address
// and a row of `rowBytes` fall on 4-byte boundaries, and is otherwise handed a copy as wide as the image,
// whose width the header then gives. Both show the same pixels, so the copy itself is left out.
DisplayBits OwnBits(const Image& image, int32_t bitCount, ptrdiff_t lineBytes, int64_t rowBytes) {
  DisplayBits bits;
  bits.view = {static_cast<const uint8_t*>(image.pixels), image.width, image.height, bitCount, lineBytes};
  const bool aligned = reinterpret_cast<uintptr_t>(image.pixels) % 4 == 0 && rowBytes % 4 == 0;
  bits.headerWidth = aligned ? image.lineWidth : image.width;
  return bits;
}

DisplayBits PrepareBits(const Image& image, const DisplayMapping* mapping) {
  if (!image.pixels) throw QZ_ERROR_NULL_POINTER;
  const int w = image.width, h = image.height;
  const ptrdiff_t line = image.lineWidth;
  const uint32_t depth = image.attributes ? image.attributes->bitDepth : 0;
  DisplayBits bits;
  switch (image.pixelType) {
    case QZ_IMAGE_U8:
      return OwnBits(image, 8, line, w);
    case QZ_IMAGE_RGB32:
      return image.molestationFlags & kPackedRgb ? OwnBits(image, 24, 3 * line, int64_t{3} * w)
                                                 : OwnBits(image, 32, 4 * line, 0);
    case QZ_IMAGE_I16:
      Display16Bit(PixelsOf<uint16_t>(image), Storage<uint8_t>(bits, w, h),
                   !(image.molestationFlags & kUnsignedI16), mapping, depth);
      break;
    case QZ_IMAGE_U16:
      Display16Bit(PixelsOf<uint16_t>(image), Storage<uint8_t>(bits, w, h), false, mapping, depth);
      break;
    case QZ_IMAGE_SGL:
      DisplayFloats(PixelsOf<float>(image), Storage<uint8_t>(bits, w, h));
      break;
    case QZ_IMAGE_COMPLEX:
      DisplayComplex(PixelsOf<PixelComplex64>(image), Storage<uint8_t>(bits, w, h));
      break;
    case QZ_IMAGE_HSL32:
      DisplayHsl(PixelsOf<PixelHSL32>(image), Storage<PixelRGB32>(bits, w, h));
      break;
    case QZ_IMAGE_RGBU64:
      DisplayRgbU64(PixelsOf<PixelRGBU64>(image), Storage<PixelRGB32>(bits, w, h), depth);
      break;
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
  return bits;
}

}  // namespace

void DrawImage(DeviceContext& context, const Image& image, const ImageDrawing& drawing) {
  if (drawing.lock) {
    const auto locks = LockedImages(Shared(&image));
    DrawImage(context, image, {drawing.destination, drawing.source, false, drawing.info, drawing.mapping});
    return;
  }
  // Each call has its own header and its own converted pixels, so threads may draw different images.
  QzBitmapInfo ownInfo = DefaultBitmapInfo();
  QzBitmapInfo& info = drawing.info ? *drawing.info : ownInfo;
  DisplayBits bits = PrepareBits(image, drawing.mapping);
  const QzRect& source = drawing.source;
  info.header.width = bits.headerWidth;
  info.header.height = -SaturatingCast<int32_t>(int64_t{source.bottom} - source.top);
  info.header.bitCount = static_cast<uint16_t>(bits.view.bitCount);
  if (bits.view.bitCount == 8) {
    const uint32_t used = info.header.coloursUsed;
    bits.view.palette = {reinterpret_cast<const uint32_t*>(info.colours),
                         used != 0 && used < 256 ? used : 256u};
  }
  if (bits.view.width <= 0 || bits.view.height <= 0) return;
  // The view ends at the image's edge, so a source rectangle reaching past it leaves those pixels alone.
  context.StretchBitmap(drawing.destination, bits.view, source);
}

int32_t DrawBackground(DeviceContext& context, QzRect& area, const QzRect* imageRect, ColorRef color,
                       ColorRef backgroundColor, uint32_t brushStyle, int32_t hatchStyle) {
  Brush brush;
  ColorRef textColor = color;
  switch (brushStyle) {
    case kSolidStyle:
      brush = Brush::Solid(color);
      break;
    case kNullStyle:
      brush = Brush::Null();
      break;
    case kHatchedStyle:
      if (hatchStyle < 0 || hatchStyle > kLastHatch) return 0;
      brush = {Brush::Style::kHatched, color, static_cast<HatchStyle>(hatchStyle)};
      break;
    default:
      if (brushStyle == kUndefinedStyle || brushStyle > kLastStyle) return 0;
      brush = {Brush::Style::kPattern, 0, HatchStyle::kHorizontal, kBackgroundPattern};
      backgroundColor = 0xFFFFFF;
      textColor = kButtonFaceColor;
      break;
  }
  const auto clip = context.state().clip;
  if (imageRect) context.ExcludeClipRect(*imageRect);
  // Into device units; the conversion takes the window origin off once.
  const DevicePoint topLeft = context.ToDevice({area.left, area.top});
  const DevicePoint bottomRight = context.ToDevice({area.right, area.bottom});
  area = {SaturatingCast<int32_t>(topLeft.x), SaturatingCast<int32_t>(topLeft.y),
          SaturatingCast<int32_t>(bottomRight.x), SaturatingCast<int32_t>(bottomRight.y)};
  context.SetMapMode(MapMode::kText);
  context.SetWindowOrigin({0, 0});
  context.SetViewportOrigin({0, 0});
  const ColorRef oldText = context.SetTextColor(textColor);
  const ColorRef oldBackground = context.SetBackgroundColor(backgroundColor);
  context.SetBrushOrigin({area.left, area.top});
  context.FillRect(area, brush);
  context.SetTextColor(oldText);
  context.SetBackgroundColor(oldBackground);
  context.SetClip(clip);
  return 1;
}

}  // namespace qz

using namespace qz;

void DrawImageToDC(QzDC* context, int32_t x, int32_t y, int32_t width, int32_t height, const Image* image,
                   int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, int32_t lock,
                   int32_t bottomUp, QzBitmapInfo* info, QzRect* background, DisplayMapping* mapping) {
  (void)bottomUp;  // the rows are always handed over top row first
  Guarded([&] {
    DeviceContext& dc = ContextOf(context);
    const auto end = [](int32_t from, int32_t size) { return SaturatingCast<int32_t>(int64_t{from} + size); };
    ImageDrawing drawing;
    drawing.destination = {x, y, end(x, width), end(y, height)};
    drawing.source = {sourceX, sourceY, end(sourceX, sourceWidth), end(sourceY, sourceHeight)};
    drawing.lock = lock != 0;
    drawing.info = info;
    drawing.mapping = mapping;
    DrawImage(dc, Required(image), drawing);
    if (background) DrawBackground(dc, *background, &drawing.destination, kButtonFaceColor, 0, 3, 0);
  });
}

int32_t DrawImageBackground(QzDC* context, QzRect* area, const QzRect* imageRect, uint32_t color) {
  (void)color;
  return GuardedOr(0,
                   [&] { return DrawBackground(ContextOf(context), Required(area), imageRect, 0, 0, 3, 0); });
}

int32_t DrawImageBackground2(QzDC* context, QzRect* area, const QzRect* imageRect, uint32_t color,
                             uint32_t backgroundColor, uint32_t brushStyle, int32_t hatchStyle) {
  return GuardedOr(0, [&] {
    return DrawBackground(ContextOf(context), Required(area), imageRect, color, backgroundColor, brushStyle,
                          hatchStyle);
  });
}
