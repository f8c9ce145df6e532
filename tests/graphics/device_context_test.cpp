/*
 * Draws on small in-memory surfaces through a device context and checks the resulting pixels, by
 * count, by coordinate or as a text picture. Pen, brush, colours, mapping and clip are state of
 * the context, so a test selects them before the drawing call they should affect, and they last
 * for later calls on that surface. Tests that compare variants use a fresh surface for each, so
 * that paint from one cannot pass for the other. Expected values come from arithmetic in the test
 * or from a picture worked out by hand.
 */
#include <cmath>
#include <vector>

#include "qzocore/status.h"

#include "pixel/every_target.h"
#include "surface_fixture.h"

namespace qz::test {
namespace {

// What a pixel holds before anything paints it. The fourth byte is 1 while painted pixels get 0
// there, so even white paint, 0x00FFFFFF, can be told from an untouched pixel.
constexpr uint32_t kUntouched = 0x01FFFFFF;
constexpr ColorRef kRed = Rgb(255, 0, 0);
constexpr uint32_t kRedPixel = 0x00FF0000;

Pen SolidPen(int32_t width, ColorRef color) { return {Pen::Style::kSolid, width, color}; }

TEST(DeviceContextLines, FirstPixelInLastPixelOutOnePixelPerStep) {
  for (int dx = -7; dx <= 7; ++dx) {
    for (int dy = -7; dy <= 7; ++dy) {
      TestSurface s(32, 32);
      s.dc().SelectPen(SolidPen(1, kRed));
      const QzPoint from{16, 16}, to{16 + dx, 16 + dy};
      s.dc().MoveTo(from);
      s.dc().LineTo(to);
      // One pixel per step along the longer axis: dx = 7, dy = 3 paints 7 pixels, in columns 16 to
      // 22, and leaves the end point (23, 19) alone.
      const int steps = std::max(std::abs(dx), std::abs(dy));
      SCOPED_TRACE(testing::Message() << dx << ", " << dy);
      EXPECT_EQ(s.Count(kRedPixel), steps);
      // A line of no length paints nothing. Its start is also its end, so the checks below would
      // contradict each other, and t would divide by zero.
      if (steps == 0) continue;
      EXPECT_EQ(s.at(from.x, from.y), kRedPixel);
      EXPECT_EQ(s.at(to.x, to.y), kUntouched);
      // Each painted pixel lies within half a pixel of the ideal line, across its longer axis.
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          if (s.at(x, y) != kRedPixel) continue;
          // t is how far along the line the pixel lies, and off is its distance from the ideal
          // line on the shorter axis. For dx = 4, dy = 2 the pixel in column 17 has t = 0.25 and
          // an ideal y of 16.5, so row 16 or 17 passes; the 1e-9 allows for rounding in such ties.
          const double t = std::abs(dx) >= std::abs(dy) ? double(x - 16) / dx : double(y - 16) / dy;
          const double off = std::abs(dx) >= std::abs(dy) ? y - 16 - t * dy : x - 16 - t * dx;
          EXPECT_GE(t, 0);
          EXPECT_LT(t, 1);
          EXPECT_LE(std::abs(off), 0.5 + 1e-9);
        }
      }
    }
  }
}

TEST(DeviceContextSpans, SpansFarBeyondTheSurfaceLeaveIt) {
  TestSurface s(8, 4);
  // The first span starts right of the 8-pixel row and the second ends left of it. Each has at
  // least one bound that int32_t cannot hold, so the bounds must be clipped as 64-bit values
  // before they become pixel indexes.
  for (const auto& [from, to] : {std::pair<int64_t, int64_t>{int64_t{1} << 31, int64_t{1} << 32},
                                 {-(int64_t{1} << 32), -(int64_t{1} << 31) + 4}}) {
    s.dc().painter().FillSpan(1, from, to, Paint::Solid(kRedPixel));
  }
  EXPECT_EQ(s.Count(kUntouched), 8 * 4);
}

TEST(DeviceContextShapes, RectanglesAndOvalsLeaveOutRightAndBottom) {
  TestSurface s(16, 16);
  DeviceContext& dc = s.dc();
  dc.FillRect({6, 5, 2, 3}, Brush::Solid(kRed));  // corners in either order
  EXPECT_EQ(s.Picture(kRedPixel, 0, 0, 8, 6),
            "........\n"
            "........\n"
            "........\n"
            "..####..\n"
            "..####..\n"
            "........\n");
  TestSurface o(16, 16);
  o.dc().SelectPen(SolidPen(1, kRed));
  o.dc().SelectBrush(Brush::Solid(kRed));
  // The box covers columns 1 to 8 and rows 1 to 6. Pen and brush share a colour, so outline and
  // filling show as one shape.
  o.dc().Ellipse({1, 1, 9, 7});
  EXPECT_EQ(o.Picture(kRedPixel, 0, 0, 10, 8),
            "..........\n"
            "...####...\n"
            "..######..\n"
            ".########.\n"
            ".########.\n"
            "..######..\n"
            "...####...\n"
            "..........\n");
}

TEST(DeviceContextShapes, PaintedPixelsGetFourthByteZeroAndTheRestStays) {
  TestSurface s(8, 8);
  s.dc().SelectPen(SolidPen(1, Rgb(1, 2, 3)));
  s.dc().SelectBrush(Brush::Null());
  s.dc().Rectangle({1, 1, 5, 5});
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Right and bottom are exclusive, so the outline's last column and row are 4, not 5. The
      // null brush must leave the four pixels inside it, (2, 2) to (3, 3), untouched.
      const bool edge = x >= 1 && x <= 4 && y >= 1 && y <= 4 && (x == 1 || x == 4 || y == 1 || y == 4);
      EXPECT_EQ(s.at(x, y), edge ? 0x00010203u : kUntouched) << x << ", " << y;
    }
  }
}

TEST(DeviceContextShapes, SweepsRunCounterclockwiseAndEqualRaysDrawTheWholeOval) {
  TestSurface whole(40, 40), pie(40, 40);
  for (TestSurface* s : {&whole, &pie}) {
    s->dc().SelectPen(SolidPen(1, kRed));
    s->dc().SelectBrush(Brush::Solid(kRed));
  }
  // Both rays point the same way, which has to mean a full turn and not an empty slice. With pen
  // and brush both red, radii drawn inside the oval would not show, so the pixels can equal those
  // of Ellipse.
  whole.dc().Pie({0, 0, 40, 40}, {40, 20}, {40, 20});
  // From the ray pointing right to the ray pointing up is a quarter turn counterclockwise on the
  // screen. A clockwise sweep would fill the other three quarters, which the three untouched
  // points rule out.
  pie.dc().Pie({0, 0, 40, 40}, {40, 20}, {20, 0});  // the upper right quarter
  TestSurface ellipse(40, 40);
  ellipse.dc().SelectPen(SolidPen(1, kRed));
  ellipse.dc().SelectBrush(Brush::Solid(kRed));
  ellipse.dc().Ellipse({0, 0, 40, 40});
  EXPECT_EQ(whole.pixels(), ellipse.pixels());
  EXPECT_EQ(pie.at(30, 10), kRedPixel);
  EXPECT_EQ(pie.at(10, 10), kUntouched);
  EXPECT_EQ(pie.at(10, 30), kUntouched);
  EXPECT_EQ(pie.at(30, 30), kUntouched);
}

TEST(DeviceContextShapes, WidePensCoverThePixelsWithinHalfTheirWidth) {
  TestSurface s(40, 20);
  s.dc().SelectPen(SolidPen(5, kRed));
  s.dc().MoveTo({10, 10});
  s.dc().LineTo({30, 10});
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Round ends: the distance from the segment, pixel centres on the integer points.
      const double along = std::clamp(double(x), 10.0, 30.0);
      // Clamping makes pixels beyond an end measure to the end point itself. (32, 11) is hypot(2,
      // 1) = 2.24 away and painted; (32, 12) is 2.83 away and not.
      const double distance = std::hypot(x - along, y - 10.0);
      if (std::abs(distance - 2.5) < 1e-6) continue;  // on the boundary either way is fair
      EXPECT_EQ(s.at(x, y) == kRedPixel, distance < 2.5) << x << ", " << y;
    }
  }
}

// Whatever the coordinates, a call walks only the surface; these finish at once.
TEST(DeviceContextShapes, FarCoordinatesAndHugePensAreClippedFirst) {
  TestSurface s(64, 64);
  DeviceContext& dc = s.dc();
  dc.SelectPen(SolidPen(1, kRed));
  dc.MoveTo({-2000000000, -2000000000});
  // The ends are 4,000,000,000 pixels apart, more than int32_t holds, so even the difference of
  // the coordinates needs a wider type. The exact diagonal must survive the clipping: (10, 10) is
  // on it, (10, 11) is not.
  dc.LineTo({2000000000, 2000000000});
  EXPECT_EQ(s.at(10, 10), kRedPixel);
  EXPECT_EQ(s.at(10, 11), kUntouched);
  dc.SelectPen(SolidPen(2000000000, Rgb(0, 0, 255)));
  dc.SelectBrush(Brush::Solid(Rgb(0, 255, 0)));
  dc.Ellipse({-2000000000, -2000000000, 2000000000, 2000000000});
  dc.Pie({-2000000000, -2000000000, 2000000000, 2000000000}, {1, 0}, {0, 1});
  const QzPoint far[3] = {{-2000000000, 5}, {2000000000, 5}, {0, 2000000000}};
  dc.Polygon(far);
  const uint32_t twoPixels[2] = {0x00FF0000, 0x000000FF};
  const BitmapView row{reinterpret_cast<const uint8_t*>(twoPixels), 2, 1, 32, 8};
  dc.StretchBitmap({INT32_MIN, 0, INT32_MAX, 1}, row, {0, 0, 2, 1});
  EXPECT_EQ(s.at(0, 0), 0x000000FFu);  // the right half begins at the middle of the range, -0.5
  dc.SetMapMode(MapMode::kAnisotropic);
  dc.SetWindowExtent({1, 1});
  dc.SetViewportExtent({2000000000, 2000000000});
  // One logical unit is 2,000,000,000 pixels here, so the corners map to 10,000,000,000 pixels
  // either way, outside int32_t although the logical coordinates are small.
  dc.Rectangle({-5, -5, 5, 5});
  EXPECT_EQ(s.at(32, 32), 0x000000FFu);
}

// A device coordinate is (logical - window origin) * viewport extent / window extent + viewport
// origin. The right edge 12 becomes (12 - 10) * 3 / 1 + 4 = 10, and the bottom edge 11 becomes (11
// - 10) * 2 / 1 + 2 = 4, both exclusive.
TEST(DeviceContextMapping, WindowAndViewportPlaceAndScaleTheDrawing) {
  TestSurface s(32, 32);
  DeviceContext& dc = s.dc();
  dc.SetMapMode(MapMode::kAnisotropic);
  dc.SetWindowOrigin({10, 10});
  dc.SetWindowExtent({1, 1});
  dc.SetViewportOrigin({4, 2});
  dc.SetViewportExtent({3, 2});
  dc.FillRect({10, 10, 12, 11}, Brush::Solid(kRed));  // 6 x 2 device pixels at (4, 2)
  EXPECT_EQ(s.Count(kRedPixel), 12);
  EXPECT_EQ(s.at(4, 2), kRedPixel);
  EXPECT_EQ(s.at(9, 3), kRedPixel);
  EXPECT_EQ(s.at(10, 3), kUntouched);
  // The inverse of the mapping: (7 - 4) / 3 + 10 = 11 and (4 - 2) / 2 + 10 = 11.
  const QzPoint logical = dc.ToLogical({7, 4});
  EXPECT_EQ(logical.x, 11);
  EXPECT_EQ(logical.y, 11);
  // The window extent is a divisor in the mapping, so zero is refused when it is set.
  EXPECT_THROW(dc.SetWindowExtent({0, 1}), KPLIBError_enum);
  // A fixed mode ignores the extents: tenths of a millimetre, y upwards.
  dc.SetMapMode(MapMode::kLoMetric);
  dc.SetViewportOrigin({0, 0});
  dc.SetWindowOrigin({0, 0});
  // 10 / 25.4 * 96 = 37.8, rounded to 38. The negative y comes out positive because device rows
  // count downwards.
  const DevicePoint p = dc.ToDevice({100, -100});
  EXPECT_EQ(p, (DevicePoint{38, 38}));  // 10 mm at 96 dpi
}

TEST(DeviceContextClip, DrawingStaysInsideTheClip) {
  TestSurface s(20, 20);
  DeviceContext& dc = s.dc();
  dc.IntersectClipRect({2, 2, 12, 12});
  dc.ExcludeClipRect({4, 4, 8, 8});
  dc.FillRect({0, 0, 20, 20}, Brush::Solid(kRed));
  EXPECT_EQ(s.Count(kRedPixel), 100 - 16);
  EXPECT_EQ(s.at(5, 5), kUntouched);
  EXPECT_EQ(s.at(12, 2), kUntouched);
  // The clip has to be part of the saved state: SetClip replaces it in between, yet the blue fill
  // after the restore must cover the same 84 pixels as the red one.
  dc.SaveDC();
  dc.SetClip(std::nullopt);
  dc.RestoreDC(-1);
  dc.FillRect({0, 0, 20, 20}, Brush::Solid(Rgb(0, 0, 255)));
  EXPECT_EQ(s.Count(0x000000FF), 100 - 16);
}

TEST(DeviceContextClip, OverlappingRectanglesBecomeDisjoint) {
  TestSurface s(8, 8);
  std::vector<PixelRect> same(1000, PixelRect{0, 0, 4, 4});
  same.push_back({2, 2, 6, 6});
  same.push_back({-5, -5, 1, 20});  // reaches beyond the surface
  s.dc().SetClip(same);
  int64_t area = 0;
  // Adding up areas counts an overlap twice, so the sum matches the covered area only if the
  // rectangles are disjoint.
  for (const PixelRect& r : s.dc().painter().clip()) area += int64_t{r.right - r.left} * (r.bottom - r.top);
  // The first square gives 16; the second adds 16 less the 2 x 2 overlap, 12; the last is cut to
  // column 0 of the surface, 8 pixels, of which 4 are already covered. The size limit below shows
  // that the 1000 duplicates do not pile up.
  EXPECT_EQ(area, 16 + 12 + 4);
  EXPECT_LE(s.dc().painter().clip().size(), 6u);
}

TEST(DeviceContextClip, RecordingKeepsExactlyThePaintedPixels) {
  TestSurface s(16, 16);
  s.dc().StartRecording();
  s.dc().SetPixel({3, 4}, kRed);
  s.dc().FillRect({8, 8, 10, 9}, Brush::Solid(kRed));
  const PaintedPixels* painted = s.dc().recorded();
  // A fatal check, because the loop below reads through the pointer.
  ASSERT_NE(painted, nullptr);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(painted->Contains(x, y), s.at(x, y) == kRedPixel) << x << ", " << y;
  }
}

TEST(DeviceContextBrushes, HatchesAndPatternsFollowTheBrushOrigin) {
  TestSurface s(8, 4);
  DeviceContext& dc = s.dc();
  Brush pattern{Brush::Style::kPattern};
  pattern.pattern = {0x00, 0x00, 0xCC, 0xCC, 0x00, 0x00, 0xCC, 0xCC};
  dc.SetTextColor(kRed);                  // 0 bits
  dc.SetBackgroundColor(Rgb(0, 0, 255));  // 1 bits
  dc.SetBrushOrigin({1, 2});
  // Pixel (x, y) takes pattern column (x - 1) mod 8, highest bit first, and row (y - 2) mod 8. Row
  // 0 therefore reads pattern row 6, 0xCC, and column 0 reads its last bit, which is 0.
  dc.FillRect({0, 0, 8, 4}, pattern);
  EXPECT_EQ(s.Picture(0x000000FF, 0, 0, 8, 4),
            ".##..##.\n"
            ".##..##.\n"
            "........\n"
            "........\n");
  TestSurface h(8, 8);
  h.dc().SetBackgroundMode(BackgroundMode::kTransparent);
  Brush cross{Brush::Style::kHatched, kRed, HatchStyle::kCross};
  h.dc().FillRect({0, 0, 8, 8}, cross);
  // One full row and one full column of the 8 x 8 cell, sharing a pixel: 8 + 8 - 1. In transparent
  // mode the gaps are not painted.
  EXPECT_EQ(h.Count(kRedPixel), 15);
  EXPECT_EQ(h.Count(kUntouched), 64 - 15);
}

TEST(DeviceContextBitmaps, StretchTakesTheNearestPixelMirrorsAndCombines) {
  const uint32_t palette[2] = {0x00000000, 0x00FFFFFF};
  const uint8_t bits[2 * 4] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // 2 x 2, one bit a pixel, rows of 4 bytes
  const BitmapView mono{bits, 2, 2, 1, 4, palette};
  TestSurface s(8, 8);
  s.dc().StretchBitmap({0, 0, 4, 4}, mono, {0, 0, 2, 2});
  EXPECT_EQ(s.Picture(0x00FFFFFF, 0, 0, 4, 4), "##..\n##..\n..##\n..##\n");
  TestSurface m(8, 8);
  m.dc().StretchBitmap({4, 0, 0, 2}, mono, {0, 0, 2, 2});  // mirrored in x
  EXPECT_EQ(m.Picture(0x00FFFFFF, 0, 0, 4, 2), "..##\n##..\n");
  // Source pixels outside the bitmap leave the destination.
  TestSurface o(8, 8);
  // Only source column 1 exists, and it is black in the top row. Destination pixel 0 takes it;
  // pixel 1 would take column 2 and stays as it was.
  o.dc().StretchBitmap({0, 0, 4, 1}, mono, {1, 0, 5, 1});
  EXPECT_EQ(o.at(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(o.at(1, 0), kUntouched);
  const uint32_t colours[1] = {0x00F0F0F0};
  const BitmapView grey{reinterpret_cast<const uint8_t*>(colours), 1, 1, 32, 4};
  TestSurface x(2, 2, 0x000F0F0F);
  x.dc().StretchBitmap({0, 0, 1, 1}, grey, {0, 0, 1, 1}, RasterOp::kXor);
  EXPECT_EQ(x.at(0, 0), 0x00FFFFFFu);
}

// The one-to-one copy of bytes goes a vector at a time: by the grey ramp, or by any other palette.
TEST(DeviceContextBitmaps, BytesCopiedOneToOneTakeTheirPaletteColours) {
  std::vector<uint8_t> bits(2 * 300);
  // 7 is odd, so any 256 neighbouring pixels of a row hold every byte value, and each row of 300
  // tests the whole palette.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7 + i / 300);
  std::vector<uint32_t> greys(256), colours(256);
  for (uint32_t i = 0; i < 256; ++i) {
    greys[i] = i * 0x010101u;
    // The three channels differ, so a swapped one shows, and the fourth byte 0xAB must not reach
    // the surface.
    colours[i] = 0xAB000000u | (i ^ 0x5A) << 16 | (255 - i) << 8 | i;
  }
  ForEveryTarget([&] {
    for (const std::vector<uint32_t>* palette : {&greys, &colours}) {
      const BitmapView bytes{bits.data(), 300, 2, 8, 300, *palette};
      TestSurface s(301, 2);
      s.dc().StretchBitmap({1, 0, 301, 2}, bytes, {0, 0, 300, 2});
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 300; ++x) {
          ASSERT_EQ(s.at(x + 1, y), (*palette)[bits[y * 300 + x]] & 0xFFFFFF) << x << ", " << y;
        }
      }
      EXPECT_EQ(s.at(0, 0), 0x01FFFFFFu);
    }
  });
}

TEST(DeviceContextBitmaps, DibsCountSourceRowsFromTheBottomWhenStoredBottomUp) {
  QzBitmapInfo info{};
  info.header = {40, 2, 3, 1, 8, 0, 0, 0, 0, 0, 0};  // 2 x 3, 8 bits, bottom-up
  for (int i = 0; i < 256; ++i) info.colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  info.colours[7] = {0, 0, 255, 0};
  const uint8_t bits[3 * 4] = {1, 2, 0, 0, 3, 4, 0, 0, 7, 6, 0, 0};  // stored rows: bottom, middle, top
  TestSurface s(4, 4);
  s.dc().StretchDib({0, 0, 2, 3}, {0, 0, 2, 3}, info, bits);
  EXPECT_EQ(s.at(0, 0), kRedPixel);  // the top row is stored last
  EXPECT_EQ(s.at(1, 0), 0x00060606u);
  EXPECT_EQ(s.at(0, 2), 0x00010101u);
  // The lowest row alone: source row 0 from the bottom.
  TestSurface low(4, 4);
  low.dc().StretchDib({0, 0, 2, 1}, {0, 0, 2, 1}, info, bits);
  EXPECT_EQ(low.at(1, 0), 0x00020202u);
  // A negative height means the first stored row is the top one. Source row 0 is now that top row,
  // so the same bytes are read as in the bottom-up case.
  info.header.height = -3;  // the same bytes top-down
  TestSurface top(4, 4);
  top.dc().StretchDib({0, 0, 2, 1}, {0, 0, 2, 1}, info, bits);
  EXPECT_EQ(top.at(1, 0), 0x00020202u);
  EXPECT_EQ(top.at(1, 1), kUntouched);
  info.header.compression = 1;
  EXPECT_THROW(top.dc().StretchDib({0, 0, 2, 1}, {0, 0, 2, 1}, info, bits), KPLIBError_enum);
}

TEST(DeviceContextBitmaps, ParallelogramsTurnTheBitmap) {
  const uint32_t pixels[2] = {0x00FF0000, 0x000000FF};  // red, blue
  const BitmapView row{reinterpret_cast<const uint8_t*>(pixels), 2, 1, 32, 8};
  TestSurface s(8, 8);
  // A quarter turn counterclockwise: the row runs upwards from (2, 6).
  s.dc().ParallelogramBitmap({QzPoint{2, 6}, QzPoint{2, 2}, QzPoint{4, 6}}, row, {0, 0, 2, 1});
  EXPECT_EQ(s.Picture(kRedPixel, 0, 0, 6, 8),
            "......\n......\n......\n......\n..##..\n..##..\n......\n......\n");
  EXPECT_EQ(s.Count(0x000000FF), 4);
  TestSurface empty(8, 8);
  // The second and third points coincide, so both sides run along one line and enclose no area.
  // Mapping pixels back to the source would divide by zero here; nothing may be painted.
  empty.dc().ParallelogramBitmap({QzPoint{2, 2}, QzPoint{6, 2}, QzPoint{6, 2}}, row, {0, 0, 2, 1});
  EXPECT_EQ(empty.Count(kUntouched), 64);
}

}  // namespace
}  // namespace qz::test
