// Marker segments read on their own: which coding style and quantisation a tile's component gets, and how
// progression-order changes of tile-parts combine.
#include <gtest/gtest.h>

#include <string>

#include "jpeg2000/codestream.h"
#include "jpeg2000/exceptions.h"
#include "jpeg2000/tile_decoder.h"

namespace qz::test {
namespace {

using namespace jp2;

// Builds a marker segment. The length counts its own two bytes but not the marker, so a body of 10
// bytes is stored with length 12.
std::string Segment(uint16_t marker, const std::string& body) {
  const size_t length = body.size() + 2;
  return std::string{char(marker >> 8), char(marker), char(length >> 8), char(length)} + body;
}

// Big-endian. The braces build the string from single characters, so zero bytes are kept: 64
// becomes 00 00 00 40.
std::string U32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// SIZ of a 64 x 64 image in one tile, two 8-bit components.
std::string Siz() {
  std::string body = std::string(2, '\0') + U32(64) + U32(64) + U32(0) + U32(0) + U32(64) + U32(64) + U32(0) +
                     U32(0) + std::string("\x00\x02", 2);
  for (int c = 0; c < 2; ++c) body += std::string("\x07\x01\x01", 3);
  return Segment(0xFF51, body);
}

// COD with `levels` levels, one layer; COC of component `c` with `levels` levels.
std::string Cod(int levels) {
  // The explicit lengths keep the zero bytes inside the literals. The two 4s are code-block
  // exponents less two, which gives blocks of 64 x 64.
  return Segment(0xFF52,
                 std::string("\x00\x00\x00\x01\x00", 5) + char(levels) + std::string("\x04\x04\x00\x01", 4));
}
std::string Coc(int c, int levels) {
  return Segment(0xFF53, std::string{char(c), 0, char(levels)} + std::string("\x04\x04\x00\x01", 4));
}
// QCD and QCC without quantisation and `guard` guard bits, for up to 5 levels.
std::string Qcd(int guard) {
  // The guard bits take the top three bits of the first byte, so 2 becomes 0x40 and 7 is the most
  // that fits. Sixteen exponents follow: one for the lowest band and three for each of five
  // levels.
  return Segment(0xFF5C, std::string{char(guard << 5)} + std::string(16, '\x40'));
}
std::string Qcc(int c, int guard) {
  return Segment(0xFF5D, std::string{char(c), char(guard << 5)} + std::string(16, '\x40'));
}

// Keeps the bytes alive as long as the headers read from them.
struct Parsed {
  std::string bytes;
  MainHeader header;
  HeaderStyles tile;
};

void Parse(Parsed& p, const std::string& tileHeader) {
  // The main header gives component 0 the defaults, 5 levels and 2 guard bits, and component 1 its
  // own 4 and 4. The start-of-tile segment has a tile-part length of 0, which means up to the end
  // of the codestream, so `tileHeader` can have any size.
  p.bytes = "\xFF\x4F" + Siz() + Cod(5) + Coc(1, 4) + Qcd(2) + Qcc(1, 4) + "\xFF\x90" +
            std::string("\x00\x0A\x00\x00", 4) + U32(0) + std::string(2, '\0') + tileHeader + "\xFF\x93";
  BoundedInput input({reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size()});
  // The three readers share one input and must run in this order, as each goes on where the one
  // before it stopped.
  ReadMainHeader(input, p.header);
  TilePartHeader part;
  ReadSot(input, p.header, part);
  ReadTilePartMarkers(input, p.header, true, part, p.tile);
}

// The order of precedence is the tile's component style, the tile's default, the main header's
// component style, then the main default. With Cod(3) in the tile, component 1 gets 3 levels
// although the main header gives it 4.
TEST(CodestreamHeaders, TileComponentStylesWinInAnyOrder) {
  const struct {
    const char* name;
    std::string tileHeader;
    uint32_t levels[2];
    uint32_t guardBits[2];
  } cases[] = {
      {"main header only", "", {5, 4}, {2, 4}},
      {"tile defaults over the main header's component styles", Cod(3) + Qcd(1), {3, 3}, {1, 1}},
      {"tile component styles before the tile defaults",
       Coc(0, 2) + Qcc(0, 6) + Cod(3) + Qcd(1),
       {2, 3},
       {6, 1}},
      {"tile component styles after the tile defaults",
       Cod(3) + Qcd(1) + Coc(0, 2) + Qcc(0, 6),
       {2, 3},
       {6, 1}},
  };
  for (const auto& c : cases) {
    Parsed p;
    try {
      Parse(p, c.tileHeader);
    } catch (const CodedException& e) {
      FAIL() << c.name << ": " << e.kind() << " " << e.code();
    }
    for (uint32_t component = 0; component < 2; ++component) {
      EXPECT_EQ(ComponentStyle(p.tile, p.header.styles, component).levels, c.levels[component]) << c.name;
      EXPECT_EQ(ComponentQuantization(p.tile, p.header.styles, component).guardBits, c.guardBits[component])
          << c.name;
    }
  }
}

TEST(CodestreamHeaders, TilePartProgressionChangesReplaceThenAppend) {
  DecodeTile tile;
  tile.volumes = {{kLRCP, 0, 6, 0, 3, 1}};  // from the main header
  // The first change found in a tile-part replaces the list from the main header, so the count
  // stays 1; the next one is appended and makes it 2.
  AddProgressionChanges(tile, {{kRPCL, 0, 3, 0, 3, 1}});
  ASSERT_EQ(tile.volumes.size(), 1u);
  EXPECT_EQ(tile.volumes[0].order, kRPCL);
  AddProgressionChanges(tile, {{kCPRL, 3, 6, 0, 3, 1}});
  ASSERT_EQ(tile.volumes.size(), 2u);
  EXPECT_EQ(tile.volumes[1].order, kCPRL);
}

}  // namespace
}  // namespace qz::test
