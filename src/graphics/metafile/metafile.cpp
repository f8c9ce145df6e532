/*
 * Recognises metafile bytes, checks them, and settles at load time whether the picture can be
 * drawn. Windows-metafile bytes are converted first, so both kinds pass the same check of header
 * and record chain in FromEnhancedBytes. During that walk each record is judged by its type, and
 * by its fields where the type alone does not settle it, until one is found that cannot be drawn.
 * The result is kept as a flag, and Play consults it before the player touches the context.
 */
#include "graphics/metafile/metafile.h"

#include <cstring>

#include "graphics/metafile/emf_player.h"
#include "qzocore/status.h"

namespace qz {
namespace {

using namespace emf;

// Types that are passed over and do not make a metafile undrawable. A type in neither this list
// nor DrawnRecord is decided by DrawableRecord, which refuses those it does not know.
bool IgnoredRecord(uint32_t type) {
  switch (type) {
    case kHeader:
    case kEof:
    case kComment:
    case kSetMapperFlags:
    case kSetColorAdjustment:
    case kSetStretchBltMode:
    case kSetMiterLimit:
    case kSetMetaRgn:
    case kFlattenPath:
    case kSetLayout:
    case kSelectPalette:
    case kCreatePalette:
    case kSetPaletteEntries:
    case kResizePalette:
    case kRealizePalette:
    case kSetIcmMode:
    case kCreateColorSpace:
    case kSetColorSpace:
    case kDeleteColorSpace:
    case kColorCorrectPalette:
    case kSetIcmProfileA:
    case kSetIcmProfileW:
    case kColorMatchToTargetW:
    case kCreateColorSpaceW:
      return true;
    default:
      return false;
  }
}

// Types that count as drawable whatever their fields hold. DrawableRecord returns for these before
// it reads the payload, so a type whose fields matter belongs in its switch instead.
bool DrawnRecord(uint32_t type) {
  switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
    case kPolyPolyline:
    case kPolyPolygon:
    case kSetWindowExtEx:
    case kSetWindowOrgEx:
    case kSetViewportExtEx:
    case kSetViewportOrgEx:
    case kSetBrushOrgEx:
    case kSetPixelV:
    case kSetMapMode:
    case kSetBkMode:
    case kSetPolyFillMode:
    case kSetTextAlign:
    case kSetTextColor:
    case kSetBkColor:
    case kOffsetClipRgn:
    case kMoveToEx:
    case kExcludeClipRect:
    case kIntersectClipRect:
    case kScaleViewportExtEx:
    case kScaleWindowExtEx:
    case kSaveDC:
    case kRestoreDC:
    case kSetWorldTransform:
    case kModifyWorldTransform:
    case kSelectObject:
    case kCreatePen:
    case kDeleteObject:
    case kEllipse:
    case kRectangle:
    case kRoundRect:
    case kArc:
    case kChord:
    case kPie:
    case kLineTo:
    case kSetArcDirection:
    case kBeginPath:
    case kEndPath:
    case kCloseFigure:
    case kFillPath:
    case kStrokeAndFillPath:
    case kStrokePath:
    case kAbortPath:
    case kExtCreateFontIndirectW:
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
    case kPolyPolyline16:
    case kPolyPolygon16:
      return true;
    default:
      return false;
  }
}

bool DrawableRop(uint32_t rop) {
  return rop == kSourceCopy || rop == kSourceAnd || rop == kSourcePaint || rop == kSourceInvert;
}

// Whether a record whose type can be drawn asks for something that cannot: raster operations, brushes,
// text and clip modes outside the subset.
bool DrawableRecord(uint32_t type, ByteReader payload) {
  if (DrawnRecord(type) || IgnoredRecord(type)) return true;
  constexpr uint32_t kGlyphIndexes = 0x10;
  constexpr uint32_t kCopyPen = 13;
  switch (type) {
    case kSetRop2:
      return payload.Read<uint32_t>() == kCopyPen;
    case kCreateBrushIndirect:
      // Past the object index to the brush style, where 0, 1 and 2 are solid, null and hatched.
      payload.Skip(4);
      return payload.Read<uint32_t>() <= 2;
    case kExtCreatePen:
      payload.Skip(28);  // to the style of the pen's brush
      return payload.Read<uint32_t>() <= 2;
    case kExtSelectClipRgn: {
      payload.Skip(4);
      const auto mode = payload.Read<uint32_t>();
      // Mode 1 intersects with the current clip and mode 5 replaces it.
      return mode == 1 || mode == 5;
    }
    case kBitBlt:
    case kStretchBlt: {
      payload.Skip(32);
      const auto rop = payload.Read<uint32_t>();
      // The 44 bytes lead to the size of the bitmap header. A size of 0 means a transfer without a
      // source bitmap, such as a pattern fill.
      payload.Skip(44);
      return DrawableRop(rop) && payload.Read<uint32_t>() > 0;
    }
    case kStretchDIBits: {
      payload.Skip(56);
      const auto usage = payload.Read<uint32_t>();
      return usage == 0 && DrawableRop(payload.Read<uint32_t>());
    }
    case kExtTextOutA:
    case kExtTextOutW:
      payload.Skip(44);
      return (payload.Read<uint32_t>() & kGlyphIndexes) == 0;
    default:
      return false;
  }
}

}  // namespace

bool LooksLikeWindowsMetafile(ByteSpan bytes) {
  constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
  if (bytes.size() >= 4) {
    uint32_t key;
    std::memcpy(&key, bytes.data(), 4);
    if (key == kPlaceableKey) return true;
  }
  // Without the key the whole 18-byte header must be there. An enhanced metafile also begins with
  // 1, but as a 32-bit type, so its headerWords reads as 0 here and it is not mistaken for a
  // Windows metafile.
  if (bytes.size() < 18) return false;
  uint16_t kind, headerWords, version;
  std::memcpy(&kind, bytes.data(), 2);
  std::memcpy(&headerWords, bytes.data() + 2, 2);
  std::memcpy(&version, bytes.data() + 4, 2);
  return (kind == 1 || kind == 2) && headerWords == 9 && (version == 0x300 || version == 0x100);
}

Metafile Metafile::FromBytes(ByteSpan bytes) {
  if (LooksLikeWindowsMetafile(bytes)) {
    const std::vector<uint8_t> converted = ConvertWindowsMetafile(bytes);
    // The converted bytes live only in this block; FromEnhancedBytes copies what it keeps.
    return FromEnhancedBytes(converted);
  }
  return FromEnhancedBytes(bytes);
}

Metafile Metafile::FromEnhancedBytes(ByteSpan bytes) {
  Metafile metafile;
  try {
    ByteReader reader(bytes, QZ_ERROR_INVALID_METAFILE_HANDLE);
    const auto type = reader.Read<uint32_t>();
    const auto size = reader.Read<uint32_t>();
    if (type != kHeader || size < kHeaderSize || size % 4 != 0) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    const Header header = reader.Read<Header>();
    // The stated length may be less than the input but not more.
    if (header.signature != kSignature || header.bytes < size || header.bytes > bytes.size() ||
        header.bytes % 4 != 0 || header.handles == 0 || header.deviceWidth <= 0 || header.deviceHeight <= 0 ||
        header.millimetresWidth <= 0 || header.millimetresHeight <= 0) {
      throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    }
    // The chain of records fills the stated length exactly and ends with the end record.
    ByteReader chain(bytes.first(header.bytes), QZ_ERROR_INVALID_METAFILE_HANDLE);
    uint32_t lastType = 0;
    bool drawable = true;
    while (!chain.atEnd()) {
      // Something follows the end record within the stated length.
      if (lastType == kEof) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
      lastType = chain.Read<uint32_t>();
      const auto recordSize = chain.Read<uint32_t>();
      // The size includes the 8 bytes of type and size. ForEachRecord subtracts 8 without checking
      // again and relies on this test.
      if (recordSize < 8 || recordSize % 4 != 0) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
      ByteReader payload = chain.TakeReader(recordSize - 8);
      try {
        // The payload goes by value, so what DrawableRecord reads does not move the chain. After
        // the first undrawable record the rest are checked for structure only.
        drawable = drawable && DrawableRecord(lastType, payload);
      } catch (KPLIBError_enum) {
        drawable = false;  // a record too short to be understood is kept, but not drawn
      }
    }
    if (lastType != kEof) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    // Input beyond the stated length is left out.
    metafile.bytes_.assign(bytes.begin(), bytes.begin() + header.bytes);
    metafile.header_ = header;
    metafile.drawable_ = drawable;
  } catch (KPLIBError_enum error) {
    throw error == QZ_ERROR_OUT_OF_MEMORY ? error : QZ_ERROR_INVALID_METAFILE_HANDLE;
  }
  return metafile;
}

void Metafile::Play(DeviceContext& dc, const QzRect& rect) const {
  if (!drawable_) throw QZ_ERROR_UNSUPPORTED_FUNCTION;
  PlayEnhancedMetafile(*this, dc, rect);
}

}  // namespace qz
