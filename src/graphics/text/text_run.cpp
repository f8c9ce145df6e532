/*
 * Draws one line of text, possibly rotated, by turning the reference point and the alignment into
 * the baseline origin of the first glyph. Offsets are worked out along and across the text, then
 * rotated into device space. The background box is filled before the glyphs, which would otherwise
 * be covered.
 */
#include "graphics/text/text_run.h"

#include <cmath>
#include <numbers>

namespace qz {
namespace {

// The cast truncates towards zero, so the half is added away from zero: -2.5 becomes -3.0 and then
// -3.
int64_t RoundHalfAway(double value) { return static_cast<int64_t>(value < 0 ? value - 0.5 : value + 0.5); }

}  // namespace

void DrawTextRun(Painter& painter, const FontSpec& font, DevicePoint reference, uint32_t align,
                 std::u32string_view text, const Paint& glyphs, const Paint* background) {
  const TextMetrics metrics = MeasureFont(font);
  const TextExtent extent = MeasureText(font, text);
  // The escapement counts tenths of a degree: 900 gives pi / 2, so `along` is (0, -1) and the text
  // runs up the device, whose y grows downwards.
  const double angle = font.escapement / 1800.0 * std::numbers::pi;
  const Point2 along{std::cos(angle), -std::sin(angle)};
  const Point2 down{std::sin(angle), std::cos(angle)};
  // Centre (6) includes the bit of right (2), so the whole masked value is compared; testing one
  // bit would confuse them. The vertical flags 8 and 24 overlap in the same way.
  const double dx = (align & kAlignCenter) == kAlignCenter  ? -(extent.cx / 2)
                    : (align & kAlignCenter) == kAlignRight ? -extent.cx
                                                            : 0;
  const double dy = (align & kAlignBaseline) == kAlignBaseline ? 0
                    : (align & kAlignBaseline) == kAlignBottom ? -metrics.descent
                                                               : metrics.ascent;
  const Point2 origin{reference.x + dx * along.x + dy * down.x, reference.y + dx * along.y + dy * down.y};
  if (background) {
    auto corner = [&](double a, double d) {
      return DevicePoint{RoundHalfAway(origin.x + a * along.x + d * down.x),
                         RoundHalfAway(origin.y + a * along.y + d * down.y)};
    };
    const std::vector<DevicePoint> box = {corner(0, -metrics.ascent), corner(extent.cx, -metrics.ascent),
                                          corner(extent.cx, metrics.descent), corner(0, metrics.descent)};
    FillPolygons(painter, std::span(&box, 1), FillRule::kWinding, *background);
  }
  PaintGlyphs(painter, font, origin, text, glyphs);
}

}  // namespace qz
