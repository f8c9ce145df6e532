// One line of text placed by its reference point and alignment flags.
#pragma once

#include <string_view>

#include "graphics/text/fonts.h"

namespace qz {

// Text alignment flags.
inline constexpr uint32_t kAlignLeft = 0;
inline constexpr uint32_t kAlignRight = 2;
inline constexpr uint32_t kAlignCenter = 6;
inline constexpr uint32_t kAlignTop = 0;
inline constexpr uint32_t kAlignBottom = 8;
inline constexpr uint32_t kAlignBaseline = 24;

// Paints `text` in a font whose sizes are in device pixels. The flags place the reference point at the
// left, centre or right and at the top, baseline or bottom of the text; a background fills the text's cell
// box first.
void DrawTextRun(Painter& painter, const FontSpec& font, DevicePoint reference, uint32_t align,
                 std::u32string_view text, const Paint& glyphs, const Paint* background);

}  // namespace qz
