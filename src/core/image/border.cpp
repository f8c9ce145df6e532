/*
 * Fills the border around an image's pixels, by mirroring, by repeating the edge or with one
 * value. The exported functions pass a filler to WithBorder, which refuses an image without
 * pixels, picks the pixel type and skips a border of width 0. Mirroring and repeating share
 * ExtendEdges and differ only in the function that maps a border step to a step inside.
 */
#include <algorithm>

#include "core/guard.h"
#include "core/image/fill.h"
#include "core/image/pixel_view.h"

using namespace qz;

namespace {

// Calls `fill(pixels, border)` if there is a border to fill.
int32_t WithBorder(Image* image, const auto& fill) {
  return Guarded([&] {
    if (!Required(image).pixels) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
    VisitPixels(*image, [&](auto pixels) {
      if (image->border > 0) fill(pixels, image->border);
    });
  });
}

// The border pixel `k` steps out from an edge takes the pixel `inward(k)` steps in from it.
template <class Pixel>
void ExtendEdges(PixelView<Pixel> pixels, int border, const auto& inward) {
  const int right = pixels.width() - 1;
  const int bottom = pixels.height() - 1;
  for (int y = 0; y <= bottom; ++y) {
    Pixel* row = pixels.address(0, y);
    for (int k = 0; k < border; ++k) {
      row[-1 - k] = row[inward(k)];
      row[right + 1 + k] = row[right - inward(k)];
    }
  }
  // The window spans the side borders filled just above, so copying its lines up and down fills
  // the corners too. The sides must therefore be done first.
  const auto lines = pixels.Window(-border, 0, pixels.width() + 2 * border, pixels.height());
  for (int k = 0; k < border; ++k) {
    std::ranges::copy(lines.row(inward(k)), lines.address(0, -1 - k));
    std::ranges::copy(lines.row(bottom - inward(k)), lines.address(0, bottom + 1 + k));
  }
}

}  // namespace

int32_t MirrorBorder(Image* image) {
  return WithBorder(image, [](auto pixels, int border) {
    if (pixels.empty()) return;
    // Mirroring reads as many pixels inwards as the border is wide, so a border of 4 needs at
    // least 4 columns and 4 rows. Repeating the edge needs just one.
    if (pixels.width() < border || pixels.height() < border) throw QZ_ERROR_IMAGE_SMALLER_THAN_BORDER;
    ExtendEdges(pixels, border, [](int k) { return k; });
  });
}

int32_t CopyBorder(Image* image) {
  return WithBorder(image, [](auto pixels, int border) {
    if (!pixels.empty()) ExtendEdges(pixels, border, [](int) { return 0; });
  });
}

int32_t FillBorder(Image* image, const void* value) {
  return WithBorder(image, [&]<class Pixel>(PixelView<Pixel> pixels, int border) {
    const auto pixel = LoadPixel<Pixel>(NonNull(value));
    const int outerWidth = pixels.width() + 2 * border;
    // The top and bottom strips include the corners; between them only the two sides are written,
    // so the image's own pixels stay as they are.
    FillRows(pixels.Window(-border, -border, outerWidth, border), pixel);
    for (int y = 0; y < pixels.height(); ++y) {
      std::fill_n(pixels.address(-border, y), border, pixel);
      std::fill_n(pixels.address(pixels.width(), y), border, pixel);
    }
    FillRows(pixels.Window(-border, pixels.height(), outerWidth, border), pixel);
  });
}

int32_t ClearBorder(Image* image) { return FillBorder(image, kZeroPixel); }
