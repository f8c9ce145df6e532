// Rows of 4-byte image pixels (blue, green, red, alpha) to and from the 3-byte pixels that files store,
// in one pass. Alpha is not stored, and reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz {

// To blue, green, red when `keepOrder`, else to red, green, blue.
inline void PackRgb32Row(const uint8_t* __restrict from, uint8_t* __restrict to, int64_t count,
                         bool keepOrder) {
  if (!keepOrder) {
    for (int64_t i = 0; i < count; ++i, from += 4, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
    return;
  }
  // Four bytes are stored for each pixel but the last; the next pixel overwrites the fourth.
  for (int64_t i = 0; i + 1 < count; ++i, from += 4, to += 3) std::memcpy(to, from, 4);
  if (count > 0) std::memcpy(to, from, 3);
}

// Expands whole vectors of pixels from blue, green, red, as `ExpandBgrRow` does, and returns how many.
size_t ExpandBgrPixels(const uint8_t* from, uint8_t* to, size_t count);

// From blue, green, red.
inline void ExpandBgrRow(const uint8_t* __restrict from, uint8_t* __restrict to, int64_t count) {
  if (count > 0) {
    const auto done = static_cast<int64_t>(ExpandBgrPixels(from, to, static_cast<size_t>(count)));
    from += 3 * done;
    to += 4 * done;
    count -= done;
  }
  // Four pixels from three words at a time.
  for (; count > 4; count -= 4, from += 12, to += 16) {
    uint32_t in[3];
    std::memcpy(in, from, 12);
    const uint32_t out[4] = {in[0] & 0xFFFFFF, in[0] >> 24 | (in[1] & 0xFFFF) << 8,
                             in[1] >> 16 | (in[2] & 0xFF) << 16, in[2] >> 8};
    std::memcpy(to, out, 16);
  }
  for (int64_t i = 0; i + 1 < count; ++i, from += 3, to += 4) {
    uint32_t pixel;
    std::memcpy(&pixel, from, 4);
    pixel &= 0x00FFFFFF;
    std::memcpy(to, &pixel, 4);
  }
  if (count > 0) {
    std::memcpy(to, from, 3);
    to[3] = 0;
  }
}

// From red, green, blue.
inline void ExpandRgbRow(const uint8_t* __restrict from, uint8_t* __restrict to, int64_t count) {
  for (int64_t i = 0; i + 1 < count; ++i, from += 3, to += 4) {
    uint32_t pixel;
    std::memcpy(&pixel, from, 4);
    pixel = (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
    std::memcpy(to, &pixel, 4);
  }
  if (count > 0) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    to[3] = 0;
  }
}

}  // namespace qz
