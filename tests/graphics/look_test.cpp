/*
 * Paints a sampler of shapes, pens and text on one surface and saves it as a picture to be judged
 * by eye. It compares no pixels, so a wrong drawing does not fail it.
 */
#include "surface_fixture.h"

namespace qz::test {
TEST(Look, Shapes) {
  TestSurface s(320, 200);
  DeviceContext& dc = s.dc();
  dc.SelectPen({Pen::Style::kSolid, 1, Rgb(255, 0, 0)});
  dc.SelectBrush(Brush::Solid(Rgb(0, 200, 0)));
  dc.Ellipse({10, 10, 110, 70});
  dc.SelectPen({Pen::Style::kSolid, 5, Rgb(0, 0, 255)});
  dc.Pie({120, 10, 220, 90}, {220, 50}, {170, 10});
  dc.Arc({230, 10, 310, 90}, {310, 50}, {230, 50});
  // The sides cross each other, so the picture also shows how the middle of a self-crossing
  // polygon is filled.
  const QzPoint star[5] = {{50, 100}, {80, 190}, {10, 130}, {90, 130}, {20, 190}};
  dc.Polygon(star);
  dc.SelectPen({Pen::Style::kSolid, 1, 0});
  dc.Chord({120, 100, 220, 190}, {220, 145}, {120, 145});
  dc.SelectFont({24, 0, 0, 700, false, true, false, "DejaVu Serif"});
  dc.SetTextColor(Rgb(128, 0, 128));
  dc.TextOut({230, 100}, U"Qzg");
  FontSpec rotated{-20, 0, 450, 400, true, false, false, "sans-serif"};
  dc.SelectFont(rotated);
  dc.SetBackgroundMode(BackgroundMode::kTransparent);
  dc.TextOut({230, 190}, U"Turned");
  s.SavePng("look_shapes");
}
}  // namespace qz::test
