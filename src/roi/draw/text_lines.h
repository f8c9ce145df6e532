// The text helpers shared by text drawn into images and text items of overlays: fonts by kind, alignment
// by option, and lines of text measured and painted in a device context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/device_context.h"

namespace qz {

// 0: a font made from face, size, style and angle; 1 to 3: the stock fonts. Other kinds select no font.
enum TextFontKind : uint32_t { kMadeFont = 0, kAnsiVariableFont = 1, kSystemFont = 2, kDefaultGuiFont = 3 };
enum Horizontal : uint32_t { kLeft = 0, kCentre = 1, kRight = 2 };
enum Vertical : uint32_t { kBottom = 0, kTop = 1, kBaseline = 2 };

inline constexpr uint32_t kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4, kStyleStrikeOut = 32;
// A colour word with a fourth byte other than 0 is transparent.
inline constexpr uint32_t kTransparentByte = 0xFF000000u;

inline bool IsTransparent(uint32_t word) { return (word & kTransparentByte) != 0; }
inline ColorRef GdiColor(uint32_t word) { return ColorOfPixel(word & 0xFFFFFF); }

// The font of a kind; `tenths` is the angle in tenths of a degree, `face` may be null.
FontSpec FontOf(uint32_t kind, int32_t size, int32_t tenths, uint32_t style, const char* face);

// The text-align flags of a horizontal and a vertical alignment; unknown values count as left and top.
uint32_t TextAlignFromOptions(uint32_t horizontal, uint32_t vertical);

struct TextLine {
  std::u32string text;
  TextExtent extent;
};

struct MeasuredText {
  std::vector<TextLine> lines;
  int32_t width = 0;  // of the widest line
  int64_t height = 0;
  int32_t firstHeight = 0;
};

// Splits the text at line feeds and measures each line in the context's font; an empty line is measured as
// a space.
MeasuredText MeasureLines(const DeviceContext& context, std::string_view text);

// Paints the lines in the context's font and alignment, the first at (x, y) and each next one a line
// height further along the direction `angle` (radians) turns downwards. An opaque text colour paints text
// on the background when that is opaque; a transparent one fills the glyph shapes with an opaque
// background colour; when both are transparent nothing is painted.
void DrawLines(DeviceContext& context, const MeasuredText& measured, double x, double y, uint32_t textColor,
               uint32_t backgroundColor, double angle);

}  // namespace qz
