// Shapes painted with a device context's pens and brushes, and written back into images of every type.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "roi/draw/shape_into_dc.h"
#include "support/images.h"

namespace qz::test {
namespace {

constexpr uint32_t kBlank = 0x11223344;

struct Canvas {
  explicit Canvas(int w, int h) : pixels(size_t(w) * h, kBlank), width(w) {}
  std::vector<uint32_t> pixels;
  int width;
  Surface surface{reinterpret_cast<uint8_t*>(pixels.data()), width, int(pixels.size() / width), width * 4};
  DeviceContext context{surface};

  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  std::set<std::pair<int, int>> Painted() const {
    std::set<std::pair<int, int>> set;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i] != kBlank) set.insert({int(i % width), int(i / width)});
    return set;
  }
};

TEST(DrawShapeIntoDC, DrawsTheGivenPixels) {
  using Set = std::set<std::pair<int, int>>;
  constexpr int32_t kEnd = 0x7FFFFFFF;
  const struct {
    const char* name;
    int32_t shape;
    std::vector<int32_t> values;
    uint32_t mode;
    Set pixels;
  } cases[] = {
      {"empty rectangle", QZ_SHAPE_RECTANGLE, {3, 3, 3, 3}, 1, {}},
      {"one-pixel rectangle", QZ_SHAPE_RECTANGLE, {3, 3, 4, 4}, 1, {{3, 3}}},
      {"polygon ended early", QZ_SHAPE_POLYGON, {10, 10, kEnd, 5}, 1, {{10, 10}}},
      {"line with an end mark", QZ_SHAPE_LINE, {1, 1, kEnd, 4}, 0, {}},
      {"cross",
       QZ_SHAPE_CROSS,
       {10, 10},
       0,
       {{7, 10},
        {8, 10},
        {9, 10},
        {11, 10},
        {12, 10},
        {13, 10},
        {10, 7},
        {10, 8},
        {10, 9},
        {10, 11},
        {10, 12},
        {10, 13}}},
      {"line leaves out its end", QZ_SHAPE_LINE, {2, 2, 6, 2}, 0, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {"polyline keeps its end",
       QZ_SHAPE_POLYLINE,
       {2, 2, 6, 2},
       0,
       {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}},
      {"too few values", QZ_SHAPE_ARC, {0, 0, 8, 8, 0}, 0, {}},
  };
  for (const auto& c : cases) {
    Canvas canvas(20, 20);
    DrawShapeIntoDC(canvas.context, c.shape, c.values, c.mode, 0xFFFFFF, 1);
    EXPECT_EQ(canvas.Painted(), c.pixels) << c.name;
  }
}

TEST(DrawShapeIntoDC, FillsRingsAndBlendsInPlace) {
  // A filled ring in red has its inner disc in the complement colour, cyan.
  Canvas ring(40, 40);
  const int32_t annulus[6] = {20, 20, 5, 12, 0, 360000};
  DrawShapeIntoDC(ring.context, QZ_SHAPE_ANNULUS, annulus, 1, 0x00FF0000, 1);
  EXPECT_EQ(ring.at(20 + 9, 20), 0x00FF0000u);
  EXPECT_EQ(ring.at(20, 20), 0x0000FFFFu);
  EXPECT_EQ(ring.at(2, 2), kBlank);

  // A rotated rectangle is an outline even in a fill mode.
  Canvas rotated(40, 40);
  const int32_t rect[5] = {10, 10, 30, 30, 30000};
  DrawShapeIntoDC(rotated.context, QZ_SHAPE_ROTATED_RECTANGLE, rect, 1, 0xFFFFFF, 1);
  EXPECT_FALSE(rotated.Painted().empty());
  EXPECT_EQ(rotated.at(20, 20), kBlank);

  // An arc of a whole turn is the whole ellipse, not a sliver.
  Canvas arc(40, 40);
  const int32_t turn[6] = {4, 4, 36, 30, 0, 360000};
  DrawShapeIntoDC(arc.context, QZ_SHAPE_ARC, turn, 0, 0xFFFFFF, 1);
  EXPECT_GT(arc.Painted().size(), 60u);

  // The blend mixes 60 % colour into bytes 0 to 2 and keeps the fourth; the corners may come in any order.
  Canvas blend(10, 10);
  const int32_t corners[4] = {8, 8, 2, 2};
  DrawShapeIntoDC(blend.context, QZ_SHAPE_RECTANGLE, corners, 2, 0x00FF0000, 1);
  const uint32_t mixed =
      0x11000000u | ((0x22 * 102 + 0xFF * 153) >> 8) << 16 | ((0x33 * 102) >> 8) << 8 | ((0x44 * 102) >> 8);
  EXPECT_EQ(blend.at(2, 2), mixed);
  EXPECT_EQ(blend.at(7, 7), mixed);
  EXPECT_EQ(blend.at(8, 8), kBlank);
  EXPECT_EQ(blend.Painted().size(), 36u);
}

TEST(DrawShapeThroughDIB, ChangesOnlyThePaintedPixels) {
  // A filled triangle in an image with a border: the pixels it covers take what converting the 32-bit
  // colour into the image's type gives; every other pixel, border included, stays.
  constexpr uint32_t kColour = 0x00306090;
  const TestImage colour = ImageOf<PixelRGB32>({{PixelRGB32{0x90, 0x60, 0x30, 0}}});
  for (ImageType type : kAllImageTypes) {
    const TestImage image(type, 14, 10, 2, 7);
    const cv::Mat before = AsMatWithBorder(image).clone();
    const TestImage converted(type);
    ASSERT_EQ(Convert(colour, converted), 0);
    const cv::Mat expected = AsMat(converted);
    if (type == QZ_IMAGE_U16) {
      EXPECT_EQ(expected.at<uint16_t>(0, 0), (0x30 + 0x60 + 0x90) / 3);
    }
    const int32_t triangle[6] = {2, 2, 11, 2, 2, 8};
    ASSERT_EQ(DrawFlatShape(image, QZ_SHAPE_POLYGON, triangle, 6, 1, kColour), 0) << type;
    const cv::Mat after = AsMatWithBorder(image);
    const size_t bytes = after.elemSize();
    int changed = 0;
    for (int y = 0; y < after.rows; ++y) {
      for (int x = 0; x < after.cols; ++x) {
        if (std::memcmp(after.ptr(y, x), before.ptr(y, x), bytes) == 0) continue;
        ++changed;
        EXPECT_EQ(std::memcmp(after.ptr(y, x), expected.ptr(0, 0), bytes), 0)
            << type << " at " << x << "," << y;
        EXPECT_TRUE(x >= 4 && x <= 13 && y >= 4 && y <= 10) << type << " at " << x << "," << y;
      }
    }
    EXPECT_GT(changed, 20) << type;
  }

  // Colour pixels that are painted get a fourth byte of 0; the others keep theirs.
  const TestImage rgb(QZ_IMAGE_RGB32, 12, 12, 0, 3);
  const PixelRGB32 outside = rgb.at<PixelRGB32>(11, 11);
  const int32_t pie[6] = {0, 0, 10, 10, 0, 90000};
  ASSERT_EQ(DrawFlatShape(rgb, QZ_SHAPE_ARC, pie, 6, 1, 0x00306090), 0);
  EXPECT_EQ(rgb.at<PixelRGB32>(7, 3), (PixelRGB32{0x90, 0x60, 0x30, 0}));
  EXPECT_EQ(rgb.at<PixelRGB32>(11, 11), outside);
}

}  // namespace
}  // namespace qz::test
