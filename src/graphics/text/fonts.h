// Fonts by description, found with Fontconfig and drawn with FreeType as 1-bit glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/painter.h"
#include "graphics/raster.h"

namespace qz {

// A font as drawing calls describe it. Sizes are in device pixels once the context has mapped them.
struct FontSpec {
  int32_t height = 0;      // > 0: the cell height (ascent + descent); < 0: the em height; 0: 16
  int32_t width = 0;       // average character width; 0: as designed
  int32_t escapement = 0;  // tenths of a degree, counterclockwise
  int32_t weight = 400;    // 700 is bold; 600 and above draw bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::string face = "sans-serif";

  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The stock fonts.
FontSpec StockFont(int32_t stockIndex);
inline constexpr int32_t kStockAnsiVariableFont = 12;
inline constexpr int32_t kStockSystemFont = 13;
inline constexpr int32_t kStockDefaultGuiFont = 17;

struct TextMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t averageCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::string face;  // the family really chosen
};

struct TextExtent {
  int32_t cx = 0;
  int32_t cy = 0;
};

// Closes every font and both font libraries, which start again on the next use. For unloading the
// library: no drawing may run meanwhile.
void ReleaseFonts();

// Each throws QZ_ERROR_FONT_FILE_NOT_FOUND when no usable font exists.
TextMetrics MeasureFont(const FontSpec& font);
TextExtent MeasureText(const FontSpec& font, std::u32string_view text);

// The glyphs of `text`, whose baseline starts at `origin` and runs at the font's escapement, painted with
// `paint` where they lie inside the painter's clip. Underline and strike-out lines are painted too.
void PaintGlyphs(Painter& painter, const FontSpec& font, Point2 origin, std::u32string_view text,
                 const Paint& paint);

// A text line's bytes as characters: UTF-8 when they are valid UTF-8, else Windows-1252.
std::u32string DecodeTextBytes(std::string_view bytes);
std::u32string DecodeUtf16(std::span<const uint16_t> units);

}  // namespace qz
