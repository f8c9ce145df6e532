// The enhanced-metafile records that this library reads and writes, from the published format.
#pragma once

#include <cstdint>

namespace qz::emf {

enum Record : uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kSetBrushOrgEx = 13,
  kEof = 14,
  kSetPixelV = 15,
  kSetMapperFlags = 16,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetStretchBltMode = 21,
  kSetTextAlign = 22,
  kSetColorAdjustment = 23,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kOffsetClipRgn = 26,
  kMoveToEx = 27,
  kSetMetaRgn = 28,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32,
  kSaveDC = 33,
  kRestoreDC = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kSelectPalette = 48,
  kCreatePalette = 49,
  kSetPaletteEntries = 50,
  kResizePalette = 51,
  kRealizePalette = 52,
  kLineTo = 54,
  kSetArcDirection = 57,
  kSetMiterLimit = 58,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kFlattenPath = 65,
  kAbortPath = 68,
  kComment = 70,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kStretchDIBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kExtCreatePen = 95,
  kSetIcmMode = 98,
  kCreateColorSpace = 99,
  kSetColorSpace = 100,
  kDeleteColorSpace = 101,
  kColorCorrectPalette = 111,
  kSetIcmProfileA = 112,
  kSetIcmProfileW = 113,
  kSetLayout = 115,
  kColorMatchToTargetW = 121,
  kCreateColorSpaceW = 122,
};

inline constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
inline constexpr uint32_t kHeaderSize = 88;
inline constexpr uint32_t kStockObject = 0x80000000;

// The reference device of the metafiles that this library writes: that of every device context.
inline constexpr int32_t kReferenceWidthPixels = 1920;
inline constexpr int32_t kReferenceHeightPixels = 1080;
inline constexpr int32_t kReferenceWidthMillimetres = 508;
inline constexpr int32_t kReferenceHeightMillimetres = 286;

// Raster operations of the block transfers that can be drawn.
inline constexpr uint32_t kSourceCopy = 0x00CC0020;
inline constexpr uint32_t kSourceAnd = 0x008800C6;
inline constexpr uint32_t kSourcePaint = 0x00EE0086;
inline constexpr uint32_t kSourceInvert = 0x00660046;

struct RectL {
  int32_t left, top, right, bottom;
};

// The first record, after its type and size.
struct Header {
  RectL bounds;  // device pixels of the reference device, inclusive
  RectL frame;   // hundredths of a millimetre, inclusive
  uint32_t signature;
  uint32_t version;
  uint32_t bytes;
  uint32_t records;
  uint16_t handles;
  uint16_t reserved;
  uint32_t descriptionLength;
  uint32_t descriptionOffset;
  uint32_t paletteEntries;
  int32_t deviceWidth, deviceHeight;            // pixels
  int32_t millimetresWidth, millimetresHeight;  // of the same device
};
static_assert(sizeof(Header) == kHeaderSize - 8);

}  // namespace qz::emf
