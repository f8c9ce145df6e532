/*
 * Decodes text given as bytes or as UTF-16 units into UTF-32. Bytes are first tried as strict
 * UTF-8; one malformed sequence rejects the whole attempt, and the same input is then read again
 * with one character per byte as Windows-1252. UTF-16 input has no such fallback, because each
 * unpaired surrogate simply becomes U+FFFD.
 */
#include <array>

#include "graphics/text/fonts.h"

namespace qz {
namespace {

// Windows-1252 differs from Latin-1 in 0x80 to 0x9F; its five unassigned codes are kept as they are.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// On false, `text` may hold the characters decoded before the bad sequence, so the caller has to
// clear it.
bool DecodeUtf8(std::string_view bytes, std::u32string& text) {
  text.clear();
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
    // Continuation bytes and leads from 0xF8 up have length 0, and the size check keeps the loop
    // below inside the input.
    if (length == 0 || i + length > bytes.size()) return false;
    // The mask keeps the payload bits of the lead: 0xC3 with length 2 gives 0xC3 & 0x1F = 3, and a
    // following 0xA9 makes 3 << 6 | 0x29 = 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms fail here: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    text.push_back(code);
    i += length;
  }
  return true;
}

}  // namespace

std::u32string DecodeTextBytes(std::string_view bytes) {
  std::u32string text;
  if (DecodeUtf8(bytes, text)) return text;
  text.clear();
  for (const char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    text.push_back(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
  }
  return text;
}

std::u32string DecodeUtf16(std::span<const uint16_t> units) {
  std::u32string text;
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      text.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      text.push_back(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
  }
  return text;
}

}  // namespace qz
