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

  // Plots every pixel of `line`, whose ends lie inside the image, by the steps of `ForEachLinePixel`. Both
  // coordinates move one way only, so every pixel lies inside too, and the walk steps an address by a
  // straight step or a diagonal one, chosen by a mask.
  void PlotLine(const Line& line) const {
    if (Writes(mode_)) {
      PlotLineWith(line, [ink = ink_](Pixel& pixel) { pixel = ink; });
    } else {
      PlotLineWith(line, [](Pixel& pixel) { Invert(pixel); });
    }
  }

  // Rows y1..y2 of column `x` and, unless `apart` is 0, of column `x + apart`, all inside the image, a row
  // at a time: the two sides of a rectangle, whose pixels of a row lie near each other.
  void PlotColumns(int64_t x, int64_t apart, int64_t y1, int64_t y2) const {
    const auto walk = [&](const auto& apply) {
      for (int64_t y = y1; y <= y2; ++y) {
        Pixel* at = pixels_.address(x, y);
        apply(at[0]);
        if (apart != 0) apply(at[apart]);
      }
    };
    if (Writes(mode_)) {
      walk([ink = ink_](Pixel& pixel) { pixel = ink; });
    } else {
      walk([](Pixel& pixel) { Invert(pixel); });
    }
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

  static constexpr int kWalks = 4;

  template <class Apply>
  void PlotLineWith(const Line& line, const Apply& apply) const {
    const int64_t dx = int64_t{line.to.x} - line.from.x;
    const int64_t dy = int64_t{line.to.y} - line.from.y;
    const int64_t major = std::max(std::abs(dx), std::abs(dy));
    const int64_t minor = std::min(std::abs(dx), std::abs(dy));
    const ptrdiff_t stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -pixels_.stride() : pixels_.stride();
    const ptrdiff_t straight = std::abs(dy) <= std::abs(dx) ? stepX : stepY;
    Pixel* at = pixels_.address(line.from.x, line.from.y);
    const ptrdiff_t side = stepX + stepY - straight;
    // After `i` steps the walk has taken (2 minor i + major) / (2 major) diagonal ones, so it can start at
    // any pixel. A line that is not level reaches another row at many steps, and rows a multiple of 4096
    // bytes apart meet the same cache sets: walked in one piece, its pixels in flight evict each other
    // before they are written. It is walked as `kWalks` pieces instead, a step of each in turn, whose
    // pixels lie far apart. Each pixel is still met once, so no result depends on the order.
    const int64_t count = major + 1, length = count / kWalks;
    if (minor == 0 || length < 64) {
      Walk(at, 2 * minor - major, major, minor, straight, side, count, apply);
      return;
    }
    Pixel* walk[kWalks];
    int64_t error[kWalks];
    for (int j = 0; j < kWalks; ++j) {
      const int64_t i = j * length, diagonals = (2 * minor * i + major) / (2 * major);
      walk[j] = at + (i * straight + diagonals * side);
      error[j] = 2 * minor * (i + 1) - major - 2 * major * diagonals;
    }
    for (int64_t n = 1; n < length; ++n) {
      for (int j = 0; j < kWalks; ++j) {
        apply(*walk[j]);
        const int64_t diagonal = -static_cast<int64_t>(error[j] >= 0);  // all ones for a diagonal step
        error[j] += 2 * minor - (diagonal & 2 * major);
        walk[j] += straight + (diagonal & side);
      }
    }
    for (int j = 0; j + 1 < kWalks; ++j) apply(*walk[j]);
    Walk(walk[kWalks - 1], error[kWalks - 1], major, minor, straight, side, count - kWalks * length + 1,
         apply);
  }

  // `count` pixels of a line from `at` on, `error` deciding the first step.
  template <class Apply>
  static void Walk(Pixel* at, int64_t error, int64_t major, int64_t minor, ptrdiff_t straight, ptrdiff_t side,
                   int64_t count, const Apply& apply) {
    apply(*at);
    for (int64_t i = 1; i < count; ++i) {
      const int64_t diagonal = -static_cast<int64_t>(error >= 0);  // all ones for a diagonal step
      error += 2 * minor - (diagonal & 2 * major);
      at += straight + (diagonal & side);
      apply(*at);
    }
  }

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
