// Windows metafiles become enhanced metafiles record by record, for the records that this library draws.
// A record that paints or clips in a way that cannot be drawn refuses the whole file, so that nothing is
// dropped without a word.
#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/metafile/emf_writer.h"
#include "graphics/metafile/metafile.h"
#include "graphics/text/fonts.h"
#include "qzocore/status.h"

namespace qz {
namespace {

using emf::RectL;

// Function numbers of Windows-metafile records. Several of these names also name records in emf,
// so only RectL is imported from there: a bare name is a record that is read, an emf:: name one
// that is written.
enum Function : uint16_t {
  kEof = 0x0000,
  kRealizePalette = 0x0035,
  kSetPalEntries = 0x0037,
  kSaveDc = 0x001E,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetRelAbs = 0x0105,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kSetTextCharExtra = 0x0108,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kResizePalette = 0x0139,
  kSetLayout = 0x0149,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetTextJustification = 0x020A,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kSetMapperFlags = 0x0231,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kAnimatePalette = 0x0436,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kEscape = 0x0626,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
  kDibCreatePatternBrush = 0x0142,
  kCreatePatternBrush = 0x01F9,
};

// What a slot of the object table holds. Only pens, brushes and fonts reach the enhanced metafile.
enum class Slot : uint8_t { kFree, kPen, kBrush, kFont, kPalette, kRegion };

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int32_t kAnisotropic = 8;
constexpr int32_t kDefaultUnitsPerInch = 96;  // without a placeable header a unit is a pixel

// Hundredths of a millimetre in one pixel of the reference device.
constexpr double kHundredthsPerPixel = 100.0 * emf::kReferenceWidthMillimetres / emf::kReferenceWidthPixels;

// Reads a signed 16-bit field, widened so that sums of two fields cannot overflow. Callers read
// runs of fields through separate declarators, which are evaluated left to right; as arguments of
// one call they could be read in any order.
int32_t Short(ByteReader& reader) { return reader.Read<int16_t>(); }

// The origins in force at the current record. They are followed because an offset record states
// only a difference.
struct Origins {
  int32_t windowX = 0, windowY = 0, viewportX = 0, viewportY = 0;
};

// Runs one conversion: it reads the headers, writes the starting mapping and then turns the
// records one by one into their enhanced form in out_. Coordinates are passed on in logical units.
// Object slots, origins and saved states are followed alongside, so that indexes, offsets and
// restores can be rewritten. A throw abandons the whole output.
class Converter {
 public:
  explicit Converter(ByteSpan bytes) : reader_(bytes, QZ_ERROR_INVALID_METAFILE_HANDLE) {}

  std::vector<uint8_t> Run() {
    ReadHeaders();
    SetUpMapping();
    while (true) {
      // The size counts 16-bit words and includes the 3 taken by size and function, so a record of
      // 5 words has 4 bytes of payload. Less than 3 would make the subtraction below wrap around.
      const auto words = reader_.Read<uint32_t>();
      const auto function = reader_.Read<uint16_t>();
      if (words < 3) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
      // A reader of its own for the payload means that reader_ stands at the next record however
      // much of this one Convert reads.
      ByteReader payload = reader_.TakeReader(SaturatingMul(words - 3, 2));
      if (function == kEof) break;
      Convert(function, payload);
    }
    return Finish();
  }

 private:
  void ReadHeaders() {
    // The key is read through a temporary reader, so that reader_ has not moved when there is no
    // placeable header.
    if (reader_.remaining() >= 4 && ByteReader(reader_.rest()).Read<uint32_t>() == kPlaceableKey) {
      reader_.Skip(6);
      const int32_t left = Short(reader_), top = Short(reader_), right = Short(reader_),
                    bottom = Short(reader_);
      const auto inch = reader_.Read<uint16_t>();
      reader_.Skip(6);
      placeable_ = true;
      // Pixels divides by this value, so it must not be 0.
      unitsPerInch_ = inch == 0 ? 1440 : inch;
      window_ = {left, top, right, bottom};
    }
    const auto type = reader_.Read<uint16_t>();
    const auto headerWords = reader_.Read<uint16_t>();
    const auto version = reader_.Read<uint16_t>();
    reader_.Skip(4);
    // The header fixes the number of slots; Create does not add to them.
    slots_.assign(reader_.Read<uint16_t>(), Slot::kFree);
    reader_.Skip(6);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) {
      throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    }
    // This must wait until reader_ stands at the first record, where the scan begins.
    if (!placeable_) FindWindow();
  }

  // Without a placeable header the picture is the window that the file first sets, if it sets one.
  void FindWindow() {
    // The scan has its own reader, as Run still has to read the same records from the start.
    ByteReader scan(reader_.rest(), QZ_ERROR_INVALID_METAFILE_HANDLE);
    bool haveOrigin = false;
    int32_t x = 0, y = 0;
    while (scan.remaining() >= 6) {
      const auto words = scan.Read<uint32_t>();
      const auto function = scan.Read<uint16_t>();
      // A malformed size only ends the search here; Run meets the same record later and throws.
      if (words < 3 || function == kEof) return;
      ByteReader payload = scan.TakeReader(SaturatingMul(words - 3, 2));
      if (function == kSetWindowOrg && !haveOrigin) {
        y = Short(payload);
        x = Short(payload);
        haveOrigin = true;
      } else if (function == kSetWindowExt) {
        const int32_t height = Short(payload), width = Short(payload);
        // An origin counts only if it comes before the first extent. Origin (20, 10) followed by
        // extent 200 by 100 gives the window {20, 10, 220, 110}; with no origin before it the
        // window starts at (0, 0).
        window_ = RectL{x, y, x + width, y + height};
        return;
      }
    }
  }

  // Converts file units to pixels at 96 to the inch. With 1440 units per inch, 2880 units are 2880
  // * 96 / 1440 = 192 pixels; without a placeable header the number stays as it is.
  int32_t Pixels(int32_t units) const {
    return static_cast<int32_t>(
        std::lround(static_cast<double>(units) * kDefaultUnitsPerInch / unitsPerInch_));
  }

  // The picture's window fills a viewport of its size in pixels of the reference device.
  void SetUpMapping() {
    // With no window known, no mapping is written and Finish takes the picture's size from the
    // drawn coordinates.
    if (!window_) return;
    const RectL& w = *window_;
    // The viewport is positive and at least one pixel each way, while the window extent below
    // keeps its sign. A window whose bottom lies above its top therefore still turns the picture
    // over.
    const int32_t width = std::max(1, std::abs(Pixels(w.right - w.left)));
    const int32_t height = std::max(1, std::abs(Pixels(w.bottom - w.top)));
    // The mapping mode goes first, because extents have an effect only in a mode that lets them be
    // set.
    out_.Record(emf::kSetMapMode, {kAnisotropic});
    out_.Record(emf::kSetWindowOrgEx, {w.left, w.top});
    out_.Record(emf::kSetWindowExtEx,
                {w.right != w.left ? w.right - w.left : 1, w.bottom != w.top ? w.bottom - w.top : 1});
    out_.Record(emf::kSetViewportOrgEx, {0, 0});
    out_.Record(emf::kSetViewportExtEx, {width, height});
    // Later offset records start from the origin just written, so the followed origin has to match
    // it.
    origins_.windowX = w.left;
    origins_.windowY = w.top;
    frame_ = {0, 0, width, height};
  }

  std::vector<uint8_t> Finish() {
    RectL box = frame_ ? *frame_ : drawn_;
    // drawn_ is still inside out when nothing was drawn; the picture is then one pixel square.
    if (box.right < box.left || box.bottom < box.top) box = {0, 0, 1, 1};
    auto hundredths = [](int32_t pixels) {
      return static_cast<int32_t>(std::lround(pixels * kHundredthsPerPixel));
    };
    const RectL frame{hundredths(box.left), hundredths(box.top), hundredths(box.right),
                      hundredths(box.bottom)};
    // The bounds include their last pixel, while the box ends one past it: a box of 0 to 192 gives
    // bounds of 0 to 191. The maximum keeps an empty box from giving a right edge left of its left
    // one.
    const RectL bounds{box.left, box.top, std::max(box.left, box.right - 1),
                       std::max(box.top, box.bottom - 1)};
    // One handle more than there are slots, since handle 0 is reserved in an enhanced metafile.
    // The field has 16 bits, so 65535 slots still give 65535.
    return out_.Finish(bounds, frame, static_cast<uint16_t>(std::min<size_t>(slots_.size() + 1, UINT16_MAX)));
  }

  // Widens the box of drawn coordinates, which is the picture when no window is known.
  void Extend(int32_t x, int32_t y) {
    // The sides start at the opposite extremes, so the first point sets all four.
    drawn_.left = std::min(drawn_.left, x);
    drawn_.top = std::min(drawn_.top, y);
    drawn_.right = std::max(drawn_.right, x);
    drawn_.bottom = std::max(drawn_.bottom, y);
  }

  // A rectangle stored bottom, right, top, left.
  RectL ReadReversedRect(ByteReader& payload) {
    const int32_t bottom = Short(payload), right = Short(payload), top = Short(payload),
                  left = Short(payload);
    // Clip rectangles are read here too, and widen the box just as shapes do.
    Extend(left, top);
    Extend(right, bottom);
    return {left, top, right, bottom};
  }

  void PutRect(const RectL& r) {
    for (const int32_t v : {r.left, r.top, r.right, r.bottom}) out_.Put<int32_t>(v);
  }

  // Two 16-bit values, x first, as both formats store a point. Points can thus be copied whole
  // into the 16-bit record types.
  struct ShortPoint {
    int16_t x, y;
  };

  std::vector<ShortPoint> ReadPoints(ByteReader& payload, int32_t count) {
    if (count < 0) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    // The stated count is checked against the payload before it decides the size of an allocation.
    payload.Require(static_cast<uint64_t>(count), sizeof(ShortPoint));
    std::vector<ShortPoint> points(static_cast<size_t>(count));
    for (ShortPoint& p : points) {
      p = payload.Read<ShortPoint>();
      Extend(p.x, p.y);
    }
    return points;
  }

  static RectL BoundsOf(const std::vector<ShortPoint>& points) {
    RectL box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const ShortPoint& p : points) {
      box = {std::min<int32_t>(box.left, p.x), std::min<int32_t>(box.top, p.y),
             std::max<int32_t>(box.right, p.x), std::max<int32_t>(box.bottom, p.y)};
    }
    // Without points the box would still be inside out at its extremes; {0, 0, -1, -1} is the
    // empty rectangle that the text records use as well.
    return points.empty() ? RectL{0, 0, -1, -1} : box;
  }

  void PutPoints(const std::vector<ShortPoint>& points) {
    for (const ShortPoint& p : points) out_.Put<ShortPoint>(p);
  }

  // A new object takes the lowest free slot.
  uint32_t Create(Slot kind) {
    // The file names objects by slot number only, so slots must be given out in the order it
    // expects. After a pen, a palette and a brush the slots are 0, 1 and 2; if the palette took
    // none, every later index would point to the wrong object.
    const auto free = std::ranges::find(slots_, Slot::kFree);
    if (free == slots_.end()) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    *free = kind;
    // The returned handle is the slot plus one, as handle 0 is reserved. Selecting and deleting
    // add the same one.
    return static_cast<uint32_t>(free - slots_.begin()) + 1;
  }

  Slot& SlotAt(uint16_t index) {
    if (index >= slots_.size()) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    return slots_[index];
  }

  // Palettes and regions hold a slot but are not written, so no record may refer to their handles.
  static bool SendsObject(Slot kind) {
    return kind == Slot::kPen || kind == Slot::kBrush || kind == Slot::kFont;
  }

  void CreateFont(ByteReader& payload) {
    const int32_t height = Short(payload), width = Short(payload), escapement = Short(payload);
    const int32_t orientation = Short(payload), weight = Short(payload);
    uint8_t flags[8];
    for (uint8_t& flag : flags) flag = payload.Read<uint8_t>();
    std::string face;
    // The name ends at a zero byte, at the end of the record or after 32 bytes, whichever comes
    // first.
    while (!payload.atEnd() && face.size() < 32) {
      const auto byte = payload.Read<uint8_t>();
      if (byte == 0) break;
      face.push_back(static_cast<char>(byte));
    }
    out_.Begin(emf::kExtCreateFontIndirectW);
    out_.Put<uint32_t>(Create(Slot::kFont));
    for (const int32_t v : {height, width, escapement, orientation, weight}) out_.Put<int32_t>(v);
    for (const uint8_t flag : flags) out_.Put<uint8_t>(flag);
    std::u16string units;
    for (const char32_t code : DecodeTextBytes(face)) {
      // Each character takes exactly one 16-bit unit, so one beyond 0xFFFF becomes a question
      // mark. Stopping at 31 leaves room for the closing zero in the 32 units written below.
      if (units.size() < 31) units.push_back(code < 0x10000 ? static_cast<char16_t>(code) : u'?');
    }
    units.resize(32, u'\0');
    for (const char16_t unit : units) out_.Put<uint16_t>(unit);
  }

  // Text as ANSI bytes; the drawing decodes them.
  void Text(int32_t x, int32_t y, uint32_t options, const RectL& box, ByteSpan bytes) {
    constexpr uint32_t kGlyphIndexes = 0x10;
    if (options & kGlyphIndexes) throw QZ_ERROR_UNSUPPORTED_FUNCTION;
    // Only the reference point widens the box; the text is not measured here.
    Extend(x, y);
    // The offset of the string from the start of the record: 8 bytes of type and size and 68 of
    // the fields below. It must change if a field is added or removed.
    constexpr uint32_t kFixedBytes = 76;
    out_.Begin(emf::kExtTextOutA);
    PutRect({0, 0, -1, -1});
    out_.Put<uint32_t>(1);  // compatible graphics mode
    out_.Put<float>(0);
    out_.Put<float>(0);
    out_.Put<int32_t>(x);
    out_.Put<int32_t>(y);
    out_.Put<uint32_t>(static_cast<uint32_t>(bytes.size()));
    out_.Put<uint32_t>(kFixedBytes);
    out_.Put<uint32_t>(options);
    PutRect(box);
    out_.Put<uint32_t>(0);  // no spacing array
    out_.PutBytes(bytes);
  }

  // A device-independent bitmap at the end of a record, moved into a stretch record.
  void Bitmap(uint32_t rop, int32_t usage, RectL destination, RectL source, ByteReader& payload,
              bool sourceFromTop) {
    constexpr uint32_t kRops[] = {emf::kSourceCopy, emf::kSourceAnd, emf::kSourcePaint, emf::kSourceInvert};
    if (std::ranges::find(kRops, rop) == std::end(kRops) || usage != 0) throw QZ_ERROR_UNSUPPORTED_FUNCTION;
    // Everything after the fixed fields is the bitmap: its header, its colour table and then the
    // bits. The caller must have read exactly the fixed fields.
    const ByteSpan dib = payload.rest();
    ByteReader info(dib, QZ_ERROR_INVALID_METAFILE_HANDLE);
    const auto headerSize = info.Read<uint32_t>();
    info.Skip(4);
    const auto height = info.Read<int32_t>();
    info.Skip(2);
    const auto bitCount = info.Read<uint16_t>();
    const auto compression = info.Read<uint32_t>();
    info.Skip(12);
    const auto used = info.Read<uint32_t>();
    // Headers shorter than 40 bytes and compressed bits are refused, as the fields read above
    // would not have this meaning or the bits could not be passed on as plain rows.
    if (headerSize < 40 || compression != 0 ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)) {
      throw QZ_ERROR_UNSUPPORTED_FUNCTION;
    }
    // Up to 8 bits per pixel a colour table follows the header. A count of 0 means a full one, so
    // an 8-bit bitmap with a 40-byte header has 40 + 256 * 4 = 1064 bytes before its bits. A
    // larger count is cut to what the depth can address.
    const uint64_t entries =
        bitCount <= 8 ? (used != 0 ? std::min<uint64_t>(used, 1u << bitCount) : 1u << bitCount) : 0;
    const uint64_t infoSize = SaturatingAdd(headerSize, entries * 4);
    if (infoSize > dib.size()) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
    // A bitmap selected into a context counts its rows from the top, the stretch record from the bottom of
    // a bitmap stored bottom-up.
    if (sourceFromTop && height > 0) {
      // For a bitmap 100 rows high, rows 10 to 30 from the top are 100 - 10 - 20 = 70 to 90 from
      // the bottom. A negative height marks a bitmap stored top-down, which is left alone.
      const int64_t sourceHeight = int64_t{source.bottom} - source.top;
      source.top = SaturatingCast<int32_t>(int64_t{height} - source.top - sourceHeight);
      source.bottom = SaturatingCast<int32_t>(source.top + sourceHeight);
    }
    Extend(destination.left, destination.top);
    Extend(destination.right, destination.bottom);
    // The 8 bytes of type and size and the 72 of fixed fields, after which the bitmap header
    // starts.
    constexpr uint32_t kFixedBytes = 80;
    out_.Begin(emf::kStretchDIBits);
    PutRect(destination);
    out_.Put<int32_t>(destination.left);
    out_.Put<int32_t>(destination.top);
    out_.Put<int32_t>(source.left);
    out_.Put<int32_t>(source.top);
    out_.Put<int32_t>(source.right - source.left);
    out_.Put<int32_t>(source.bottom - source.top);
    const auto infoBytes = static_cast<uint32_t>(infoSize);
    const auto bitsBytes = static_cast<uint32_t>(dib.size() - infoSize);
    out_.Put<uint32_t>(kFixedBytes);
    out_.Put<uint32_t>(infoBytes);
    // The bits start at a multiple of 4. With 42 bytes of header and colours they start at 80 + 44
    // = 124, and PutZeros below must fill the same 2 bytes that are counted here.
    out_.Put<uint32_t>(kFixedBytes + (infoBytes + 3) / 4 * 4);
    out_.Put<uint32_t>(bitsBytes);
    out_.Put<uint32_t>(0);
    out_.Put<uint32_t>(rop);
    out_.Put<int32_t>(destination.right - destination.left);
    out_.Put<int32_t>(destination.bottom - destination.top);
    out_.PutBytes(dib.first(infoBytes));
    out_.PutZeros((4 - infoBytes % 4) % 4);
    out_.PutBytes(dib.subspan(infoBytes));
  }

  // Writes the enhanced form of one record, or nothing where the record has no effect on the
  // drawing. Most records store their parameters last to first, so y is read before x and height
  // before width, and the values are put in the enhanced order when written.
  void Convert(uint16_t function, ByteReader& p) {
    switch (function) {
      case kSetBkMode:
        out_.Record(emf::kSetBkMode, {p.Read<uint16_t>()});
        break;
      case kSetMapMode:
        out_.Record(emf::kSetMapMode, {p.Read<uint16_t>()});
        break;
      case kSetPolyFillMode:
        out_.Record(emf::kSetPolyFillMode, {p.Read<uint16_t>()});
        break;
      case kSetTextAlign:
        out_.Record(emf::kSetTextAlign, {p.Read<uint16_t>()});
        break;
      case kSetRop2: {
        constexpr uint16_t kCopyPen = 13;
        // Copying is the mode a context starts with, so nothing needs to be written for it.
        if (p.Read<uint16_t>() != kCopyPen) throw QZ_ERROR_UNSUPPORTED_FUNCTION;
        break;
      }
      case kSetBkColor:
        out_.Record(emf::kSetBkColor, {p.Read<int32_t>()});
        break;
      case kSetTextColor:
        out_.Record(emf::kSetTextColor, {p.Read<int32_t>()});
        break;
      case kSetWindowOrg:
      case kSetViewportOrg: {
        const int32_t y = Short(p), x = Short(p);
        const bool window = function == kSetWindowOrg;
        (window ? origins_.windowX : origins_.viewportX) = x;
        (window ? origins_.windowY : origins_.viewportY) = y;
        out_.Record(window ? emf::kSetWindowOrgEx : emf::kSetViewportOrgEx, {x, y});
        break;
      }
      case kOffsetWindowOrg:
      case kOffsetViewportOrg: {
        const int32_t dy = Short(p), dx = Short(p);
        const bool window = function == kOffsetWindowOrg;
        int32_t& x = window ? origins_.windowX : origins_.viewportX;
        int32_t& y = window ? origins_.windowY : origins_.viewportY;
        // An offset is written as the origin it leads to: from (100, 50), an offset of (10, -5)
        // gives an origin record of (110, 45).
        x = SaturatingCast<int32_t>(int64_t{x} + dx);
        y = SaturatingCast<int32_t>(int64_t{y} + dy);
        out_.Record(window ? emf::kSetWindowOrgEx : emf::kSetViewportOrgEx, {x, y});
        break;
      }
      case kSetWindowExt:
      case kSetViewportExt: {
        const int32_t y = Short(p), x = Short(p);
        out_.Record(function == kSetWindowExt ? emf::kSetWindowExtEx : emf::kSetViewportExtEx, {x, y});
        break;
      }
      case kScaleWindowExt:
      case kScaleViewportExt: {
        // Each denominator is stored before its numerator, and the y pair before the x pair; the
        // enhanced record wants x first and numerators first.
        const int32_t yDenom = Short(p), yNum = Short(p), xDenom = Short(p), xNum = Short(p);
        out_.Record(function == kScaleWindowExt ? emf::kScaleWindowExtEx : emf::kScaleViewportExtEx,
                    {xNum, xDenom, yNum, yDenom});
        break;
      }
      case kMoveTo:
      case kLineTo: {
        const int32_t y = Short(p), x = Short(p);
        Extend(x, y);
        out_.Record(function == kMoveTo ? emf::kMoveToEx : emf::kLineTo, {x, y});
        break;
      }
      case kOffsetClipRgn: {
        const int32_t y = Short(p), x = Short(p);
        out_.Record(emf::kOffsetClipRgn, {x, y});
        break;
      }
      case kExcludeClipRect:
      case kIntersectClipRect: {
        const RectL r = ReadReversedRect(p);
        out_.Record(function == kExcludeClipRect ? emf::kExcludeClipRect : emf::kIntersectClipRect,
                    {r.left, r.top, r.right, r.bottom});
        break;
      }
      case kEllipse:
      case kRectangle: {
        const RectL r = ReadReversedRect(p);
        out_.Record(function == kEllipse ? emf::kEllipse : emf::kRectangle,
                    {r.left, r.top, r.right, r.bottom});
        break;
      }
      case kRoundRect: {
        // The corner size comes before the rectangle here but after it in the enhanced record.
        const int32_t height = Short(p), width = Short(p);
        const RectL r = ReadReversedRect(p);
        out_.Record(emf::kRoundRect, {r.left, r.top, r.right, r.bottom, width, height});
        break;
      }
      case kArc:
      case kPie:
      case kChord: {
        // The end point is stored before the start point. Swapping them would draw the other part
        // of the ellipse.
        const int32_t endY = Short(p), endX = Short(p), startY = Short(p), startX = Short(p);
        const RectL r = ReadReversedRect(p);
        const uint32_t type = function == kArc ? emf::kArc : function == kPie ? emf::kPie : emf::kChord;
        out_.Record(type, {r.left, r.top, r.right, r.bottom, startX, startY, endX, endY});
        break;
      }
      case kSetPixel: {
        const auto color = p.Read<int32_t>();
        const int32_t y = Short(p), x = Short(p);
        Extend(x, y);
        out_.Record(emf::kSetPixelV, {x, y, color});
        break;
      }
      case kPolygon:
      case kPolyline: {
        // Short reads the count while the arguments are evaluated, so p already stands at the
        // first point when ReadPoints begins.
        const std::vector<ShortPoint> points = ReadPoints(p, Short(p));
        out_.Begin(function == kPolygon ? emf::kPolygon16 : emf::kPolyline16);
        PutRect(BoundsOf(points));
        out_.Put<uint32_t>(static_cast<uint32_t>(points.size()));
        PutPoints(points);
        break;
      }
      case kPolyPolygon: {
        const auto polygons = p.Read<uint16_t>();
        p.Require(polygons, 2);
        std::vector<uint16_t> counts(polygons);
        uint64_t total = 0;
        for (uint16_t& count : counts) total += count = p.Read<uint16_t>();
        const std::vector<ShortPoint> points =
            ReadPoints(p, static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX)));
        out_.Begin(emf::kPolyPolygon16);
        PutRect(BoundsOf(points));
        out_.Put<uint32_t>(polygons);
        out_.Put<uint32_t>(static_cast<uint32_t>(points.size()));
        for (const uint16_t count : counts) out_.Put<uint32_t>(count);
        PutPoints(points);
        break;
      }
      case kTextOut: {
        const int32_t length = Short(p);
        if (length < 0) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
        const ByteSpan bytes = p.Take(static_cast<uint32_t>(length));
        // The string is padded to a whole number of words: after 5 bytes one more is skipped
        // before the position.
        p.Skip(static_cast<uint32_t>(length) % 2);
        const int32_t y = Short(p), x = Short(p);
        Text(x, y, 0, {0, 0, -1, -1}, bytes);
        break;
      }
      case kExtTextOut: {
        const int32_t y = Short(p), x = Short(p), length = Short(p);
        const auto options = p.Read<uint16_t>();
        constexpr uint16_t kOpaque = 2, kClipped = 4;
        RectL box{0, 0, -1, -1};
        // The rectangle is stored only when one of these options is set; otherwise the string
        // follows at once.
        if (options & (kOpaque | kClipped)) {
          box.left = Short(p);
          box.top = Short(p);
          box.right = Short(p);
          box.bottom = Short(p);
        }
        if (length < 0) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
        Text(x, y, options, box, p.Take(static_cast<uint32_t>(length)));
        break;
      }
      case kSaveDc:
        // The origins are saved along with the context, so that offsets after a restore start from
        // the right place.
        saved_.push_back(origins_);
        out_.Record(emf::kSaveDC, {});
        break;
      case kRestoreDc: {
        // A positive number counts saved states from the first, a negative one back from the last.
        const int32_t which = Short(p);
        const int64_t depth = static_cast<int64_t>(saved_.size());
        // Both forms become a count back from the last. With 3 saved states, 1 becomes 1 - 3 - 1 =
        // -3, the first state, and -1 stays the last.
        const int64_t relative = which < 0 ? which : which - depth - 1;
        // A number that names no saved state is passed over, and no restore is written, which
        // keeps saved_ in step with the written records.
        if (which == 0 || relative >= 0 || depth + relative < 0) break;
        // The origins are copied before the resize, which drops the restored state and all those
        // saved after it.
        origins_ = saved_[static_cast<size_t>(depth + relative)];
        saved_.resize(static_cast<size_t>(depth + relative));
        out_.Record(emf::kRestoreDC, {static_cast<int32_t>(relative)});
        break;
      }
      case kSelectObject: {
        const auto index = p.Read<uint16_t>();
        const Slot kind = SlotAt(index);
        if (kind == Slot::kRegion) throw QZ_ERROR_UNSUPPORTED_FUNCTION;  // a clip region
        // Selecting a palette or a free slot writes nothing.
        if (SendsObject(kind)) out_.Record(emf::kSelectObject, {index + 1});
        break;
      }
      case kDeleteObject: {
        const auto index = p.Read<uint16_t>();
        Slot& kind = SlotAt(index);
        if (SendsObject(kind)) out_.Record(emf::kDeleteObject, {index + 1});
        // The slot is freed for every kind, written or not, because the next object created may
        // take it.
        kind = Slot::kFree;
        break;
      }
      case kCreatePenIndirect: {
        const auto style = p.Read<uint16_t>();
        const int32_t width = Short(p);
        // The pen's width is stored as a point, whose y is skipped here and written as 0 below.
        p.Skip(2);
        const auto color = p.Read<int32_t>();
        out_.Record(emf::kCreatePen, {static_cast<int32_t>(Create(Slot::kPen)), style, width, 0, color});
        break;
      }
      case kCreateBrushIndirect: {
        const auto style = p.Read<uint16_t>();
        const auto color = p.Read<int32_t>();
        const auto hatch = p.Read<uint16_t>();
        constexpr uint16_t kHatched = 2;
        if (style > kHatched) throw QZ_ERROR_UNSUPPORTED_FUNCTION;
        out_.Record(emf::kCreateBrushIndirect,
                    {static_cast<int32_t>(Create(Slot::kBrush)), style, color, hatch});
        break;
      }
      case kCreateFontIndirect:
        CreateFont(p);
        break;
      case kCreatePalette:
        // Only the slot matters: the palette itself is not written, but later objects are numbered
        // after it.
        Create(Slot::kPalette);
        break;
      case kCreateRegion:
        Create(Slot::kRegion);
        break;
      case kDibBitBlt:
      case kDibStretchBlt:
      case kStretchDib: {
        // A transfer without a bitmap is a pattern fill; its record holds only the fixed fields.
        if (p.remaining() == 2u * (function >> 8)) throw QZ_ERROR_UNSUPPORTED_FUNCTION;
        const auto rop = p.Read<uint32_t>();
        const int32_t usage = function == kStretchDib ? p.Read<uint16_t>() : 0;
        int32_t sourceHeight = 0, sourceWidth = 0;
        if (function != kDibBitBlt) {
          sourceHeight = Short(p);
          sourceWidth = Short(p);
        }
        const int32_t sourceY = Short(p), sourceX = Short(p);
        const int32_t height = Short(p), width = Short(p), y = Short(p), x = Short(p);
        if (function == kDibBitBlt) {
          // This transfer does not scale, so its record gives one size for both source and
          // destination.
          sourceWidth = width;
          sourceHeight = height;
        }
        // Bitmap reads the rest of p, which now stands at the bitmap header. The first two
        // functions count source rows from the top, the third does not.
        Bitmap(rop, usage, {x, y, x + width, y + height},
               {sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight}, p, function != kStretchDib);
        break;
      }
      case kRealizePalette:
      case kSetPalEntries:
      case kSelectPalette:
      case kResizePalette:
      case kAnimatePalette:
      case kSetRelAbs:
      case kSetStretchBltMode:
      case kSetTextCharExtra:
      case kSetTextJustification:
      case kSetMapperFlags:
      case kSetLayout:
      case kEscape:
        break;  // nothing that this library draws depends on them
      default:
        // Functions not listed above, pattern brushes among them, refuse the whole file.
        throw QZ_ERROR_UNSUPPORTED_FUNCTION;
    }
  }

  ByteReader reader_;
  emf::Writer out_;
  // Indexed by the object numbers of the file; the handle written for a slot is its index plus
  // one.
  std::vector<Slot> slots_;
  // One entry for each state that is saved and not yet restored in the written records.
  std::vector<Origins> saved_;
  Origins origins_;
  bool placeable_ = false;
  int32_t unitsPerInch_ = kDefaultUnitsPerInch;
  // The picture in file units, from the placeable header or FindWindow; empty if neither gives
  // one.
  std::optional<RectL> window_;
  // The same picture in pixels, set by SetUpMapping. When it is empty, Finish uses drawn_.
  std::optional<RectL> frame_;
  RectL drawn_{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

}  // namespace

// The converter is made for this one call, as finishing moves the bytes out of its writer.
std::vector<uint8_t> ConvertWindowsMetafile(ByteSpan bytes) { return Converter(bytes).Run(); }

}  // namespace qz
