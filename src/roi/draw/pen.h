// Pixels of one type, drawn in one mode with one value. Every plot is held to the image.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/image/pixel_view.h"
#include "core/lines.h"
#include "qzocore/image_pixels.h"
#include "roi/draw/ink.h"

namespace qz {

template <class Pixel>
class Pen {
 public:
  Pen(PixelView<Pixel> pixels, uint32_t mode, float drawValue)
      : pixels_(pixels), mode_(mode), ink_(InkOf<Pixel>(drawValue)) {}

  int32_t width() const { return pixels_.width(); }
  int32_t height() const { return pixels_.height(); }
  uint32_t mode() const { return mode_; }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }

  // Writes in modes 0 and 1, inverts in every other.
  void Plot(int64_t x, int64_t y) const {
    if (Inside(x, y)) Apply(pixels_.at(x, y));
  }
  void Apply(Pixel& pixel) const {
    if (Writes(mode_)) {
      pixel = ink_;
    } else {
      Invert(pixel);
    }
  }
  void Write(int64_t x, int64_t y) const {
    if (Inside(x, y)) pixels_.at(x, y) = ink_;
  }

  // Plots every pixel of `line` that lies inside the image, with the pen's fields held in locals: through
  // its own fields, each store of a byte could be taken to change them, and they would be read again for
  // every pixel.
  void PlotLine(const Line& line) const {
    const PixelView<Pixel> pixels = pixels_;
    const Pixel ink = ink_;
    const bool writes = Writes(mode_);
    const int64_t w = width(), h = height();
    ForEachLinePixel(line, [&](int64_t x, int64_t y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      Pixel& pixel = pixels.at(x, y);
      if (writes) {
        pixel = ink;
      } else {
        Invert(pixel);
      }
    });
  }

  // Columns x1..x2 of row y in either order, clipped.
  void Span(int64_t x1, int64_t x2, int64_t y) const {
    if (y < 0 || y >= height()) return;
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, width() - 1);
    if (x1 > x2) return;
    Pixel* first = pixels_.address(x1, y);
    Pixel* last = pixels_.address(x2 + 1, y);
    if (Writes(mode_)) {
      std::fill(first, last, ink_);
    } else {
      std::for_each(first, last, [](Pixel& pixel) { Invert(pixel); });
    }
  }

  // The whole-area rule of rectangles: mode 1 writes, RGB32 inverts in mode 4 and blends in the others,
  // other types invert.
  void FillArea(int64_t x1, int64_t x2, int64_t y) const {
    if constexpr (std::is_same_v<Pixel, PixelRGB32>) {
      if (mode_ != kDrawFill && mode_ != kDrawInvertFill) {
        x1 = std::max<int64_t>(x1, 0), x2 = std::min<int64_t>(x2, width() - 1);
        if (y < 0 || y >= height()) return;
        for (int64_t x = x1; x <= x2; ++x) pixels_.at(x, y) = Blend(pixels_.at(x, y), ink_);
        return;
      }
    }
    if (mode_ == kDrawFill) {
      Span(x1, x2, y);
    } else {
      Pen(pixels_, kDrawInvertFill, ink_, kInked).Span(x1, x2, y);
    }
  }

 private:
  struct Inked {};
  static constexpr Inked kInked{};
  Pen(PixelView<Pixel> pixels, uint32_t mode, Pixel ink, Inked) : pixels_(pixels), mode_(mode), ink_(ink) {}

  PixelView<Pixel> pixels_;
  uint32_t mode_;
  Pixel ink_;
};

// An image whose last resize failed has a size but no pixels.
inline void RequirePixels(const Image& image) {
  if (!image.pixels && image.width > 0 && image.height > 0) throw QZ_ERROR_IMAGE_TOO_SMALL;
}

// Calls `draw(pen)` for the image's pixel type; Complex and RGBU64 images are left as they are.
template <class Draw>
void WithPen(Image& image, uint32_t mode, float drawValue, Draw&& draw) {
  RequirePixels(image);
  VisitPixels(image, [&]<class Pixel>(PixelView<Pixel> pixels) {
    if constexpr (Drawable<Pixel>) draw(Pen<Pixel>(pixels, mode, drawValue));
  });
}

}  // namespace qz
