// Text written into images: colours, lines, placement and the pixels that stay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/images.h"

namespace qz::test {
namespace {

// The arguments of one KPDrawText call, with defaults that draw a short text inside the small
// images below, so a test sets just the fields it is about.
struct Text {
  const char* text = "Hg";
  uint32_t kind = 0;
  int32_t size = 16;
  uint32_t horizontal = 0, vertical = 0;
  // Colour words hold blue in the low byte, then green and red. A high byte of 1 makes the colour
  // transparent.
  uint32_t color = 0x000000FF, background = 0x00FFFFFF;
  // Mode 1 draws the glyphs alone, 2 inverts the pixels under them and 3 uses the background
  // colour as well.
  uint32_t mode = 1;
  int32_t x = 5, y = 25;
  double angle = 0;
  int32_t keepInside = 0;
  const char* face = "DejaVu Sans";
};

// Passes a local variable when the caller wants no width, whereas found is handed on even when it
// is null.
int32_t Write(const Image* source, Image* destination, const Text& t, uint32_t* width = nullptr,
              uint32_t* found = nullptr) {
  uint32_t ignored = 0;
  return KPDrawText(source, destination, t.text, t.kind, t.face, t.size, 0, t.horizontal, t.vertical, t.color,
                    t.background, t.mode, t.x, t.y, width ? width : &ignored, found, t.angle, t.keepInside);
}

TestImage Filled(ImageType type, int w, int h, uint32_t value) {
  TestImage image(type, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A U8 image keeps the low byte of value; other types get its four bytes copied as they are,
      // so the pixel must have room for 4 bytes.
      if (type == QZ_IMAGE_U8) {
        image.at<uint8_t>(x, y) = static_cast<uint8_t>(value);
      } else {
        std::memcpy(&image.at<PixelRGB32>(x, y), &value, 4);
      }
    }
  return image;
}

bool Same(const Image* a, const Image* b) { return SamePixels(AsMat(a), AsMat(b)); }

int Count(const TestImage& image, uint32_t value) {
  int n = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      uint32_t v;
      // Compares the whole word, so pixels that differ in the fourth byte alone are counted apart.
      std::memcpy(&v, &image.at<PixelRGB32>(x, y), 4);
      n += v == value;
    }
  return n;
}

TEST(KPDrawText, PaintsGlyphsInTheTextColourAndLeavesOtherPixels) {
  // The fourth byte 0x77 marks pixels that were not drawn on, since painting sets it to 0.
  const TestImage source = Filled(QZ_IMAGE_RGB32, 60, 30, 0x77FFFFFF);
  const TestImage out(QZ_IMAGE_RGB32);
  uint32_t width = 0;
  ASSERT_EQ(Write(source, out, Text{}, &width), 0);
  EXPECT_GT(width, 10u);
  EXPECT_GT(Count(out, 0x000000FF), 10);  // blue, fourth byte 0
  // The two counts add up to the whole image, so no pixel has a blended colour at the glyph edges.
  EXPECT_EQ(Count(out, 0x000000FF) + Count(out, 0x77FFFFFF), 60 * 30);

  // A transparent text colour over an opaque background: the glyph shapes in the background colour.
  Text filled;
  filled.color = 0x010000FF;
  filled.background = 0x0000FF00;
  filled.mode = 3;
  const TestImage shapes(QZ_IMAGE_RGB32);
  ASSERT_EQ(Write(source, shapes, filled), 0);
  // Equal counts show that the background colour fills the glyph shapes and not a box around the
  // text.
  EXPECT_EQ(Count(shapes, 0x0000FF00), Count(out, 0x000000FF));

  // U8 takes the low byte of the colour word.
  const TestImage grey = Filled(QZ_IMAGE_U8, 60, 30, 0);
  Text low;
  low.color = 0x12345678;
  // Source and destination are the same image here, so the text is drawn in place.
  ASSERT_EQ(Write(grey, grey, low), 0);
  int glyphs = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) glyphs += grey.at<uint8_t>(x, y) == 0x78;
  EXPECT_GT(glyphs, 10);
}

TEST(KPDrawText, MeasuresLinesAndPlacesTheText) {
  const TestImage source = Filled(QZ_IMAGE_RGB32, 80, 80, 0x00FFFFFF);
  Text lines;
  lines.text = "a\n\nbb";
  lines.vertical = 1;
  lines.y = 2;
  Text last = lines;
  last.text = "bb";
  uint32_t linesWidth = 0, lastWidth = 0;
  const TestImage a(QZ_IMAGE_RGB32), b(QZ_IMAGE_RGB32);
  ASSERT_EQ(Write(source, a, lines, &linesWidth), 0);
  ASSERT_EQ(Write(source, b, last, &lastWidth), 0);
  // The empty line and the narrower "a" add nothing to the reported width, which equals that of
  // "bb" drawn alone.
  EXPECT_EQ(linesWidth, lastWidth);

  // Kept inside, an anchor left of the image starts the text at 0.
  Text outside = last;
  outside.x = -10;
  outside.keepInside = 1;
  Text atZero = outside;
  atZero.x = 0;
  const TestImage c(QZ_IMAGE_RGB32), d(QZ_IMAGE_RGB32);
  ASSERT_EQ(Write(source, c, outside), 0);
  ASSERT_EQ(Write(source, d, atZero), 0);
  EXPECT_TRUE(Same(c, d));

  // Kept inside, the anchor moves by the alignment: a right-aligned text ends no further left than its
  // width, a centred one no further left than half of it, and a text below the image rests on its last row.
  // Unknown alignments are left and top.
  uint32_t bbWidth = 0;
  // Measures "bb" again, because the expected anchors below are derived from its width.
  ASSERT_EQ(Write(source, b, last, &bbWidth), 0);
  const auto withAnchor = [&](uint32_t horizontal, uint32_t vertical, int32_t x, int32_t y, int32_t keep) {
    Text t = last;
    t.horizontal = horizontal;
    t.vertical = vertical;
    t.x = x;
    t.y = y;
    t.keepInside = keep;
    return t;
  };
  const auto w = static_cast<int32_t>(bbWidth);
  // Each pair draws the text once with keepInside and once without it at the anchor it should have
  // moved to. Right-aligned at x = 2 moves to w, and centred at 1 moves to w / 2. In the 80x80
  // image y = 500 moves to 79, and a left-aligned text at 78 moves back to 79 - w. The first pair
  // of unknown alignments has keepInside off on both sides and compares the alignment alone.
  const struct {
    const char* what;
    Text kept, placed;
  } anchors[] = {
      {"right", withAnchor(2, 1, 2, 40, 1), withAnchor(2, 1, w, 40, 0)},
      {"centre", withAnchor(1, 1, 1, 40, 1), withAnchor(1, 1, w / 2, 40, 0)},
      {"below", withAnchor(0, 0, 10, 500, 1), withAnchor(0, 0, 10, 79, 0)},
      {"unknown alignments", withAnchor(7, 7, 10, 10, 0), withAnchor(0, 1, 10, 10, 0)},
      {"unknown alignment kept inside", withAnchor(9, 1, 78, 40, 1), withAnchor(0, 1, 79 - w, 40, 0)},
  };
  for (const auto& c : anchors) {
    const TestImage kept(QZ_IMAGE_RGB32), placed(QZ_IMAGE_RGB32);
    ASSERT_EQ(Write(source, kept, c.kept), 0) << c.what;
    ASSERT_EQ(Write(source, placed, c.placed), 0) << c.what;
    // Without this, two images with no text in them would pass as equal.
    EXPECT_FALSE(Same(placed, source)) << c.what;
    EXPECT_TRUE(Same(kept, placed)) << c.what;
  }

  // Angles are whole degrees, and one that is not a number draws unturned.
  for (const auto& [given, whole] :
       {std::pair{0.9, 0.0}, std::pair{45.7, 45.0}, std::pair{std::nan(""), 0.0}}) {
    Text turned = last;
    turned.x = 30;
    turned.y = 40;
    // The fraction is dropped, not rounded: 0.9 draws like 0 and 45.7 like 45.
    turned.angle = given;
    Text plain = turned;
    plain.angle = whole;
    const TestImage e(QZ_IMAGE_RGB32), f(QZ_IMAGE_RGB32);
    ASSERT_EQ(Write(source, e, turned), 0);
    ASSERT_EQ(Write(source, f, plain), 0);
    EXPECT_TRUE(Same(e, f)) << given;
  }

  // Far outside the image: an exact copy, and a width of 0.
  Text away = last;
  away.x = 500;
  // Starts at 7 so that the 0 checked below must have been written by the call.
  uint32_t width = 7;
  const TestImage g(QZ_IMAGE_RGB32);
  ASSERT_EQ(Write(source, g, away, &width), 0);
  EXPECT_EQ(width, 0u);
  EXPECT_TRUE(Same(g, source));
}

TEST(KPDrawText, InvertsTwiceToTheSourceAndRefusesOtherTypes) {
  const TestImage source(QZ_IMAGE_RGB32, 50, 30, 0, 5);
  const TestImage once(QZ_IMAGE_RGB32), twice(QZ_IMAGE_RGB32);
  Text invert;
  invert.mode = 2;
  ASSERT_EQ(Write(source, once, invert), 0);
  EXPECT_FALSE(Same(once, source));
  // Inverting the same text at the same place a second time undoes the first, so it must give back
  // the source.
  ASSERT_EQ(Write(once, twice, invert), 0);
  EXPECT_TRUE(Same(twice, source));

  const TestImage i16(QZ_IMAGE_I16, 10, 10);
  EXPECT_EQ(Write(i16, i16, Text{}), QZ_ERROR_INVALID_IMAGE_TYPE);
  const TestImage u8(QZ_IMAGE_U8, 10, 10);
  EXPECT_EQ(Write(source, u8, Text{}), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
  // The destination still has its width of 10 and not the source's 50, so the type mismatch is
  // found before any resizing.
  EXPECT_EQ(u8->width, 10);
  EXPECT_EQ(Write(source, nullptr, Text{}), QZ_ERROR_NULL_POINTER);
}

TEST(KPDrawText, ReportsWhetherTheFamilyAskedForWasFound) {
  const TestImage source(QZ_IMAGE_RGB32, 40, 30);
  // The family name is matched without regard to case. An unknown family still draws and returns
  // 0, with found set to 0. With kind 1 the face does not matter, and found is 1 even for
  // "Nothing".
  const struct {
    uint32_t kind;
    const char* face;
    uint32_t found;
  } cases[] = {
      {0, "DejaVu Sans", 1}, {0, "dejavu SANS", 1}, {0, "No Such Family Here", 0}, {1, "Nothing", 1}};
  for (const auto& c : cases) {
    Text t;
    t.kind = c.kind;
    t.face = c.face;
    // Neither 0 nor 1, so a call that left found unset would fail the comparison.
    uint32_t found = 7;
    const TestImage out(QZ_IMAGE_RGB32);
    ASSERT_EQ(Write(source, out, t, nullptr, &found), 0) << c.face;
    EXPECT_EQ(found, c.found) << c.face;
  }
}

}  // namespace
}  // namespace qz::test
