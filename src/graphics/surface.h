// The pixels that a device context draws into, and the values with which it paints them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// A colour as drawing calls take it: red in the low byte, then green and blue. The high byte is ignored.
using ColorRef = uint32_t;

constexpr ColorRef Rgb(uint8_t red, uint8_t green, uint8_t blue) {
  return red | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
}

// A surface pixel holds blue, green, red and a fourth byte, in that order in memory. Painting writes a
// fourth byte of 0.
constexpr uint32_t SurfacePixel(ColorRef color) {
  return (color >> 16 & 0xFF) | (color & 0xFF00) | (color & 0xFF) << 16;
}

constexpr ColorRef ColorOfPixel(uint32_t pixel) { return SurfacePixel(pixel); }

// 32-bit pixels, top row first. The surface does not own them.
struct Surface {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t lineBytes = 0;

  uint32_t* Row(int32_t y) const { return reinterpret_cast<uint32_t*>(pixels + y * lineBytes); }
};

// A rectangle of device pixels; right and bottom lie outside it.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// How a source pixel is combined with the destination by a block transfer.
enum class RasterOp { kCopy, kAnd, kOr, kXor };

}  // namespace qz
