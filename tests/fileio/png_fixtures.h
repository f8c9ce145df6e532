// Small PNG files made in the test, and a reader of their chunks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::test {

inline std::string BigEndian32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

inline std::string Chunk(std::string_view type, std::string_view data) {
  std::string typed = std::string(type) + std::string(data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  return BigEndian32(static_cast<uint32_t>(data.size())) + typed + BigEndian32(static_cast<uint32_t>(crc));
}

inline std::string Deflate(std::string_view data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           data.size());
  out.resize(size);
  return out;
}

inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

inline std::string Ihdr(uint32_t width, uint32_t height, int depth, int colourType) {
  return Chunk("IHDR", BigEndian32(width) + BigEndian32(height) + char(depth) + char(colourType) +
                           std::string(3, '\0'));
}

// A file of `rows` (each without its filter byte), with `before` and `after` chunks around the image data.
inline std::string PngFile(uint32_t width, const std::vector<std::string>& rows, int depth, int colourType,
                           const std::string& before = {}, const std::string& after = {}) {
  std::string raw;
  for (const std::string& row : rows) raw += '\0' + row;
  return kPngSignature + Ihdr(width, static_cast<uint32_t>(rows.size()), depth, colourType) + before +
         Chunk("IDAT", Deflate(raw)) + after + Chunk("IEND", "");
}

// A grey 8-bit file of `width` x `height` whose pixel (x, y) is x + 10 y.
inline std::string GreyPng(uint32_t width, uint32_t height, const std::string& before = {},
                           const std::string& after = {}) {
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < height; ++y) {
    std::string row;
    for (uint32_t x = 0; x < width; ++x) row += char(x + 10 * y);
    rows.push_back(row);
  }
  return PngFile(width, rows, 8, 0, before, after);
}

// The chunks of a PNG file: type and data.
inline std::vector<std::pair<std::string, std::string>> ChunksOf(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
    const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if (at + 12 + length > file.size()) break;
    chunks.emplace_back(file.substr(at + 4, 4), file.substr(at + 8, length));
    at += 12 + length;
  }
  return chunks;
}

inline std::string ChunkTypes(const std::string& file) {
  std::string types;
  for (const auto& [type, data] : ChunksOf(file)) types += (types.empty() ? "" : " ") + type;
  return types;
}

}  // namespace qz::test
