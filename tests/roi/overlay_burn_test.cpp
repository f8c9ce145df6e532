// Moving overlays with the picture: burning an item and then flipping, transposing or turning the pixels
// gives, within a pixel, what moving the item and then burning it gives.
#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgproc.hpp>

#include "core/guard.h"

#include "roi/overlay/bitmap_item.h"
#include "roi/overlay_support.h"
#include "support/images.h"

namespace qz {
namespace {

using test::TestImage;

constexpr int kWidth = 40, kHeight = 30;
constexpr uint32_t kWhite = 0x00FFFFFF;

struct Shape {
  const char* name;
  int32_t code;
  std::vector<double> values;
};

const Shape kShapes[] = {
    {"cross", QZ_SHAPE_CROSS, {7, 5}},
    {"arc", QZ_SHAPE_ARC, {4, 3, 30, 20, 20000, 150000}},
    {"line", QZ_SHAPE_LINE, {3, 4, 33, 17}},
    {"rectangle", QZ_SHAPE_RECTANGLE, {5, 4, 22, 13}},
    {"oval", QZ_SHAPE_OVAL, {6, 3, 31, 18}},
    {"point", QZ_SHAPE_POINT, {9, 6}},
    {"polygon", QZ_SHAPE_POLYGON, {3, 3, 25, 6, 12, 20}},
    {"polyline", QZ_SHAPE_POLYLINE, {2, 20, 10, 3, 30, 12, 36, 25}},
    {"annulus", QZ_SHAPE_ANNULUS, {18, 13, 4, 9, 30000, 200000}},
    {"rotated rectangle", QZ_SHAPE_ROTATED_RECTANGLE, {8, 6, 26, 16, 30000}},
};

TestImage BlackImage(int width, int height) {
  TestImage image(QZ_IMAGE_RGB32, width, height);
  const uint32_t black = 0;
  EXPECT_EQ(FillImage(image, &black), QZ_OK);
  return image;
}

// An image of `width` x `height` whose overlays hold `item` in a group that moves with the picture.
TestImage ImageWith(int width, int height, std::unique_ptr<OverlayItem> item) {
  TestImage image = BlackImage(width, height);
  const auto overlays = GetOrCreateImOverlayExtraInfo(*image);
  item->target = image.get();
  AddItemToGroup(overlays->groups, {}, std::move(item), {2, 2, 2, 2});
  return image;
}

// Burns every item of the image's overlays and returns the painted pixels as a mask.
cv::Mat Burned(const TestImage& image) {
  for (const OverlayGroup& group : test::GroupsOf(image)) {
    for (const auto& item : group.items) EXPECT_EQ(StatusOf([&] { item->DrawToImage(); }), QZ_OK);
  }
  cv::Mat channels[4];
  cv::split(test::AsMat(image), channels);
  return channels[0] != 0;
}

// Every pixel of `a` has a pixel of `b` beside it or on it.
bool WithinAPixel(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat near;
  cv::dilate(b, near, cv::Mat::ones(3, 3, CV_8U));
  return cv::countNonZero(a & ~near) == 0;
}

struct Motion {
  const char* name;
  bool transposes;
  std::function<int32_t(const Image*, Image*)> move;
  std::function<cv::Mat(const cv::Mat&)> movePixels;
};

cv::Mat Flipped(const cv::Mat& mask, int code) {
  cv::Mat flipped;
  cv::flip(mask, flipped, code);
  return flipped;
}

cv::Mat Transposed(const cv::Mat& mask) {
  cv::Mat transposed;
  cv::transpose(mask, transposed);
  return transposed;
}

cv::Mat Turned(const cv::Mat& mask, int code) {
  cv::Mat turned;
  cv::rotate(mask, turned, code);
  return turned;
}

const Motion kMotions[] = {
    {"flip rows", false, [](const Image* s, Image* d) { return SymmetryAndDuplicateImOverlays(s, d, 0); },
     [](const cv::Mat& m) { return Flipped(m, 0); }},
    {"flip columns", false, [](const Image* s, Image* d) { return SymmetryAndDuplicateImOverlays(s, d, 1); },
     [](const cv::Mat& m) { return Flipped(m, 1); }},
    {"flip both", false, [](const Image* s, Image* d) { return SymmetryAndDuplicateImOverlays(s, d, 2); },
     [](const cv::Mat& m) { return Flipped(m, -1); }},
    {"transpose", true, [](const Image* s, Image* d) { return SymmetryAndDuplicateImOverlays(s, d, 3); },
     [](const cv::Mat& m) { return Transposed(m); }},
    {"other transpose", true,
     [](const Image* s, Image* d) { return SymmetryAndDuplicateImOverlays(s, d, 4); },
     [](const cv::Mat& m) { return Flipped(Transposed(m), -1); }},
    {"half turn", false,
     [](const Image* s, Image* d) { return RotateAndDuplicateImOverlays(s, d, 180, 1, 0, 0); },
     [](const cv::Mat& m) { return Turned(m, cv::ROTATE_180); }},
    // A quarter turn about the centre of the turned image, after a shift that puts the two centres
    // together.
    {"quarter turn", true,
     [](const Image* s, Image* d) {
       return RotateAndDuplicateImOverlays(s, d, 90, 0, (kWidth - kHeight) / 2, (kHeight - kWidth) / 2);
     },
     [](const cv::Mat& m) { return Turned(m, cv::ROTATE_90_COUNTERCLOCKWISE); }},
};

void ExpectCommutes(const char* name, std::function<std::unique_ptr<OverlayItem>()> make) {
  for (const Motion& motion : kMotions) {
    SCOPED_TRACE(std::string(name) + ", " + motion.name);
    const TestImage source = ImageWith(kWidth, kHeight, make());
    const cv::Mat burnedThenMoved = motion.movePixels(Burned(source));
    const int width = motion.transposes ? kHeight : kWidth, height = motion.transposes ? kWidth : kHeight;
    const TestImage moved = BlackImage(width, height);
    ASSERT_EQ(motion.move(source, moved), QZ_OK);
    const cv::Mat movedThenBurned = Burned(moved);
    ASSERT_GT(cv::countNonZero(movedThenBurned), 0);
    EXPECT_TRUE(WithinAPixel(movedThenBurned, burnedThenMoved));
    EXPECT_TRUE(WithinAPixel(burnedThenMoved, movedThenBurned));
  }
}

TEST(OverlayMotion, EveryShapeMovesWithThePicture) {
  for (const Shape& shape : kShapes) {
    ShapeStyle style;
    style.color = kWhite;
    ExpectCommutes(shape.name, [&] {
      return std::make_unique<OverlayShapeItem>(shape.code, std::span<const double>(shape.values), style);
    });
  }
}

TEST(OverlayMotion, BitmapsMoveWithThePicture) {
  // Opaque but for a corner of 3 x 3 transparent pixels, which shows where the bitmap's corner went.
  constexpr uint32_t kRows = 6, kColumns = 8, kTransparent = 0xFF000000;
  std::vector<uint32_t> pixels(kRows * kColumns, kWhite);
  for (uint32_t y = 0; y < 3; ++y) std::fill_n(pixels.begin() + y * kColumns, 3, kTransparent);
  ExpectCommutes("bitmap",
                 [&] { return std::make_unique<OverlayBitmapItem>(5, 4, pixels, kRows, kColumns); });
}

}  // namespace
}  // namespace qz
