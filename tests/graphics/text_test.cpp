#include <thread>

#include "surface_fixture.h"

namespace qz::test {
namespace {

// Unloading the library closes the font libraries; these tests close them when they end.
class FontsClosedAtTheEnd : public testing::Environment {
  void TearDown() override { ReleaseFonts(); }
};
testing::Environment* const fontsClosed = testing::AddGlobalTestEnvironment(new FontsClosedAtTheEnd);

constexpr uint32_t kInk = 0x00000000;

// The box of the pixels painted in `pixel`: {left, top, right, bottom}, or all 0 when there are none.
PixelRect InkBox(const TestSurface& s, uint32_t pixel = kInk) {
  PixelRect box{s.width(), s.height(), 0, 0};
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      if (s.at(x, y) != pixel) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
             std::max(box.bottom, y + 1)};
    }
  }
  return box.empty() ? PixelRect{} : box;
}

FontSpec Sans(int32_t height) {
  FontSpec font;
  font.height = height;
  font.face = "DejaVu Sans";
  return font;
}

TEST(Fonts, SizesAreCellHeightsOrEmHeightsAndTheChosenFamilyIsReported) {
  EXPECT_EQ(MeasureFont(Sans(20)).height, 20);
  EXPECT_EQ(MeasureFont(Sans(0)).height, 16);
  const TextMetrics em = MeasureFont(Sans(-20));
  EXPECT_GT(em.height, 20);  // the cell is taller than the em
  EXPECT_EQ(em.face, "DejaVu Sans");
  FontSpec arial = Sans(20);
  arial.face = "Arial";
  EXPECT_NE(MeasureFont(arial).face, "Arial");  // a substitute, whatever it is
  FontSpec wide = Sans(20);
  wide.width = 2 * MeasureFont(Sans(20)).averageCharWidth;
  const int32_t normal = MeasureText(Sans(20), U"mmmm").cx;
  EXPECT_NEAR(MeasureText(wide, U"mmmm").cx, 2 * normal, 4);
}

TEST(Text, AlignmentPlacesTheCellAroundTheReferencePoint) {
  const FontSpec font = Sans(24);
  const TextMetrics metrics = MeasureFont(font);
  const TextExtent extent = MeasureText(font, U"Hxg");
  struct Case {
    uint32_t align;
    int32_t left, top;  // of the text's cell, for the reference point (100, 50)
  };
  const Case cases[] = {
      {kAlignLeft | kAlignTop, 100, 50},
      {kAlignRight | kAlignTop, 100 - extent.cx, 50},
      {kAlignCenter | kAlignBottom, 100 - extent.cx / 2, 50 - metrics.height},
      {kAlignLeft | kAlignBaseline, 100, 50 - metrics.ascent},
  };
  for (const Case& c : cases) {
    TestSurface s(200, 100);
    s.dc().SelectFont(font);
    s.dc().SetBackgroundMode(BackgroundMode::kTransparent);
    s.dc().SetTextAlign(c.align);
    s.dc().TextOut({100, 50}, U"Hxg");
    const PixelRect ink = InkBox(s);
    SCOPED_TRACE(c.align);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, c.left - 1);
    EXPECT_LE(ink.right, c.left + extent.cx + 1);
    EXPECT_GE(ink.top, c.top);
    EXPECT_LE(ink.bottom, c.top + metrics.height);
    // The H stands on the baseline and reaches up most of the ascent; the g hangs below it.
    EXPECT_GT(c.top + metrics.ascent - ink.top, metrics.ascent / 2);
    EXPECT_GT(ink.bottom, c.top + metrics.ascent);
  }
}

TEST(Text, AnOpaqueBackgroundFillsTheCellAndTheGlyphsAlonePaintWithABrush) {
  const FontSpec font = Sans(20);
  const TextExtent extent = MeasureText(font, U"ab");
  TestSurface s(100, 40);
  s.dc().SelectFont(font);
  s.dc().SetBackgroundColor(Rgb(0, 0, 255));
  s.dc().TextOut({10, 10}, U"ab");
  EXPECT_EQ(InkBox(s, 0x000000FF).left, 10);
  EXPECT_EQ(s.Count(0x000000FF) + s.Count(kInk), extent.cx * extent.cy);
  TestSurface glyphs(100, 40);
  glyphs.dc().SelectFont(font);
  glyphs.dc().FillTextGlyphs({10, 10}, U"ab", Brush::Solid(Rgb(0, 255, 0)));
  EXPECT_EQ(glyphs.Count(0x0000FF00), s.Count(kInk));
}

TEST(Text, TurnedTextRunsAlongItsEscapement) {
  FontSpec font = Sans(20);
  font.escapement = 900;  // upwards
  TestSurface s(100, 200);
  s.dc().SelectFont(font);
  s.dc().SetBackgroundMode(BackgroundMode::kTransparent);
  s.dc().SetTextAlign(kAlignLeft | kAlignBaseline);
  s.dc().TextOut({50, 150}, U"HHHHHH");
  const PixelRect ink = InkBox(s);
  EXPECT_LE(ink.right, 51);
  EXPECT_GE(ink.bottom, 140);
  EXPECT_NEAR(ink.bottom - ink.top, MeasureText(font, U"HHHHHH").cx, 4);
}

// Only the part of a glyph inside the clip is rendered, so a giant font costs no more than the surface.
TEST(Text, GiantFontsDrawOnlyTheVisiblePart) {
  for (const int32_t size : {65536, 2000000, 1000000000}) {
    TestSurface s(64, 64);
    s.dc().SelectFont(Sans(size));
    s.dc().SetBackgroundMode(BackgroundMode::kTransparent);
    s.dc().SetTextAlign(kAlignCenter | kAlignBaseline);
    s.dc().TextOut({32, size / 2}, U"I");
    EXPECT_GT(s.Count(kInk), 64 * 32) << size;  // the stem of the I covers the middle
    EXPECT_EQ(s.at(32, 32), kInk) << size;
  }
}

void DrawSample(TestSurface& s, int variant) {
  FontSpec font = Sans(14 + variant % 3);
  font.escapement = 300 * variant;
  font.weight = variant % 2 ? 700 : 400;
  s.dc().SelectFont(font);
  s.dc().SetBackgroundColor(Rgb(200, 220, 240));
  s.dc().TextOut({40, 40}, U"Threads 0123");
  s.dc().SelectPen({Pen::Style::kSolid, 3, Rgb(255, 0, 0)});
  s.dc().Ellipse({5, 5, 75, 75});
}

TEST(Text, ThreadsDrawIntoTheirOwnContextsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<TestSurface> alone, together;
  alone.reserve(kThreads);
  together.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    alone.emplace_back(80, 80);
    together.emplace_back(80, 80);
    DrawSample(alone.back(), i);
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) DrawSample(together[i], i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(together[i].pixels(), alone[i].pixels()) << i;
}

TEST(TextBytes, ValidUtf8IsUtf8AndAnythingElseIsWindows1252) {
  EXPECT_EQ(DecodeTextBytes("\xC3\xA9t\xC3\xA9"), U"\u00E9t\u00E9");
  EXPECT_EQ(DecodeTextBytes("\xE9t\xE9 \x80"), U"\u00E9t\u00E9 \u20AC");
  EXPECT_EQ(DecodeTextBytes("\xC0\x80"), U"\u00C0\u20AC");  // an overlong form is not UTF-8
  const uint16_t units[] = {0x41, 0xD83D, 0xDE00, 0xDC00};
  EXPECT_EQ(DecodeUtf16(units), U"A\U0001F600\uFFFD");
}

}  // namespace
}  // namespace qz::test
