/*
 * Turns text options into fonts and alignment flags, and splits, measures and paints text in a
 * device context. MeasureLines stores the extent of each line in the font the context has at that
 * moment, and DrawLines steps from line to line by those stored heights, so the same font has to
 * be selected for both. FontOf and TextAlignFromOptions just translate values and touch no
 * context; selecting their results is left to the caller.
 */
#include "roi/draw/text_lines.h"

#include <algorithm>
#include <cmath>

#include "sbk/checked.h"

namespace qz {

FontSpec FontOf(uint32_t kind, int32_t size, int32_t tenths, uint32_t style, const char* face) {
  switch (kind) {
    case kAnsiVariableFont:
      return StockFont(kStockAnsiVariableFont);
    case kSystemFont:
      return StockFont(kStockSystemFont);
    case kDefaultGuiFont:
      return StockFont(kStockDefaultGuiFont);
    // Any kind besides the three stock ones, not just 0, gets a font made from the arguments.
    default: {
      FontSpec font;
      font.height = size;
      font.escapement = tenths;
      font.weight = style & kStyleBold ? 700 : 400;
      font.italic = style & kStyleItalic;
      font.underline = style & kStyleUnderline;
      font.strikeOut = style & kStyleStrikeOut;
      font.face = face ? face : "";
      return font;
    }
  }
}

MeasuredText MeasureLines(const DeviceContext& context, std::string_view text) {
  MeasuredText measured;
  size_t start = 0;
  while (true) {
    // Without a further line feed `find` gives npos, which the minimum turns into the text's size,
    // the mark for the last line.
    const size_t end = std::min(text.find('\n', start), text.size());
    TextLine line{DecodeTextBytes(text.substr(start, end - start)), {}};
    line.extent = context.GetTextExtent(line.text.empty() ? std::u32string_view(U" ") : line.text);
    measured.width = std::max(measured.width, line.extent.cx);
    measured.height += line.extent.cy;
    measured.lines.push_back(std::move(line));
    // Tested after the line is stored, so empty text still yields one line and `front()` below is
    // valid. A line feed at the end adds an empty line: "a\n" gives two.
    if (end == text.size()) break;
    start = end + 1;
  }
  measured.firstHeight = measured.lines.front().extent.cy;
  return measured;
}

uint32_t TextAlignFromOptions(uint32_t horizontal, uint32_t vertical) {
  const uint32_t across = horizontal == kCentre  ? kAlignCenter
                          : horizontal == kRight ? kAlignRight
                                                 : kAlignLeft;
  const uint32_t down = vertical == kBottom     ? kAlignBottom
                        : vertical == kBaseline ? kAlignBaseline
                                                : kAlignTop;
  return across | down;
}

void DrawLines(DeviceContext& context, const MeasuredText& measured, double x, double y, uint32_t textColor,
               uint32_t backgroundColor, double angle) {
  const bool textShown = !IsTransparent(textColor);
  const bool backgroundShown = !IsTransparent(backgroundColor);
  if (textShown) {
    context.SetTextColor(GdiColor(textColor));
    context.SetBackgroundMode(backgroundShown ? BackgroundMode::kOpaque : BackgroundMode::kTransparent);
    context.SetBackgroundColor(GdiColor(backgroundColor));
  } else if (!backgroundShown) {
    return;
  }
  const double xStart = x, yStart = y;
  double xd = xStart, yd = yStart;
  int32_t px = static_cast<int32_t>(xStart), py = static_cast<int32_t>(yStart);
  for (const TextLine& line : measured.lines) {
    if (textShown) {
      context.TextOut({px, py}, line.text);
    } else {
      context.FillTextGlyphs({px, py}, line.text, Brush::Solid(GdiColor(backgroundColor)));
    }
    // The position is summed in doubles and rounded per line, so rounding errors do not pile up.
    // With height 16, angle 0 moves 16 down and a quarter turn moves 16 to the right.
    xd += std::sin(angle) * line.extent.cy;
    yd += std::cos(angle) * line.extent.cy;
    px = SaturatingCast<int32_t>(std::trunc(xd + 0.5));
    py = SaturatingCast<int32_t>(std::trunc(yd + 0.5));
  }
}

}  // namespace qz
