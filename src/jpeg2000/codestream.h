// The marker segments of a codestream: the main header, tile-part headers and the tile grid.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "core/memory.h"
#include "jpeg2000/byte_input.h"

namespace qz::jp2 {

enum ProgressionOrder : uint32_t { kLRCP = 0, kRLCP = 1, kRPCL = 2, kPCRL = 3, kCPRL = 4 };

// Code-block style flags (T.800 Table A.19).
enum CodeBlockStyle : uint32_t {
  kStyleBypass = 1u << 0,
  kStyleReset = 1u << 1,
  kStyleTerminateAll = 1u << 2,
  kStyleCausal = 1u << 3,
  kStylePredictable = 1u << 4,
  kStyleSegmentation = 1u << 5,
};

inline constexpr uint32_t kMaxLevels = 32;

struct ComponentCodingStyle {
  uint32_t blockStyle = 0;
  uint32_t reversible = 1;  // 5/3; 0 for 9/7
  uint32_t levels = 0;
  uint32_t blockWidthExponent = 6;
  uint32_t blockHeightExponent = 6;
  uint8_t precinctX[kMaxLevels + 1] = {};  // per resolution, resolution 0 first
  uint8_t precinctY[kMaxLevels + 1] = {};
};

struct CodingStyle {
  uint32_t progression = kLRCP;
  uint32_t layers = 1;
  bool sop = false;
  bool eph = false;
  bool colourTransform = false;
  ComponentCodingStyle component;
};

struct StepSize {
  uint32_t mantissa;
  int32_t exponent;
};

struct Quantization {
  uint32_t style = 0;  // 0 none, 1 derived, 2 expounded
  uint32_t guardBits = 2;
  // In the order written: the LL band, then HL, LH, HH of each level from the coarsest.
  Vector<StepSize> steps;

  // The step of band `orientation` (0 LL, else 1 HL, 2 LH, 3 HH) of resolution `resolution` of a component
  // of `levels` levels.
  StepSize Step(uint32_t levels, uint32_t resolution, uint32_t orientation) const;
  // Whether the steps cover every band of `levels` levels.
  bool Covers(uint32_t levels) const { return style == 1 || steps.size() >= 1 + size_t{3} * levels; }
};

struct ProgressionChange {
  uint32_t order;
  uint32_t resolutionStart, resolutionEnd;
  uint32_t componentStart, componentEnd;
  uint32_t layerEnd;
};

struct ComponentSize {
  uint32_t precision;  // bits
  bool isSigned;
  uint32_t dx, dy;  // sub-sampling
};

template <class T, class... Args>
std::shared_ptr<T> MakeShared(Args&&... args) {
  return std::allocate_shared<T>(Allocator<T>(), std::forward<Args>(args)...);
}

// Coding style and quantisation with the precedence of T.800 A.6: component-specific over default, tile
// over main header.
struct HeaderStyles {
  std::shared_ptr<const CodingStyle> coding;
  Vector<std::shared_ptr<const ComponentCodingStyle>> componentCoding;  // null: from `coding`
  std::shared_ptr<const Quantization> quantization;
  Vector<std::shared_ptr<const Quantization>> componentQuantization;
};

struct MainHeader {
  uint32_t xsiz = 0, ysiz = 0, xosiz = 0, yosiz = 0;
  uint32_t xtsiz = 0, ytsiz = 0;
  int64_t xtosiz = 0, ytosiz = 0;
  uint32_t tilesWide = 0, tilesHigh = 0;
  Vector<ComponentSize> components;
  HeaderStyles styles;
  Vector<ProgressionChange> changes;
  bool endedWithoutTiles = false;

  uint32_t componentCount() const { return static_cast<uint32_t>(components.size()); }
  uint32_t tileCount() const { return tilesWide * tilesHigh; }
};

struct Rect {
  int64_t x0, y0, x1, y1;
  int64_t width() const { return x1 - x0; }
  int64_t height() const { return y1 - y0; }
};

// Reads from SOC to the first SOT (left unread) or EOC.
void ReadMainHeader(BoundedInput& input, MainHeader& header);

// The tile's rectangle on the reference grid.
Rect TileRect(const MainHeader& header, uint32_t tile);

struct TilePartHeader {
  uint32_t tile = 0;
  uint32_t psot = 0;
  size_t start = 0;  // of its SOT marker
  uint64_t dataLength = 0;
  bool runsToEnd = false;  // no length: the packets run until the tile's progression ends
  bool hasChanges = false;
  Vector<ProgressionChange> changes;
};

enum class NextMarker { kTilePart, kEnd, kEndOfData };

// Skips to the next SOT or EOC. `kEndOfData` when the codestream box ends first.
NextMarker FindTilePart(BoundedInput& input);

// Reads the SOT segment whose marker has just been read.
void ReadSot(BoundedInput& input, const MainHeader& header, TilePartHeader& part);
// Reads the rest of a tile-part header through SOD. The styles are filled only for a tile's first tile-part.
void ReadTilePartMarkers(BoundedInput& input, const MainHeader& header, bool firstOfTile,
                         TilePartHeader& part, HeaderStyles& tileStyles);

// The coding style and quantisation that apply to component `c` of a tile.
const ComponentCodingStyle& ComponentStyle(const HeaderStyles& tile, const HeaderStyles& main, uint32_t c);
const Quantization& ComponentQuantization(const HeaderStyles& tile, const HeaderStyles& main, uint32_t c);
const CodingStyle& TileCodingStyle(const HeaderStyles& tile, const HeaderStyles& main);

}  // namespace qz::jp2
