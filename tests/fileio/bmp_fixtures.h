// Small bitmap files made in the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

inline std::string Le16(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

struct BmpSpec {
  uint32_t headerSize = 40;
  int32_t width = 2;
  int32_t height = 2;
  uint16_t bits = 8;
  uint32_t compression = 0;
  std::string table;  // colour table or masks, as stored after the header
  std::string pixels;
  std::vector<uint32_t> v4Masks = {};  // red, green, blue of a 108-byte header
};

inline std::string BmpFile(const BmpSpec& s) {
  std::string header;
  if (s.headerSize == 12) {
    header = Le32(12) + Le16(s.width) + Le16(s.height) + Le16(1) + Le16(s.bits);
  } else {
    header = Le32(s.headerSize) + Le32(s.width) + Le32(s.height) + Le16(1) + Le16(s.bits) +
             Le32(s.compression) + Le32(uint32_t(s.pixels.size())) + Le32(2835) + Le32(2835) + Le32(0) +
             Le32(0);
    for (uint32_t mask : s.v4Masks) header += Le32(mask);
    header.resize(s.headerSize, '\0');
  }
  const uint32_t offset = 14 + uint32_t(header.size() + s.table.size());
  return "BM" + Le32(offset + uint32_t(s.pixels.size())) + Le32(0) + Le32(offset) + header + s.table +
         s.pixels;
}

// A colour table of grey entries 0 .. n - 1 scaled to 255, 4 bytes each (3 for a core header).
inline std::string GreyTable(int n, int entryBytes = 4) {
  std::string table;
  for (int i = 0; i < n; ++i) {
    const char v = char(n == 1 ? 0 : i * 255 / (n - 1));
    table += std::string(3, v);
    if (entryBytes == 4) table += '\0';
  }
  return table;
}

}  // namespace qz::test
