// Device-independent bitmaps as sources of block transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz {

// 1, 4, 8, 24 or 32 bits a pixel; rows padded as `lineBytes` says; `topRow` is the first row as shown.
struct BitmapView {
  const uint8_t* topRow = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 32;
  ptrdiff_t lineBytes = 0;              // from one row as shown to the next; negative when stored bottom-up
  std::span<const uint32_t> palette{};  // blue, green, red, reserved; for 1, 4 and 8 bits

  // The surface pixel at (x, y), which must lie inside. A palette index without an entry gives black.
  uint32_t PixelAt(int32_t x, int32_t y) const {
    const uint8_t* row = topRow + y * lineBytes;
    switch (bitCount) {
      case 1:
        return Entry(row[x / 8] >> (7 - x % 8) & 1);
      case 4:
        return Entry(row[x / 2] >> (x % 2 ? 0 : 4) & 0xF);
      case 8:
        return Entry(row[x]);
      case 24:
        return row[3 * x] | row[3 * x + 1] << 8 | static_cast<uint32_t>(row[3 * x + 2]) << 16;
      default: {
        const uint8_t* p = row + 4 * static_cast<ptrdiff_t>(x);
        return (p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16);
      }
    }
  }

  // Row padding of a stored bitmap: whole 32-bit words.
  static ptrdiff_t StoredLineBytes(int64_t width, int32_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
  }

 private:
  uint32_t Entry(uint32_t index) const { return index < palette.size() ? palette[index] & 0xFFFFFF : 0; }
};

}  // namespace qz
