// Typed rows of pixels, which is all that a kernel sees of an image.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <functional>
#include <span>

#include "core/image/pixel_types.h"

namespace qz {

// A rectangle of pixels that belong to somebody else. Nothing here checks a coordinate.
template <class T>
class PixelView {
 public:
  using Pixel = std::remove_const_t<T>;

  PixelView() = default;
  // `stride` counts pixels.
  PixelView(T* origin, int width, int height, ptrdiff_t stride)
      : origin_(origin), width_(width), height_(height), stride_(stride) {}

  operator PixelView<const T>() const { return {origin_, width_, height_, stride_}; }

  int width() const { return width_; }
  int height() const { return height_; }
  ptrdiff_t stride() const { return stride_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  // Negative coordinates, and those past the size, reach into the image's border.
  T* address(ptrdiff_t x, ptrdiff_t y) const { return origin_ + (y * stride_ + x); }
  T& at(ptrdiff_t x, ptrdiff_t y) const { return *address(x, y); }
  std::span<T> row(ptrdiff_t y) const { return {address(0, y), static_cast<size_t>(width_)}; }

  PixelView Window(int x, int y, int width, int height) const {
    return {address(x, y), width, height, stride_};
  }
  PixelView WithBorder(int border) const {
    return Window(-border, -border, width_ + 2 * border, height_ + 2 * border);
  }

 private:
  T* origin_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  ptrdiff_t stride_ = 0;
};

template <class T>
concept ImageRecord = std::derived_from<std::remove_const_t<T>, Image>;

// The pixels inside the border of an image that is known to hold `Pixel`; read-only for a const image.
template <class Pixel, ImageRecord Record>
auto PixelsOf(Record& image) {
  using T = std::conditional_t<std::is_const_v<Record>, const Pixel, Pixel>;
  return PixelView<T>(static_cast<T*>(image.pixels), image.width, image.height, image.lineWidth);
}

// Calls `visit` with the view of the image's own pixel type, and returns its result.
template <ImageRecord Record, class Visit>
decltype(auto) VisitPixels(Record& image, Visit&& visit) {
  return VisitPixelType(image.pixelType, [&]<class Pixel>(Pixel) { return visit(PixelsOf<Pixel>(image)); });
}

// The same rectangle as rows of bytes, for work that does not look into a pixel.
template <class T>
auto BytesOf(PixelView<T> view) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  constexpr int kSize = sizeof(T);
  return PixelView<Byte>(reinterpret_cast<Byte*>(view.address(0, 0)), view.width() * kSize, view.height(),
                         view.stride() * kSize);
}

auto BytesOf(ImageRecord auto& image) {
  return VisitPixels(image, [](auto pixels) { return BytesOf(pixels); });
}

// Copies `from` to the corner of `to`. The two may overlap if their strides are equal.
template <class T>
void CopyRows(std::type_identity_t<PixelView<const T>> from, PixelView<T> to) {
  if (from.empty()) return;
  const bool upwards = std::less<const T*>()(from.address(0, 0), to.address(0, 0));
  const bool overlapping = upwards && std::less<const T*>()(to.address(0, 0), from.address(0, from.height()));
  for (int i = 0; i < from.height(); ++i) {
    const int y = overlapping ? from.height() - 1 - i : i;
    std::memmove(to.address(0, y), from.address(0, y), from.row(y).size_bytes());
  }
}

template <class T>
void FillRows(PixelView<T> view, std::type_identity_t<T> value) {
  if (view.empty()) return;
  if constexpr (sizeof(T) == 1) {
    for (int y = 0; y < view.height(); ++y) std::ranges::fill(view.row(y), value);
  } else {
    std::ranges::fill(view.row(0), value);
    for (int y = 1; y < view.height(); ++y) std::ranges::copy(view.row(0), view.address(0, y));
  }
}

}  // namespace qz
