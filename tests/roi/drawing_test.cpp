// Shapes drawn into pixels: the pixel lists that the kernels must give, and the pixel write rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "roi/oval_outline.h"
#include "roi/rounding.h"
#include "roi_support.h"
#include "support/images.h"

namespace qz::test {
namespace {

// Runs the `Draw` export over four values.
int32_t DrawRaw(Image* image, int32_t shape, std::vector<int32_t> values, uint32_t mode, float value) {
  Array1D_struct array;
  InitArray1D(&array);
  ResizeArray1D(&array, sizeof(int32_t), static_cast<uint32_t>(values.size()));
  std::copy(values.begin(), values.end(), static_cast<int32_t*>(array.data));
  const int32_t status = Draw(image, image, shape, &array, mode, value);
  DisposeArray1DBytes(&array);
  return status;
}

using PixelSet = std::set<std::pair<int, int>>;

// The pixels that are no longer 0 in a U8 image cleared before the call.
PixelSet Changed(const TestImage& image) {
  PixelSet set;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      if (image.at<uint8_t>(x, y) != 0) set.insert({x, y});
  return set;
}

PixelSet Rows(std::initializer_list<int> ys, int x1, int x2) {
  PixelSet set;
  for (int y : ys)
    for (int x = x1; x <= x2; ++x) set.insert({x, y});
  return set;
}
PixelSet Columns(std::initializer_list<int> xs, int y1, int y2) {
  PixelSet set;
  for (int x : xs)
    for (int y = y1; y <= y2; ++y) set.insert({x, y});
  return set;
}
PixelSet operator+(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(ShapeKernels, DrawTheListedPixels) {
  const struct {
    const char* name;
    int width, height;
    int32_t shape;  // a shape code of DrawFlatShape
    std::vector<int32_t> values;
    uint32_t mode;
    PixelSet pixels;
  } cases[] = {
      {"clipped line", 10, 10, QZ_SHAPE_LINE, {-10, 5, 20, 5}, 0, Rows({5}, 0, 9)},
      {"steep line",
       10,
       10,
       QZ_SHAPE_LINE,
       {2, 9, 5, 1},
       0,
       {{2, 9}, {2, 8}, {3, 7}, {3, 6}, {4, 5}, {4, 4}, {4, 3}, {5, 2}, {5, 1}}},
      {"shallow line",
       12,
       6,
       QZ_SHAPE_LINE,
       {1, 1, 10, 4},
       0,
       {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 3}, {9, 4}, {10, 4}}},
      {"line outside", 10, 10, QZ_SHAPE_LINE, {-5, -5, -1, -9}, 0, {}},
      {"rectangle", 16, 12, QZ_SHAPE_RECTANGLE, {2, 2, 6, 5}, 0, Columns({2, 5}, 2, 4) + Rows({2, 4}, 3, 4)},
      {"inverted rectangle",
       16,
       12,
       QZ_SHAPE_RECTANGLE,
       {2, 2, 6, 5},
       3,
       Columns({2, 5}, 2, 4) + Rows({2, 4}, 3, 4)},
      {"rectangle given backwards",
       16,
       12,
       QZ_SHAPE_RECTANGLE,
       {6, 5, 2, 2},
       0,
       Columns({2, 5}, 2, 4) + Rows({2, 4}, 3, 4)},
      {"rectangle clipped left",
       16,
       12,
       QZ_SHAPE_RECTANGLE,
       {-3, 2, 6, 5},
       0,
       Columns({5}, 2, 4) + Rows({2, 4}, 1, 4)},
      {"rectangle around the image", 16, 12, QZ_SHAPE_RECTANGLE, {-2, -2, 20, 20}, 0, {}},
      {"filled rectangle around the image",
       16,
       12,
       QZ_SHAPE_RECTANGLE,
       {-2, -2, 20, 20},
       1,
       Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 15)},
      {"rectangle clipped right",
       16,
       12,
       QZ_SHAPE_RECTANGLE,
       {10, 3, 20, 8},
       0,
       Columns({10}, 3, 7) + Rows({3, 7}, 11, 15)},
      {"circle", 16, 12, QZ_SHAPE_OVAL, {2, 3, 7, 8}, 0, Rows({3, 7}, 3, 5) + Columns({2, 6}, 4, 6)},
      {"filled circle", 16, 12, QZ_SHAPE_OVAL, {2, 3, 7, 8}, 4, Rows({3, 7}, 3, 5) + Rows({4, 5, 6}, 2, 6)},
      {"ellipse",
       16,
       12,
       QZ_SHAPE_OVAL,
       {2, 3, 13, 9},
       0,
       Rows({3, 8}, 4, 10) + Columns({3, 11}, 4, 4) + Columns({3, 11}, 7, 7) + Columns({2, 12}, 5, 6)},
      {"small circle", 16, 12, QZ_SHAPE_OVAL, {5, 5, 8, 8}, 0, {{6, 5}, {5, 6}, {7, 6}, {6, 7}}},
      {"small filled circle",
       16,
       12,
       QZ_SHAPE_OVAL,
       {5, 5, 8, 8},
       1,
       {{6, 5}, {5, 6}, {7, 6}, {6, 7}, {6, 6}}},
      {"narrow oval", 16, 12, QZ_SHAPE_OVAL, {0, 0, 2, 10}, 1, Columns({0, 1}, 0, 9)},
      {"oval over the image", 16, 12, QZ_SHAPE_OVAL, {-100, -100, 200, 200}, 0, {}},
      {"filled oval over the image",
       8,
       4,
       QZ_SHAPE_OVAL,
       {-100, -100, 200, 200},
       1,
       Rows({0, 1, 2, 3}, 0, 7)},
      {"blended circle", 16, 12, QZ_SHAPE_OVAL, {2, 3, 7, 8}, 2, {}},
      {"cross", 10, 10, QZ_SHAPE_CROSS, {5, 5}, 0, {{4, 5}, {5, 5}, {6, 5}, {5, 4}, {5, 6}}},
      {"inverted cross", 10, 10, QZ_SHAPE_CROSS, {5, 5}, 3, {{4, 5}, {6, 5}, {5, 4}, {5, 6}}},
      {"triangle",
       10,
       10,
       QZ_SHAPE_POLYGON,
       {1, 1, 5, 1, 1, 5},
       0,
       Rows({1}, 1, 5) + Columns({1}, 1, 5) + PixelSet{{4, 2}, {3, 3}, {2, 4}}},
      {"point", 10, 10, QZ_SHAPE_POINT, {3, 4}, 0, {{3, 4}}},
  };
  for (const auto& c : cases) {
    const TestImage image(QZ_IMAGE_U8, c.width, c.height, 2);
    ClearImage(image);
    ASSERT_EQ(DrawFlatShape(image, c.shape, c.values.data(), static_cast<int32_t>(c.values.size()), c.mode,
                            0x00FFFFFF),
              0)
        << c.name;
    EXPECT_EQ(Changed(image), c.pixels) << c.name;
  }
}

TEST(ShapeKernels, InvertedOutlinesTouchEachPixelOnceAndFillsCoverTheOutline) {
  for (const std::vector<int32_t>& box : std::vector<std::vector<int32_t>>{
           {2, 3, 30, 31}, {2, 3, 31, 31}, {1, 1, 40, 17}, {-5, -3, 10, 8}, {3, 4, 9, 30}, {0, 0, 16, 12}}) {
    for (int32_t shape : {QZ_SHAPE_RECTANGLE, QZ_SHAPE_OVAL}) {
      const TestImage outline(QZ_IMAGE_U8, 40, 32), inverted(QZ_IMAGE_U8, 40, 32),
          filled(QZ_IMAGE_U8, 40, 32);
      for (Image* image : {outline.get(), inverted.get(), filled.get()}) ClearImage(image);
      ASSERT_EQ(DrawRaw(outline, shape, box, 0, 255), 0);
      ASSERT_EQ(DrawRaw(inverted, shape, box, 3, 0), 0);
      ASSERT_EQ(DrawRaw(filled, shape, box, 4, 0), 0);
      EXPECT_EQ(Changed(inverted), Changed(outline)) << shape << " " << box[0] << " " << box[2];
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x) {
          EXPECT_TRUE(inverted.at<uint8_t>(x, y) == 0 || inverted.at<uint8_t>(x, y) == 255);
          EXPECT_TRUE(filled.at<uint8_t>(x, y) == 0 || filled.at<uint8_t>(x, y) == 255);
        }
      const PixelSet fill = Changed(filled);
      for (const auto& p : Changed(outline))
        EXPECT_TRUE(fill.contains(p)) << shape << " " << p.first << "," << p.second;
      // Drawn a second time, an inverted outline restores the image.
      ASSERT_EQ(DrawRaw(inverted, shape, box, 3, 0), 0);
      EXPECT_TRUE(Changed(inverted).empty());
    }
  }
}

// Long lines are walked in pieces that start part way along: each piece must start on the line's own
// pixel with its own error, so that the whole is the one walk, each pixel met once.
TEST(ShapeKernels, LongLinesInEveryDirectionDrawEachPixelOfTheirWalkOnce) {
  const TestImage written(QZ_IMAGE_U8, 1100, 1050), inverted(QZ_IMAGE_U8, 1100, 1050);
  for (const auto& [major, minor] :
       {std::pair{255, 254}, {256, 1}, {257, 100}, {699, 599}, {599, 211}, {1001, 3}, {515, 515}, {640, 0}}) {
    for (int octant = 0; octant < 8; ++octant) {
      const int sx = octant & 1 ? -1 : 1, sy = octant & 2 ? -1 : 1;
      const bool steep = octant & 4;
      const int x0 = sx > 0 ? 3 : 1096, y0 = sy > 0 ? 2 : 1047;
      PixelSet expected;
      for (int i = 0; i <= major; ++i) {
        const int along = i, across = int((2 * int64_t{i} * minor + major) / (2 * major));
        const int x = x0 + sx * (steep ? across : along), y = y0 + sy * (steep ? along : across);
        expected.insert({x, y});
      }
      const int dx = steep ? minor : major, dy = steep ? major : minor;
      const std::vector<int32_t> line = {x0, y0, x0 + sx * dx, y0 + sy * dy};
      ClearImage(written), ClearImage(inverted);
      ASSERT_EQ(DrawRaw(written, QZ_SHAPE_LINE, line, 0, 255), 0);
      ASSERT_EQ(DrawRaw(inverted, QZ_SHAPE_LINE, line, 3, 0), 0);
      EXPECT_EQ(Changed(written), expected) << major << "/" << minor << " octant " << octant;
      EXPECT_EQ(Changed(inverted), expected) << major << "/" << minor << " octant " << octant;
    }
  }
}

TEST(ShapeKernels, OvalsCrossingTheEdgeDrawTheVisiblePartOfTheWholeOval) {
  const TestImage whole(QZ_IMAGE_U8, 64, 64), clipped(QZ_IMAGE_U8, 16, 12);
  ClearImage(whole), ClearImage(clipped);
  ASSERT_EQ(DrawRaw(whole, 2, {-5 + 20, -3 + 20, 10 + 20, 8 + 20}, 0, 255), 0);
  ASSERT_EQ(DrawRaw(clipped, 2, {-5, -3, 10, 8}, 0, 255), 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(clipped.at<uint8_t>(x, y), whole.at<uint8_t>(x + 20, y + 20)) << x << "," << y;
}

TEST(PixelWrites, StoreAndInvertByPixelType) {
  const auto written = [](ImageType type, float value, uint32_t mode, const void* before, void* after) {
    const TestImage image(type, 3, 3);
    void* pixel = nullptr;
    GetImagePixel(image, 1, 1, &pixel);
    const size_t size = type == QZ_IMAGE_U8 ? 1 : type == QZ_IMAGE_I16 || type == QZ_IMAGE_U16 ? 2 : 4;
    std::memcpy(pixel, before, size);
    EXPECT_EQ(DrawRaw(image, 0, {1, 1, 1, 1}, mode, value), 0);
    std::memcpy(after, pixel, size);
  };
  const auto bytes = [&](ImageType type, float value, uint32_t mode, std::vector<uint8_t> before) {
    std::vector<uint8_t> after(4);
    before.resize(4);
    written(type, value, mode, before.data(), after.data());
    return after;
  };
  EXPECT_EQ(bytes(QZ_IMAGE_U8, 300.7f, 0, {0})[0], 44);
  EXPECT_EQ(bytes(QZ_IMAGE_U8, -1.0f, 0, {0})[0], 255);
  EXPECT_EQ(bytes(QZ_IMAGE_U8, NAN, 0, {9})[0], 0);
  EXPECT_EQ(bytes(QZ_IMAGE_RGB32, 255.0f, 0, {1, 1, 1, 1}), (std::vector<uint8_t>{0, 0, 255, 0}));
  EXPECT_EQ(bytes(QZ_IMAGE_RGB32, 1193046.0f, 0, {}), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0}));
  EXPECT_EQ(bytes(QZ_IMAGE_HSL32, 255.0f, 0, {}), (std::vector<uint8_t>{76, 255, 0, 0}));
  EXPECT_EQ(bytes(QZ_IMAGE_HSL32, 0, 3, {64, 100, 10, 7}), (std::vector<uint8_t>{191, 33, 138, 7}));
  EXPECT_EQ(bytes(QZ_IMAGE_HSL32, 0, 3, {255, 100, 10, 7}), (std::vector<uint8_t>{0, 0, 138, 7}));
  EXPECT_EQ(bytes(QZ_IMAGE_RGB32, 0, 3, {1, 2, 3, 4}), (std::vector<uint8_t>{254, 253, 252, 4}));

  int16_t i16 = 258, out16 = 0;
  written(QZ_IMAGE_I16, 0, 3, &i16, &out16);
  EXPECT_EQ(out16, -258);
  i16 = -32768;
  written(QZ_IMAGE_I16, 0, 3, &i16, &out16);
  EXPECT_EQ(out16, -32768);
  written(QZ_IMAGE_I16, -5.9f, 0, &i16, &out16);
  EXPECT_EQ(out16, -5);
  uint16_t u16 = 258, outU16 = 0;
  written(QZ_IMAGE_U16, 0, 3, &u16, &outU16);
  EXPECT_EQ(outU16, 65277);
  float sgl = 1.5f, outSgl = 0;
  written(QZ_IMAGE_SGL, 0, 3, &sgl, &outSgl);
  EXPECT_EQ(outSgl, -1.5f);

  // Mode 2 blends RGB32 rectangles, 40 % pixel and 60 % value, and inverts lines.
  const TestImage rgb(QZ_IMAGE_RGB32, 2, 2);
  const PixelRGB32 start = {200, 100, 0, 9};
  FillImage(rgb, &start);
  ASSERT_EQ(DrawRaw(rgb, 1, {0, 0, 2, 2}, 2, float(200 | 100 << 8)), 0);
  EXPECT_EQ(rgb.at<PixelRGB32>(1, 1), (PixelRGB32{79, 99, 119, 9}));
  ASSERT_EQ(DrawRaw(rgb, 0, {0, 0, 0, 0}, 2, 0), 0);
  EXPECT_EQ(rgb.at<PixelRGB32>(0, 0), (PixelRGB32{176, 156, 136, 9}));

  EXPECT_EQ(ConvertDrawShapeModeToDrawMode(2), 3u);
  EXPECT_EQ(ConvertDrawShapeModeToDrawMode(3), 4u);
  EXPECT_EQ(ConvertDrawShapeModeToDrawMode(7), 0u);
}

TEST(DrawEntryPoints, RefuseOrSkipWhatTheyCannotDraw) {
  const TestImage source(QZ_IMAGE_U8, 4, 4), destination(QZ_IMAGE_U8, 2, 2);
  ClearImage(source);
  Array1D_struct array;
  InitArray1D(&array);
  ResizeArray1D(&array, sizeof(int32_t), 3);
  EXPECT_EQ(Draw(source, destination, 0, &array, 0, 255), 0);
  EXPECT_EQ(destination->width, 4);
  EXPECT_EQ(Draw(source, destination, 0, nullptr, 0, 255), QZ_ERROR_MEMORY);
  DisposeArray1DBytes(&array);
  for (ImageType type : {QZ_IMAGE_COMPLEX, QZ_IMAGE_RGBU64}) {
    const TestImage image(type, 4, 4);
    EXPECT_EQ(DrawRaw(image, 0, {0, 0, 3, 3}, 0, 1), QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE);
    const int32_t line[4] = {0, 0, 3, 3};
    EXPECT_EQ(DrawFlatShape(image, QZ_SHAPE_LINE, line, 4, 0, 0), QZ_ERROR_INVALID_IMAGE_TYPE);
  }
  const TestImage image(QZ_IMAGE_U8, 8, 8);
  ClearImage(image);
  const int32_t values[6] = {1, 1, 5, 5, 0, 90000};
  const struct {
    int32_t shape;
    int32_t count;
    int32_t status;
  } cases[] = {
      {-1, 4, QZ_ERROR_UNSUPPORTED_SHAPE_MODE},
      {8, 4, QZ_ERROR_UNSUPPORTED_SHAPE_MODE},
      {QZ_SHAPE_POLYGON, 1, QZ_ERROR_INSUFFICIENT_POINTS},
      {QZ_SHAPE_POLYLINE, 0, QZ_ERROR_INSUFFICIENT_POINTS},
      {QZ_SHAPE_ARC, 5, QZ_ERROR_INSUFFICIENT_POINTS},
      {QZ_SHAPE_ROTATED_RECTANGLE, 4, QZ_ERROR_INSUFFICIENT_POINTS},
      {QZ_SHAPE_LINE, 3, QZ_ERROR_INSUFFICIENT_POINTS},
      {QZ_SHAPE_CROSS, 1, QZ_ERROR_INSUFFICIENT_POINTS},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DrawFlatShape(image, c.shape, values, c.count, 0, 0xFFFFFF), c.status) << c.shape;
  EXPECT_TRUE(Changed(image).empty());
}

TEST(Arcs, WriteTheOutlineBetweenTheirEndsAndTheColourWordIntoRGB32) {
  // An arc of a quarter turn on {0, 0, 20, 20}: only points whose direction lies between its end pixels.
  const TestImage image(QZ_IMAGE_U8, 24, 24);
  ClearImage(image);
  const int32_t quarter[6] = {0, 0, 20, 20, 0, 90000};
  ASSERT_EQ(DrawFlatShape(image, QZ_SHAPE_ARC, quarter, 6, 0, 0xFFFFFF), 0);
  const PixelSet arc = Changed(image);
  EXPECT_TRUE(arc.contains({20, 10}) && arc.contains({10, 0}));
  for (const auto& [x, y] : arc) EXPECT_TRUE(x >= 10 && y <= 10) << x << "," << y;

  const TestImage rgb(QZ_IMAGE_RGB32, 24, 24);
  ClearImage(rgb);
  ASSERT_EQ(DrawFlatShape(rgb, QZ_SHAPE_ARC, quarter, 6, 3, 0xAA00FF01), 0);
  EXPECT_EQ(rgb.at<PixelRGB32>(20, 10), (PixelRGB32{1, 255, 0, 0xAA}));

  // The ends of a long arc share a direction: the whole outline, as for a full turn.
  for (const auto& [start, end] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 359900}, {0, 360000}, {90000, 90100}}) {
    const TestImage ring(QZ_IMAGE_U8, 24, 24);
    ClearImage(ring);
    const int32_t values[6] = {0, 0, 20, 20, start, end};
    ASSERT_EQ(DrawFlatShape(ring, QZ_SHAPE_ARC, values, 6, 0, 0xFFFFFF), 0);
    const size_t count = Changed(ring).size();
    if (end - start > 180000) {
      EXPECT_GT(count, 50u) << start << " " << end;
    } else {
      EXPECT_LE(count, 2u) << start << " " << end;
    }
  }
  // Arcs into every pixel type: grey types take the draw value, Complex stays.
  // Pure red is the draw value 255, whose HSL32 pixel is {76, 255, 0, 0}.
  const auto arcPixel = [&]<class Pixel>(ImageType type, Pixel) {
    const TestImage other(type, 24, 24);
    ClearImage(other);
    EXPECT_EQ(DrawFlatShape(other, QZ_SHAPE_ARC, quarter, 6, 0, 0x00FF0000), 0) << type;
    return other.at<Pixel>(20, 10);
  };
  EXPECT_EQ(arcPixel(QZ_IMAGE_U8, uint8_t{}), 255);
  EXPECT_EQ(arcPixel(QZ_IMAGE_I16, int16_t{}), 255);
  EXPECT_EQ(arcPixel(QZ_IMAGE_U16, uint16_t{}), 255);
  EXPECT_EQ(arcPixel(QZ_IMAGE_SGL, float{}), 255.0f);
  EXPECT_EQ(arcPixel(QZ_IMAGE_HSL32, PixelHSL32{}), (PixelHSL32{76, 255, 0, 0}));
  const TestImage complex(QZ_IMAGE_COMPLEX, 24, 24);
  ClearImage(complex);
  ASSERT_EQ(DrawFlatShape(complex, QZ_SHAPE_ARC, quarter, 6, 0, 0x000005), 0);
  EXPECT_EQ(complex.at<PixelComplex64>(20, 10), (PixelComplex64{0, 0}));
}

TEST(Annuli, DrawBothArcsAndTheRadialSegments) {
  const TestImage image(QZ_IMAGE_U8, 40, 40);
  ClearImage(image);
  const int32_t ring[6] = {20, 20, 0, 10, 0, 90000};
  ASSERT_EQ(DrawFlatShape(image, QZ_SHAPE_ANNULUS, ring, 6, 0, 0xFFFFFF), 0);
  const PixelSet pixels = Changed(image);
  EXPECT_TRUE(pixels.contains({20, 20}));                               // the centre
  EXPECT_TRUE(pixels.contains({25, 20}) && pixels.contains({20, 15}));  // on the radial segments
  EXPECT_TRUE(pixels.contains({30, 20}) && pixels.contains({20, 10}));
  ClearImage(image);
  ASSERT_EQ(DrawFlatShape(image, QZ_SHAPE_ANNULUS, ring, 6, 1, 0xFFFFFF), 0);
  EXPECT_TRUE(Changed(image).contains({24, 16}));  // filled
}

TEST(ShapeKernels, EveryShapeInEveryModeAndTypeStaysInsideTheImage) {
  const std::vector<std::vector<int32_t>> values = {{-3, 4, 12, 30, 0, 200000},
                                                    {5, 5, 3, 9, 350000, 10000},
                                                    {-40, -40, 80, 80, 45000, 0},
                                                    {2, 2, 3, 3, 7, 7}};
  for (ImageType type : kAllImageTypes) {
    for (int32_t shape = -3; shape <= 7; ++shape) {
      for (uint32_t mode = 0; mode <= 5; ++mode) {
        for (const auto& v : values) {
          const TestImage image(type, 9, 7, 3);
          const cv::Mat before = AsMatWithBorder(image).clone();
          const int32_t status = DrawFlatShape(image, shape, v.data(), 6, mode, 0x00336699);
          const bool throughContext = (mode != 0 && mode != 3) &&
                                      (shape == -2 || shape == 4 || shape == 5 || shape == 6 || shape == 7);
          // The pixel kernels never draw these types; a device context draws them in their display form.
          const bool undrawable = (type == QZ_IMAGE_COMPLEX || type == QZ_IMAGE_RGBU64) && !throughContext;
          if (shape == -1) {
            EXPECT_EQ(status, QZ_ERROR_UNSUPPORTED_SHAPE_MODE);
          } else if (!throughContext && !undrawable) {
            EXPECT_EQ(status, 0) << type << " " << shape << " " << mode;
          }
          // The border keeps its noise.
          const cv::Mat after = AsMatWithBorder(image).clone();
          cv::Mat expected = before.clone();
          AsMat(image).copyTo(expected(cv::Rect(3, 3, 9, 7)));
          EXPECT_TRUE(SamePixels(after, expected)) << type << " " << shape << " " << mode;
          if (undrawable) {
            EXPECT_TRUE(SamePixels(AsMatWithBorder(image), before)) << type << " " << shape;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

// The ellipse walk of the oval kernel as written, over the whole quarter, into a U8 image: a model to hold
// the kernel's pixels against, for boxes that cross the image's edge.
void ModelEllipse(const TestImage& image, int64_t left, int64_t top, int64_t right, int64_t bottom,
                  uint32_t mode) {
  const int64_t lastX = right - 1, lastY = bottom - 1, dx = lastX - left, dy = lastY - top;
  const int64_t s = left + lastX, u = top + lastY, c0 = s / 2 + dx % 2, r0 = u / 2 + dy % 2;
  const double cx = s / 2.0, cy = u / 2.0;
  const auto round = [](double v) {
    const double whole = std::trunc(v);
    return static_cast<int64_t>(v - whole >= 0.5 ? whole + 1 : whole);
  };
  const auto rowAt = [&](int64_t c) {
    const double root = std::sqrt(std::max(double(s - c) * c - double(left) * lastX, 0.0));
    return std::clamp<int64_t>(round(cy + double(dy) / dx * root), top, lastY);
  };
  const auto colAt = [&](int64_t r) {
    const double root = std::sqrt(std::max(double(u - r) * r - double(top) * lastY, 0.0));
    return std::clamp<int64_t>(round(cx + double(dx) / dy * root), left, lastX);
  };
  const bool invert = mode == 3 || mode == 4;
  const auto plot = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    uint8_t& pixel = image.at<uint8_t>(static_cast<int>(x), static_cast<int>(y));
    pixel = invert ? static_cast<uint8_t>(~pixel) : 255;
  };
  const auto plot4 = [&](int64_t x, int64_t y) {
    plot(x, y);
    if (mode == 0 || u - y != y) plot(x, u - y);
    if (mode == 0 || s - x != x) {
      plot(s - x, y);
      if (mode == 0 || u - y != y) plot(s - x, u - y);
    }
  };
  const auto span = [&](int64_t x1, int64_t x2, int64_t y) {
    const int64_t from = std::max<int64_t>(std::min(x1, x2), 0);
    const int64_t to = std::min<int64_t>(std::max(x1, x2), image->width - 1);
    for (int64_t x = from; x <= to; ++x) plot(x, y);
  };
  const auto span2 = [&](int64_t x, int64_t r) {
    span(s - x, x, r);
    if (u - r != r) span(s - x, x, u - r);
  };
  const bool outline = mode == 0 || mode == 3;
  int64_t c = c0, r = lastY, rEnd = r;
  for (;;) {
    if (outline) plot4(c, r);
    const int64_t next = c + 1;
    const int64_t nextRow = next > lastX ? 0 : next < lastX ? rowAt(next) : r0;
    if (!outline && (next > lastX || nextRow != r)) span2(c, r);
    if (next > lastX || r - nextRow >= 2) {
      rEnd = r;
      break;
    }
    c = next, r = nextRow;
  }
  for (int64_t row = r0, p = lastX, x = lastX; row < rEnd;) {
    if (outline) {
      plot4(p, row);
    } else {
      span2(row == r0 ? lastX : colAt(row), row);
    }
    ++row;
    const int64_t nextX = colAt(row);
    if (nextX != x) p -= 1;
    x = nextX;
  }
}

// Ovals much larger than the image are drawn from the rows and columns that meet it, with the pixels of
// the walk over the whole oval.
TEST(ShapeKernels, OvalsFarLargerThanTheImageDrawWhatTheWholeWalkDraws) {
  std::mt19937 random(7);
  int touched = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t reach = std::uniform_int_distribution<int32_t>(0, 3)(random) == 0 ? 200000 : 3000;
    std::uniform_int_distribution<int32_t> coordinate(-reach, reach + 40);
    // Most ovals pass through a point of the image.
    int32_t box[4];
    for (int32_t& v : box) v = coordinate(random);
    if (trial % 4 != 0) {
      const double px = std::uniform_int_distribution<int>(0, 39)(random);
      const double py = std::uniform_int_distribution<int>(0, 29)(random);
      const double cx = coordinate(random), cy = coordinate(random);
      const double a = std::fabs(px - cx) + std::uniform_real_distribution<double>(1, reach)(random);
      const double b = std::max(2.0, std::fabs(py - cy) / std::sqrt(1 - (px - cx) * (px - cx) / (a * a)));
      if (b > 1e9) continue;
      box[0] = int32_t(cx - a), box[1] = int32_t(cy - b), box[2] = int32_t(cx + a), box[3] = int32_t(cy + b);
    }
    if (box[0] > box[2]) std::swap(box[0], box[2]);
    if (box[1] > box[3]) std::swap(box[1], box[3]);
    const bool inside = box[0] >= 0 && box[2] <= 40 && box[1] >= 0 && box[3] <= 30;
    if (box[2] - box[0] < 4 || box[3] - box[1] < 4 || inside) continue;
    // Mode 2 draws an oval only where it covers the image, as a rectangle.
    const uint32_t mode = std::array{0u, 1u, 3u, 4u}[std::uniform_int_distribution<size_t>(0, 3)(random)];
    const TestImage drawn(QZ_IMAGE_U8, 40, 30), model(QZ_IMAGE_U8, 40, 30);
    ClearImage(drawn), ClearImage(model);
    ASSERT_EQ(DrawFlatShape(drawn, QZ_SHAPE_OVAL, box, 4, mode, 0xFFFFFF), 0);
    ModelEllipse(model, box[0], box[1], box[2], box[3], mode);
    const size_t changed = Changed(drawn).size();
    touched += changed > 0 && changed < 40 * 30;
    ASSERT_TRUE(SamePixels(drawn, model))
        << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " mode " << mode;
  }
  EXPECT_GT(touched, 100) << "ovals that pass through the image";
}

// Tall ovals have more visible rows on a side than are found at a time: the walk must carry on across each
// batch, every row of it plotted once, in either half of the image and on both sides of its edge.
TEST(ShapeKernels, TallOvalsDrawEveryRowOfTheirSidesOnce) {
  for (const auto& [width, height, box] : {std::tuple{40, 4200, std::array{1, 2, 39, 4190}},
                                           {48, 2400, std::array{2, -300, 46, 2700}},
                                           {48, 2400, std::array{-20, -2700, 60, 2300}},
                                           {30, 2100, std::array{3, 0, 27, 4100}}}) {
    for (const uint32_t mode : {0u, 3u}) {
      const TestImage drawn(QZ_IMAGE_U8, width, height), model(QZ_IMAGE_U8, width, height);
      ClearImage(drawn), ClearImage(model);
      ASSERT_EQ(DrawFlatShape(drawn, QZ_SHAPE_OVAL, box.data(), 4, mode, 0xFFFFFF), 0);
      ModelEllipse(model, box[0], box[1], box[2], box[3], mode);
      EXPECT_TRUE(SamePixels(drawn, model))
          << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

// The outline points inside an image, found without sweeping the whole oval, are the whole outline's
// points that lie inside it.
TEST(ShapeKernels, ArcsFindTheOutlinePointsInsideTheImageAmongThoseOfTheWholeOval) {
  std::mt19937 random(11);
  int touched = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t reach = trial % 3 == 0 ? 200000 : 3000;
    std::uniform_int_distribution<int32_t> coordinate(-reach, reach);
    const int width = std::uniform_int_distribution<int>(1, 60)(random);
    const int height = std::uniform_int_distribution<int>(1, 60)(random);
    // Through a point of the image, most of them.
    const double px = std::uniform_int_distribution<int>(0, width - 1)(random);
    const double py = std::uniform_int_distribution<int>(0, height - 1)(random);
    const double cx = coordinate(random), cy = coordinate(random);
    const double a = std::fabs(px - cx) + std::uniform_real_distribution<double>(1, reach)(random);
    const double b = std::max(1.0, std::fabs(py - cy) / std::sqrt(1 - (px - cx) * (px - cx) / (a * a)));
    if (b > 1e6) continue;
    int32_t box[4] = {int32_t(cx - a), int32_t(cy - b), int32_t(cx + a), int32_t(cy + b)};
    if (trial % 2) std::swap(box[0], box[1]), std::swap(box[2], box[3]);
    if (box[2] <= box[0] || box[3] <= box[1]) continue;
    std::multiset<std::pair<int, int>> whole, inside;
    for (const QzPoint& p : OvalOutline(box[0], box[1], box[2], box[3])) {
      if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height) whole.insert({p.x, p.y});
    }
    for (const QzPoint& p : OvalOutlineInside(box[0], box[1], box[2], box[3], width, height))
      inside.insert({p.x, p.y});
    touched += !whole.empty();
    ASSERT_EQ(inside, whole) << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << " in " << width
                             << " x " << height;
  }
  EXPECT_GT(touched, 200);
}

// Every small box about the image's corner, thin ones too. A box one row high with an odd negative sum of
// top and bottom, such as {-4, -2, 0, -1}, has its middle row y0 = 1 + (-3) / 2 = 0 below its bottom: the
// column sweep ends on the right edge in row 0, inside the image, and the arc kernel draws that point.
TEST(ShapeKernels, ThinOvalsFindTheOutlinePointsInsideTheImageAmongThoseOfTheWholeOval) {
  for (int32_t left = -6; left <= 3; ++left) {
    for (int32_t top = -6; top <= 3; ++top) {
      for (int32_t width = 1; width <= 6; ++width) {
        for (int32_t height = 1; height <= 6; ++height) {
          std::multiset<std::pair<int, int>> whole, inside;
          for (const QzPoint& p : OvalOutline(left, top, left + width, top + height)) {
            if (p.x >= 0 && p.y >= 0 && p.x < 4 && p.y < 3) whole.insert({p.x, p.y});
          }
          for (const QzPoint& p : OvalOutlineInside(left, top, left + width, top + height, 4, 3))
            inside.insert({p.x, p.y});
          ASSERT_EQ(inside, whole) << left << " " << top << " " << width << " x " << height;
        }
      }
    }
  }
  const int32_t arc[6] = {-4, -2, 0, -1, 45000, 315000};
  const TestImage image(QZ_IMAGE_U8, 10, 9);
  ClearImage(image);
  ASSERT_EQ(DrawFlatShape(image, QZ_SHAPE_ARC, arc, 6, 0, 0xFFFFFF), 0);
  EXPECT_EQ(Changed(image), (PixelSet{{0, 0}}));
}

// However far its coordinates reach, a shape on a small image takes about as long as the image's pixels.
TEST(ShapeKernels, ExtremeCoordinatesCostNoMoreThanTheImage) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const std::vector<std::pair<int32_t, std::vector<int32_t>>> shapes = {
      {QZ_SHAPE_OVAL, {kMin, 0, kMax, 40}},
      {QZ_SHAPE_OVAL, {0, kMin, 40, kMax}},
      {QZ_SHAPE_OVAL, {kMin, kMin, kMax, kMax}},
      {QZ_SHAPE_OVAL, {kMin, -1000000000, 30, 1000000000}},
      {QZ_SHAPE_OVAL, {-1832991928, -1832991928, 314491719, 314491719}},
      {QZ_SHAPE_ARC, {kMin, kMin, kMax, kMax, 0, 90000}},
      {QZ_SHAPE_ARC, {kMin, 0, kMax, 40, 1000, 300000}},
      {QZ_SHAPE_ARC, {-2147483000, -1073741824, 40, 1073741824, 300000, 60000}},
      {QZ_SHAPE_ARC, {-1832991928, -1832991928, 314491719, 314491719, 300000, 60000}},
      {QZ_SHAPE_ANNULUS, {25, 25, 0, kMax, 0, 90000}},
      {QZ_SHAPE_ANNULUS, {25, 25, 1000000000, 2000000000, 10000, 350000}},
      {QZ_SHAPE_ANNULUS, {kMin, kMax, kMax, kMax, kMin, kMax}},
      {QZ_SHAPE_LINE, {kMin, kMin, kMax, kMax}},
      {QZ_SHAPE_RECTANGLE, {kMin, kMin, kMax, kMax}},
      {QZ_SHAPE_POLYGON, {kMin, kMin, kMax, 0, 0, kMax}},
      {QZ_SHAPE_POLYLINE, {kMin, kMin, kMax, 0, 0, kMax}},
      {QZ_SHAPE_ROTATED_RECTANGLE, {kMin, kMin, kMax, kMax, 30000}},
      {QZ_SHAPE_ROTATED_RECTANGLE, {kMin, kMin, kMax, kMax, kMax}},
      {QZ_SHAPE_CROSS, {kMax, kMin}},
      {QZ_SHAPE_POINT, {kMin, kMax}},
  };
  for (ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_RGB32}) {
    for (const auto& [shape, values] : shapes) {
      for (uint32_t mode = 0; mode <= 4; ++mode) {
        const TestImage image(type, 50, 50);
        const auto start = std::chrono::steady_clock::now();
        DrawFlatShape(image, shape, values.data(), static_cast<int32_t>(values.size()), mode, 0xFF0000);
        const auto taken = std::chrono::steady_clock::now() - start;
        EXPECT_LT(taken, std::chrono::seconds(1))
            << "shape " << shape << " mode " << mode << " " << values[0];
      }
    }
  }
}

// The column sweep of an outline whose factors single precision rounds leaps over the columns that cannot
// stop it; it stops where a walk over every column does, at the first step down by two rows, with the
// same last row. Ovals up to millions of pixels wide anywhere in the coordinate range, flat or tall.
TEST(ShapeKernels, TheColumnSweepStopsWhereAWalkOverEveryColumnStops) {
  std::mt19937_64 random(23);
  const auto logUniform = [&](double bits) {
    return std::floor(std::exp2(std::uniform_real_distribution<>(0, bits)(random)));
  };
  for (int round = 0; round < 60; ++round) {
    const double halfWidth = logUniform(22) + 1, halfHeight = logUniform(round % 3 ? 31 : 22) + 1;
    const double cx =
        std::uniform_real_distribution<>(-2147483647.0 + halfWidth, 2147483647.0 - halfWidth)(random);
    const double cy = std::uniform_real_distribution<>(-2147483647.0, 2147483647.0)(random);
    const int64_t left = int64_t(cx - halfWidth), right = int64_t(cx + halfWidth);
    const int64_t top = std::max<int64_t>(INT32_MIN, int64_t(cy - halfHeight)),
                  bottom = std::min<int64_t>(INT32_MAX, int64_t(cy + halfHeight));
    if (bottom - top < 1) continue;
    // Each column's row, as the outline defines it.
    const int64_t sumX = left + right, sumY = top + bottom, x0 = (right - left) % 2 + sumX / 2;
    const double lr = double(left) * double(right), hw = double(bottom - top) / double(right - left);
    const auto rowOf = [&](int64_t x) -> int64_t {
      if (x >= right) return (bottom - top) % 2 + sumY / 2;
      const double radicand = std::max(double(float(sumX - x) * float(x)) - lr, 0.0);
      return std::min<int64_t>(RoundHalfUpTruncating(std::sqrt(radicand) * hw + sumY * 0.5), bottom);
    };
    int64_t x = x0 + 1, y = bottom;
    while (x <= right && y - rowOf(x) <= 1) y = rowOf(x++);
    const OvalSweeps sweeps{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    ASSERT_EQ(sweeps.Columns(), x - x0) << left << " " << top << " " << right << " " << bottom;
    EXPECT_EQ(sweeps.Rows(), std::max<int64_t>(y - ((bottom - top) % 2 + sumY / 2), 0)) << left << " " << top;
  }
}

// Huge ovals and arcs whose outlines single precision rounds, so that the column sweep must find where it
// stops without visiting each change of the rounded products: each takes milliseconds. Where they cross a
// small image their edge is straight: the left edge of an oval billions of rows tall, or the diagonal where
// an outline billions of pixels across turns from its column sweep to its row sweep. The first ones meet
// the image nowhere. The offsets of the diagonals were recorded from a walk over every change of rounding.
TEST(ShapeKernels, HugeOvalsAndArcsFindWhereTheirSweepsStopInMilliseconds) {
  const auto diagonal = [](int sum, int from, int to) {
    PixelSet set;
    for (int x = from; x <= to; ++x) set.insert({x, sum - x});
    return set;
  };
  const struct {
    int32_t shape;
    std::vector<int32_t> values;
    PixelSet pixels;
  } cases[] = {
      {QZ_SHAPE_ARC, {1000000000, 39, -285, -21254360, 319083, 277816}, {}},
      {QZ_SHAPE_ARC, {-762491930, 689795493, 1000000000, -209, 335687, 12765}, {}},
      {QZ_SHAPE_ARC, {INT32_MIN, INT32_MIN, INT32_MAX, 1949696975, 1000, 359000}, {}},
      {QZ_SHAPE_ARC, {10, -1000000000, 2000000010, 1000000000, 90000, 270000}, Columns({10}, 0, 49)},
      {QZ_SHAPE_OVAL, {10, INT32_MIN, 1324994598, INT32_MAX}, Columns({10}, 0, 49)},
      {QZ_SHAPE_ARC, {-1894427165, -723606772, 105572834, 276393227, 1000, 359000}, diagonal(50, 1, 49)},
      {QZ_SHAPE_ARC, {-1832991923, -1832991923, 314491724, 314491724, 1000, 359000}, diagonal(50, 1, 49)},
      {QZ_SHAPE_OVAL,
       {-1894427165, -723606772, 105572834, 276393227},
       diagonal(48, 0, 48) + PixelSet{{49, 0}}},
      {QZ_SHAPE_OVAL, {-1832991923, -1832991923, 314491724, 314491724}, diagonal(49, 0, 49)},
  };
  for (const auto& c : cases) {
    for (uint32_t mode : {0u, 3u}) {
      const TestImage image(QZ_IMAGE_U8, 50, 50);
      ClearImage(image);
      const auto start = std::chrono::steady_clock::now();
      ASSERT_EQ(DrawFlatShape(image, c.shape, c.values.data(), static_cast<int32_t>(c.values.size()), mode,
                              0xFFFFFF),
                0);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.values[0];
      EXPECT_EQ(Changed(image), c.pixels) << c.shape << " " << c.values[0] << " mode " << mode;
    }
  }
}

// An oval two billion pixels across whose right edge crosses the image at column 176: so far from its
// centre's rows the edge is straight, so every row fills columns 0 to 175 and the outline is column 175.
TEST(ShapeKernels, AHugeOvalWhoseEdgeCrossesTheImageDoesNotCoverIt) {
  const int32_t box[4] = {INT32_MIN + 300, INT32_MIN + 250, 176, INT32_MAX - 200};
  for (uint32_t mode : {1u, 3u, 4u}) {
    const TestImage image(QZ_IMAGE_U8, 200, 200);
    ClearImage(image);
    ASSERT_EQ(DrawFlatShape(image, QZ_SHAPE_OVAL, box, 4, mode, 0xFFFFFF), 0);
    PixelSet expected;
    for (int x = mode == 3 ? 175 : 0; x <= 175; ++x) expected = expected + Columns({x}, 0, 199);
    EXPECT_EQ(Changed(image), expected) << "mode " << mode;
  }
}

// An oval whose curve passes exactly through a corner of the image, all four corners on or inside it:
// (2 * 49 - 2)^2 * 39^2 + (2 * 8 - 1)^2 * 104^2 = 104^2 * 39^2 for the first box, and its mirror for the
// second. A corner on the curve counts as inside, so the oval covers the image: outlines draw nothing, the
// other modes draw the whole image as a rectangle.
TEST(ShapeKernels, AnOvalThroughACornerOfTheImageCoversIt) {
  for (const auto& box : {std::array{-51, -19, 54, 21}, std::array{-4, -19, 101, 21}}) {
    for (uint32_t mode = 0; mode <= 4; ++mode) {
      const TestImage image(QZ_IMAGE_U8, 50, 9);
      ClearImage(image);
      ASSERT_EQ(DrawFlatShape(image, QZ_SHAPE_OVAL, box.data(), 4, mode, 0xFFFFFF), 0);
      EXPECT_EQ(Changed(image).size(), mode == 0 || mode == 3 ? 0u : 50u * 9u) << box[0] << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace qz::test
