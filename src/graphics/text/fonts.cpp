#include "graphics/text/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <tuple>

#include "qzocore/status.h"

namespace qz {
namespace {

// The libraries start on first use and stay until the process ends. Their state is not shared between
// threads, so every use goes through this lock.
constinit std::mutex fontLock;
static_assert(std::is_trivially_destructible_v<std::mutex>);

struct ChosenFace {
  FT_Face face = nullptr;
  std::string family;
  bool emboldened = false;
  bool slanted = false;
};

// An upright, unscaled glyph: face, rendered size (26.6), load flags, emboldening and character.
struct GlyphKey {
  FT_Face face;
  FT_F26Dot6 size;
  FT_Int32 flags;
  FT_Pos emboldening;
  char32_t code;
  friend auto operator<=>(const GlyphKey&, const GlyphKey&) = default;
};

// Its advance and, once drawn, its 1-bit picture: rows of `pitch` bytes, the leftmost pixel in the high
// bit, placed at (origin x + left, origin y + top).
struct CachedGlyph {
  int64_t advance = 0;
  bool drawn = false;
  bool tooLarge = false;  // drawn from its outline each time instead
  int32_t left = 0, top = 0, width = 0, rows = 0, pitch = 0;
  std::vector<uint8_t> bits;
};

struct FontLibraries {
  FT_Library freetype = nullptr;
  FcConfig* fontconfig = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> faces;
  std::map<std::tuple<std::string, bool, bool>, ChosenFace> chosen;
  std::map<GlyphKey, CachedGlyph> glyphs;
  size_t glyphBytes = 0;
};

FontLibraries* libraries = nullptr;  // made on first use, released by ReleaseFonts

FontLibraries& Libraries() {
  if (!libraries) {
    auto made = std::make_unique<FontLibraries>();
    if (FT_Init_FreeType(&made->freetype) != 0) throw QZ_ERROR_FONT_FILE_NOT_FOUND;
    made->fontconfig = FcInitLoadConfigAndFonts();
    if (!made->fontconfig) throw QZ_ERROR_FONT_FILE_NOT_FOUND;
    libraries = made.release();
  }
  return *libraries;
}

// ASCII letters only, so that the key of a face is the same in every locale.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

const ChosenFace& Choose(const FontSpec& spec) {
  FontLibraries& libs = Libraries();
  const bool bold = spec.weight >= 600;
  const std::string family = spec.face.empty() ? "sans-serif" : spec.face;
  const auto key = std::make_tuple(Lowercase(family), bold, spec.italic);
  if (const auto found = libs.chosen.find(key); found != libs.chosen.end()) return found->second;
  // The names come from callers and files; the faces they lead to stay open, the choices need not.
  constexpr size_t kChoicesKept = 256;
  if (libs.chosen.size() >= kChoicesKept) libs.chosen.clear();

  // The name is a family string, never parsed as a pattern.
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) throw QZ_ERROR_OUT_OF_MEMORY;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(libs.fontconfig, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(libs.fontconfig, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) throw QZ_ERROR_FONT_FILE_NOT_FOUND;
  FcChar8* file = nullptr;
  FcChar8* matchedFamily = nullptr;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  const bool haveFile = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily);
  const std::string path = haveFile ? reinterpret_cast<const char*>(file) : "";
  ChosenFace chosen;
  chosen.family = matchedFamily ? reinterpret_cast<const char*>(matchedFamily) : "";
  chosen.emboldened = bold && weight < FC_WEIGHT_DEMIBOLD;
  chosen.slanted = spec.italic && slant == FC_SLANT_ROMAN;
  FcPatternDestroy(match);
  if (path.empty()) throw QZ_ERROR_FONT_FILE_NOT_FOUND;

  auto& face = libs.faces[{path, index}];
  if (!face && (FT_New_Face(libs.freetype, path.c_str(), index, &face) != 0 || !FT_IS_SCALABLE(face))) {
    if (face) FT_Done_Face(face);
    libs.faces.erase({path, index});
    throw QZ_ERROR_FONT_FILE_NOT_FOUND;
  }
  chosen.face = face;
  return libs.chosen.emplace(key, chosen).first->second;
}

// A chosen face at the size of a spec, with the metrics in whole pixels.
struct SizedFont {
  const ChosenFace* chosen;
  double em;
  double xScale;
  double outlineScale;  // from the size that FreeType renders at to the size asked for
  TextMetrics metrics;
  FT_Int32 loadFlags;
  FT_F26Dot6 charSize;  // rendered
  FT_Pos emboldening;   // 26.6
};

SizedFont Size(const FontSpec& spec) {
  const ChosenFace& chosen = Choose(spec);
  FT_Face face = chosen.face;
  const double units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double ascentUnits = face->ascender;
  double descentUnits = -face->descender;
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    ascentUnits = os2->usWinAscent;
    descentUnits = os2->usWinDescent;
  }
  if (ascentUnits + descentUnits <= 0) {
    ascentUnits = units * 0.8;
    descentUnits = units * 0.2;
  }
  constexpr double kLargestEm = 1 << 30;
  const int64_t height = spec.height == 0 ? 16 : spec.height;
  SizedFont sized{&chosen, 0, 1, 1, {}, 0, 0, 0};
  TextMetrics& m = sized.metrics;
  if (height > 0) {
    sized.em = static_cast<double>(height) * units / (ascentUnits + descentUnits);
    m.ascent = static_cast<int32_t>(
        std::lround(static_cast<double>(height) * ascentUnits / (ascentUnits + descentUnits)));
    m.descent = static_cast<int32_t>(height - m.ascent);
  } else {
    sized.em = -static_cast<double>(height);
    m.ascent = static_cast<int32_t>(std::lround(std::min(sized.em, kLargestEm) * ascentUnits / units));
    m.descent = static_cast<int32_t>(std::lround(std::min(sized.em, kLargestEm) * descentUnits / units));
  }
  sized.em = std::clamp(sized.em, 1.0, kLargestEm);
  m.height = m.ascent + m.descent;
  const double designedAverage =
      (os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : units / 2) * sized.em / units;
  constexpr double kWidestScale = 256;
  if (spec.width != 0 && designedAverage > 0) {
    sized.xScale = std::min(std::abs(static_cast<double>(spec.width)) / designedAverage, kWidestScale);
  }
  m.averageCharWidth = static_cast<int32_t>(std::lround(designedAverage * sized.xScale));
  m.maxCharWidth = static_cast<int32_t>(
      std::lround(static_cast<double>(face->max_advance_width) * sized.em / units * sized.xScale));
  m.weight = spec.weight;
  m.italic = spec.italic;
  m.underline = spec.underline;
  m.strikeOut = spec.strikeOut;
  m.face = chosen.family;
  sized.loadFlags = FT_LOAD_NO_BITMAP | (sized.em <= 2048 ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING);
  // FreeType renders at most 65535 pixels an em; larger glyphs are its outlines scaled up.
  constexpr double kLargestRendered = 4096;
  const double rendered = std::min(sized.em, kLargestRendered);
  sized.outlineScale = sized.em / rendered;
  sized.emboldening = chosen.emboldened ? static_cast<FT_Pos>(std::lround(rendered * 64 / 24)) : 0;
  sized.charSize = static_cast<FT_F26Dot6>(std::lround(rendered * 64));
  if (FT_Set_Char_Size(face, 0, sized.charSize, 72, 72) != 0) {
    throw QZ_ERROR_FONT_FILE_NOT_FOUND;
  }
  return sized;
}

// Loads the glyph of `code` into the face's slot, made bold when it must be; returns its advance in whole
// pixels.
int64_t LoadGlyph(const SizedFont& font, char32_t code) {
  FT_Face face = font.chosen->face;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), font.loadFlags) != 0) return 0;
  FT_GlyphSlot slot = face->glyph;
  FT_Pos advance = slot->advance.x;
  if (font.emboldening > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Embolden(&slot->outline, font.emboldening);
    advance += font.emboldening;
  }
  return std::llround(static_cast<double>(advance) * font.xScale * font.outlineScale / 64);
}

FT_Fixed Fixed(double value) { return static_cast<FT_Fixed>(std::lround(value * 65536)); }

// Whether glyphs of the font are drawn as they are designed, apart from hinting and emboldening.
bool Upright(const SizedFont& font) {
  return font.xScale == 1 && font.outlineScale == 1 && !font.chosen->slanted;
}

// Renders the outline in the face's slot into `bitmap`, whose lower left corner lies at the outline's
// origin; false when FreeType refuses.
bool Render(FT_Outline& outline, FT_Bitmap& bitmap, std::vector<uint8_t>& bits, unsigned width,
            unsigned rows) {
  FT_Bitmap_Init(&bitmap);
  bitmap.width = width;
  bitmap.rows = rows;
  bitmap.pitch = static_cast<int>((width + 7) / 8);
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  bitmap.num_grays = 2;
  bits.assign(static_cast<size_t>(bitmap.pitch) * rows, 0);
  bitmap.buffer = bits.data();
  return FT_Outline_Get_Bitmap(libraries->freetype, &outline, &bitmap) == 0;
}

// Paints the set bits of a 1-bit picture whose first row and column lie at (left, top).
void PaintBits(Painter& painter, const uint8_t* bits, int32_t pitch, int32_t width, int32_t rows,
               int64_t left, int64_t top, const Paint& paint) {
  for (int32_t row = 0; row < rows; ++row) {
    const uint8_t* line = bits + static_cast<ptrdiff_t>(row) * pitch;
    for (int32_t x = 0; x < width;) {
      if (!(line[x / 8] >> (7 - x % 8) & 1)) {
        ++x;
        continue;
      }
      int32_t end = x + 1;
      while (end < width && (line[end / 8] >> (7 - end % 8) & 1)) ++end;
      painter.FillSpan(top + row, left + x, left + end, paint);
      x = end;
    }
  }
}

// The cached form of an upright glyph, with its picture when `drawn` is asked for. The reference lasts
// until the next call.
const CachedGlyph& UprightGlyph(const SizedFont& font, char32_t code, bool drawn) {
  FontLibraries& libs = *libraries;
  const GlyphKey key{font.chosen->face, font.charSize, font.loadFlags, font.emboldening, code};
  const auto found = libs.glyphs.find(key);
  if (found != libs.glyphs.end() && (found->second.drawn || !drawn)) return found->second;
  constexpr size_t kGlyphsKept = 4096;
  constexpr size_t kBytesKept = 16 << 20;
  if (found == libs.glyphs.end() && (libs.glyphs.size() >= kGlyphsKept || libs.glyphBytes >= kBytesKept)) {
    libs.glyphs.clear();
    libs.glyphBytes = 0;
  }
  CachedGlyph& glyph = libs.glyphs[key];
  glyph.advance = LoadGlyph(font, code);
  if (!drawn) return glyph;
  glyph.drawn = true;
  FT_GlyphSlot slot = font.chosen->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return glyph;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // Pixels of glyph space, y upwards.
  const auto left = static_cast<int64_t>(std::floor(box.xMin / 64.0));
  const auto bottom = static_cast<int64_t>(std::floor(box.yMin / 64.0));
  const auto right = static_cast<int64_t>(std::ceil(box.xMax / 64.0));
  const auto top = static_cast<int64_t>(std::ceil(box.yMax / 64.0));
  constexpr int64_t kLargestSide = 256;
  if (right - left > kLargestSide || top - bottom > kLargestSide) {
    glyph.tooLarge = true;
    return glyph;
  }
  FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(-left * 64), static_cast<FT_Pos>(-bottom * 64));
  FT_Bitmap bitmap;
  if (!Render(slot->outline, bitmap, glyph.bits, static_cast<unsigned>(right - left),
              static_cast<unsigned>(top - bottom))) {
    glyph.bits.clear();
    return glyph;
  }
  glyph.left = static_cast<int32_t>(left);
  glyph.top = static_cast<int32_t>(-top);
  glyph.width = static_cast<int32_t>(right - left);
  glyph.rows = static_cast<int32_t>(top - bottom);
  glyph.pitch = bitmap.pitch;
  libs.glyphBytes += glyph.bits.size();
  return glyph;
}

// FreeType's rasterisers take outlines of up to 2^24 in 26.6 units around the bitmap; glyphs that reach
// farther are flattened into polygons and filled by the painter, which walks only its clip.
constexpr double kFarthestRasterised = 100000;  // pixels

// A glyph's matrix: x' = xx x + xy y, y' = yx x + yy y, in glyph space (y upwards).
struct GlyphMatrix {
  double xx, xy, yx, yy;
};

// The contours of an outline (26.6, y upwards, relative to `at`), through a matrix, as polygons of device
// pixels.
class OutlinePolygons {
 public:
  OutlinePolygons(Point2 at, const GlyphMatrix& matrix) : at_(at), matrix_(matrix) {}

  std::vector<std::vector<DevicePoint>> Decompose(FT_Outline& outline) {
    static constexpr FT_Outline_Funcs kFunctions{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    FT_Outline_Decompose(&outline, &kFunctions, this);
    return std::move(polygons_);
  }

 private:
  static OutlinePolygons& Of(void* user) { return *static_cast<OutlinePolygons*>(user); }
  Point2 Pixels(const FT_Vector* v) const {
    const double x = v->x / 64.0, y = v->y / 64.0;
    return {matrix_.xx * x + matrix_.xy * y, matrix_.yx * x + matrix_.yy * y};
  }

  void Add(Point2 p) {
    const double x = std::clamp(at_.x + p.x, -1e15, 1e15), y = std::clamp(at_.y - p.y, -1e15, 1e15);
    polygons_.back().push_back({std::llround(x), std::llround(y)});
    last_ = p;
  }

  // Enough straight pieces that none strays half a pixel from the curve.
  static int Steps(double length) {
    return static_cast<int>(std::clamp(std::ceil(std::sqrt(length)), 2.0, 512.0));
  }

  static int MoveTo(const FT_Vector* to, void* user) {
    Of(user).polygons_.emplace_back();
    Of(user).Add(Of(user).Pixels(to));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    Of(user).Add(Of(user).Pixels(to));
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlinePolygons& self = Of(user);
    const Point2 p0 = self.last_, p1 = self.Pixels(control), p2 = self.Pixels(to);
    const int steps = Steps(std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y));
    for (int i = 1; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps, u = 1 - t;
      self.Add(
          {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    OutlinePolygons& self = Of(user);
    const Point2 p0 = self.last_, p1 = self.Pixels(control1), p2 = self.Pixels(control2),
                 p3 = self.Pixels(to);
    const int steps = Steps(std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                            std::hypot(p3.x - p2.x, p3.y - p2.y));
    for (int i = 1; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps, u = 1 - t;
      self.Add({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    return 0;
  }

  Point2 at_;
  GlyphMatrix matrix_;
  Point2 last_;
  std::vector<std::vector<DevicePoint>> polygons_;
};

}  // namespace

FontSpec StockFont(int32_t stockIndex) {
  FontSpec font;
  switch (stockIndex) {
    case kStockAnsiVariableFont:
    case kStockDefaultGuiFont:
      font.height = 13;
      break;
    case 10:  // the fixed-pitch stock fonts
    case 11:
    case 16:
      font.height = 13;
      font.face = "monospace";
      break;
    default:
      font.height = 16;
      font.weight = 700;
      break;
  }
  return font;
}

void ReleaseFonts() {
  const std::scoped_lock lock(fontLock);
  if (!libraries) return;
  for (const auto& [key, face] : libraries->faces) FT_Done_Face(face);
  FT_Done_FreeType(libraries->freetype);
  FcConfigDestroy(libraries->fontconfig);
  delete libraries;
  libraries = nullptr;
}

TextMetrics MeasureFont(const FontSpec& font) {
  const std::scoped_lock lock(fontLock);
  return Size(font).metrics;
}

TextExtent MeasureText(const FontSpec& font, std::u32string_view text) {
  const std::scoped_lock lock(fontLock);
  const SizedFont sized = Size(font);
  int64_t width = 0;
  const bool upright = Upright(sized);
  for (const char32_t code : text)
    width += upright ? UprightGlyph(sized, code, false).advance : LoadGlyph(sized, code);
  return {static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX)), sized.metrics.height};
}

void PaintGlyphs(Painter& painter, const FontSpec& font, Point2 origin, std::u32string_view text,
                 const Paint& paint) {
  const PixelRect clip = painter.ClipBox();
  if (clip.empty() || paint.kind == Paint::Kind::kNone) return;
  const std::scoped_lock lock(fontLock);
  const SizedFont sized = Size(font);
  const double angle = font.escapement / 1800.0 * std::numbers::pi;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Glyph space has y upwards: rotate counterclockwise, after the width scale and the synthetic slant.
  const double slant = sized.chosen->slanted ? 0.2 : 0;
  const double k = sized.outlineScale;
  const GlyphMatrix transform{c * sized.xScale * k, (c * slant - s) * k, s * sized.xScale * k,
                              (s * slant + c) * k};
  const FT_Matrix matrix{Fixed(transform.xx), Fixed(transform.xy), Fixed(transform.yx), Fixed(transform.yy)};
  // FreeType multiplies with 32-bit factors, so larger scales are applied by the polygons alone.
  const double scale = k * std::max(sized.xScale, 1.0) * (1 + slant);
  constexpr double kLargestMatrixScale = 16384;
  const bool identity = sized.xScale == 1 && k == 1 && slant == 0 && font.escapement % 3600 == 0;
  std::vector<uint8_t> bits;
  int64_t pen = 0;
  const bool cached = identity && Upright(sized);
  for (const char32_t code : text) {
    const Point2 at{origin.x + static_cast<double>(pen) * c, origin.y - static_cast<double>(pen) * s};
    if (cached) {
      const CachedGlyph& glyph = UprightGlyph(sized, code, true);
      if (!glyph.tooLarge) {
        pen += glyph.advance;
        if (!glyph.bits.empty()) {
          PaintBits(painter, glyph.bits.data(), glyph.pitch, glyph.width, glyph.rows,
                    std::llround(at.x) + glyph.left, std::llround(at.y) + glyph.top, paint);
        }
        continue;
      }
    }
    const int64_t advance = LoadGlyph(sized, code);
    pen += advance;
    FT_Outline& outline = sized.chosen->face->glyph->outline;
    if (sized.chosen->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_points == 0) continue;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const double reach =
        std::max({std::abs(box.xMin), std::abs(box.xMax), std::abs(box.yMin), std::abs(box.yMax)}) / 64.0 *
        scale;
    if (reach > kFarthestRasterised || scale > kLargestMatrixScale) {
      // Beyond what the platform's rasteriser takes; the painter's fill walks only its clip.
      FillPolygons(painter, OutlinePolygons(at, transform).Decompose(outline), FillRule::kWinding, paint);
      continue;
    }
    if (!identity) {
      FT_Outline_Transform(&outline, &matrix);
      FT_Outline_Get_CBox(&outline, &box);
    }
    const PixelRect glyph{static_cast<int32_t>(std::clamp(std::floor(at.x + box.xMin / 64.0), -1e9, 1e9)),
                          static_cast<int32_t>(std::clamp(std::floor(at.y - box.yMax / 64.0), -1e9, 1e9)),
                          static_cast<int32_t>(std::clamp(std::ceil(at.x + box.xMax / 64.0), -1e9, 1e9)),
                          static_cast<int32_t>(std::clamp(std::ceil(at.y - box.yMin / 64.0), -1e9, 1e9))};
    const PixelRect part = Intersection(glyph, clip);
    if (part.empty()) continue;
    // Only the part inside the clip is rendered.
    FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround((at.x - part.left) * 64)),
                         static_cast<FT_Pos>(std::lround((part.bottom - at.y) * 64)));
    FT_Bitmap bitmap;
    if (!Render(outline, bitmap, bits, static_cast<unsigned>(part.right - part.left),
                static_cast<unsigned>(part.bottom - part.top))) {
      continue;
    }
    PaintBits(painter, bits.data(), bitmap.pitch, part.right - part.left, part.bottom - part.top, part.left,
              part.top, paint);
  }
  // Underline and strike-out run along the baseline for the whole advance.
  auto bar = [&](double above, double thickness) {
    auto corner = [&](double along, double up) {
      return DevicePoint{std::llround(origin.x + along * c - up * s),
                         std::llround(origin.y - along * s - up * c)};
    };
    const double length = static_cast<double>(pen);
    const std::vector<DevicePoint> quad = {corner(0, above), corner(length, above),
                                           corner(length, above - thickness), corner(0, above - thickness)};
    FillPolygons(painter, std::span(&quad, 1), FillRule::kWinding, paint);
  };
  FT_Face face = sized.chosen->face;
  const double perUnit = sized.em / (face->units_per_EM > 0 ? face->units_per_EM : 2048);
  const double thickness = std::max(1.0, std::round(face->underline_thickness * perUnit));
  if (font.underline) bar(std::min(-1.0, std::round(face->underline_position * perUnit)), thickness);
  if (font.strikeOut) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double position =
        os2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition * perUnit : sized.metrics.ascent / 3.0;
    bar(std::round(position), thickness);
  }
}

}  // namespace qz
