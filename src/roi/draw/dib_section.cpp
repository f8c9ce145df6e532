/*
 * Draws a shape into an image by way of a 32-bit copy of it. The constructor renders the image
 * into that copy and then starts recording, the shape is drawn through the device context, and
 * `WriteBack` converts the recorded pixels to the image's own type. Recording must start after the
 * image is rendered, or the whole picture would count as painted.
 */
#include "core/image/pixel_view.h"
#include "pixel/convert/pixel_cast.h"
#include "pixel/display/draw_image.h"
#include "roi/draw/kernels.h"
#include "roi/draw/shape_into_dc.h"

namespace qz {
namespace {

// The surface points into `pixels`, which must therefore outlive it and not be resized. An empty
// image still gets a surface of 1 x 1.
Surface SurfaceOf(std::vector<uint32_t>& pixels, const Image& image) {
  if (!image.pixels) throw QZ_ERROR_NULL_POINTER;
  const int32_t width = std::max(image.width, 1), height = std::max(image.height, 1);
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return {reinterpret_cast<uint8_t*>(pixels.data()), width, height, ptrdiff_t{width} * 4};
}

}  // namespace

DibSection::DibSection(const Image& image) : surface_(SurfaceOf(pixels_, image)), context_(surface_) {
  ImageDrawing drawing;
  drawing.destination = {0, 0, image.width, image.height};
  drawing.source = drawing.destination;
  drawing.lock = false;  // the caller holds the image
  if (image.width > 0 && image.height > 0) DrawImage(context_, image, drawing);
  context_.StartRecording();
}

void DibSection::WriteBack(Image& image) const {
  const PaintedPixels* painted = context_.recorded();
  if (!painted || !painted->Any()) return;
  // For an empty image this gives 0 rather than the surface's 1, so nothing is written.
  const int32_t width = std::min(image.width, surface_.width),
                height = std::min(image.height, surface_.height);
  VisitPixels(image, [&]<class Pixel>(PixelView<Pixel> to) {
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* row = surface_.Row(y);
      for (int32_t x = 0; x < width; ++x) {
        // Unpainted pixels are skipped, since a trip through 8-bit channels would lose precision
        // in the wider pixel types.
        if (!painted->Contains(x, y)) continue;
        const uint32_t p = row[x];
        // The surface word holds blue in its lowest byte, then green, then red.
        const PixelRGB32 colour{static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                static_cast<uint8_t>(p >> 16), 0};
        to.at(x, y) = ConvertPixel<Pixel>(colour, CastRules{});
      }
    }
  });
}

void DrawShapeThroughDIB(Image& image, int32_t shapeCode, std::span<const int32_t> values, uint32_t mode,
                         uint32_t color) {
  DibSection section(image);
  DrawShapeIntoDC(section.context(), shapeCode, values, mode, color, 1);
  section.WriteBack(image);
}

}  // namespace qz
