// Regions into masks: the listed cases, shapes against OpenCV and closed formulas, and the edges of the
// mask kept whatever the region holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>

#include "roi_support.h"
#include "support/allocation.h"
#include "support/images.h"

namespace qz::test {
namespace {

constexpr uint8_t kIn = 200, kOut = 7;

cv::Mat MaskOf(const TestImage& mask) { return AsMat(mask).clone(); }

// Every pixel that differs from `reference` (0 or 255) lies within a pixel of the reference's boundary.
testing::AssertionResult NearReference(const cv::Mat& mask, const cv::Mat& reference) {
  if (mask.size() != reference.size()) return testing::AssertionFailure() << "size " << mask.size();
  int differing = 0;
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      const uint8_t value = mask.at<uint8_t>(y, x);
      if (value != kIn && value != kOut)
        return testing::AssertionFailure() << "value " << int(value) << " at " << x << "," << y;
      if ((value == kIn) == (reference.at<uint8_t>(y, x) != 0)) continue;
      ++differing;
      bool nearEdge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = std::clamp(x + dx, 0, mask.cols - 1), ny = std::clamp(y + dy, 0, mask.rows - 1);
          nearEdge |= (reference.at<uint8_t>(ny, nx) != 0) != (reference.at<uint8_t>(y, x) != 0);
        }
      if (!nearEdge) return testing::AssertionFailure() << "differs at " << x << "," << y;
    }
  }
  return testing::AssertionSuccess() << differing << " boundary pixels differ";
}

bool IsPolygonOrPolyline(ROIType shape) {
  return shape == QZ_ROI_POLYGON || shape == QZ_ROI_CLOSED_FREEHAND || shape == QZ_ROI_BROKEN_LINE ||
         shape == QZ_ROI_FREEHAND_LINE;
}

int32_t ToMask(const TestImage& mask, int32_t width, int32_t height, const ROI* roi,
               uint32_t* beyond = nullptr) {
  return ROIToMaskImpl2(mask, width, height, roi, kIn, kOut, beyond);
}

TEST(Masks, TheListedCases) {
  const TestImage mask(QZ_IMAGE_U8, 1, 1, 2);
  const TestImage grey16(QZ_IMAGE_I16, 3, 3);
  const OwnedRoi roi = NewRoi();
  EXPECT_EQ(ToMask(grey16, 8, 8, roi.get()), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(grey16->width, 3);

  ASSERT_EQ(ToMask(mask, 8, 8, roi.get()), 0);
  EXPECT_EQ(cv::countNonZero(MaskOf(mask) != kIn), 0);
  EXPECT_EQ(ToMask(mask, -1, -1, roi.get()), QZ_ERROR_INVALID_ROI);

  AddContour(roi.get(), QZ_ROI_RECTANGLE, {10, 20, 15, 23}, QZ_CONTOUR_EXCLUDED);
  ASSERT_EQ(ToMask(mask, -1, -1, roi.get()), 0);
  EXPECT_EQ(mask->width, 5);
  EXPECT_EQ(mask->height, 3);
  EXPECT_EQ(mask->offsetX, 10);
  EXPECT_EQ(mask->offsetY, 20);
  EXPECT_EQ(cv::countNonZero(MaskOf(mask) != kIn), 0);  // a lone cut-out rectangle paints inside
  AddContour(roi.get(), QZ_ROI_POINT, {30, 30});
  ASSERT_EQ(ToMask(mask, 40, 40, roi.get()), 0);
  EXPECT_EQ(cv::countNonZero(MaskOf(mask) == 0), 15);  // with another contour it paints 0

  const OwnedRoi empty = NewRoi();
  AddContour(empty.get(), QZ_ROI_RECTANGLE, {4, 4, 4, 9});
  EXPECT_EQ(ToMask(mask, 8, 8, empty.get()), QZ_ERROR_INVALID_ROI);
  EXPECT_EQ(cv::countNonZero(MaskOf(mask)), 0);

  const OwnedRoi line = NewRoi();
  AddContour(line.get(), QZ_ROI_LINE, {0, 0, 3, 0});
  AddContour(line.get(), QZ_ROI_POINT, {5, 5});
  ASSERT_EQ(ToMask(mask, 6, 6, line.get()), 0);
  EXPECT_EQ(mask.at<uint8_t>(2, 0), kIn);
  EXPECT_EQ(mask.at<uint8_t>(3, 0), kOut);

  // The marker avoids both values.
  const OwnedRoi triangle = NewRoi(), open = NewRoi();
  AddContour(triangle.get(), QZ_ROI_POLYGON, {1, 1, 8, 1, 1, 8, 1, 1});
  AddContour(open.get(), QZ_ROI_POLYGON, {1, 1, 8, 1, 1, 8});
  for (const auto& [in, out] : std::vector<std::pair<uint8_t, uint8_t>>{{1, 2}, {2, 3}, {3, 1}, {255, 0}}) {
    const TestImage closedMask(QZ_IMAGE_U8, 1, 1), openMask(QZ_IMAGE_U8, 1, 1);
    ASSERT_EQ(ROIToMaskImpl2(closedMask, 10, 10, triangle.get(), in, out, nullptr), 0);
    ASSERT_EQ(ROIToMaskImpl2(openMask, 10, 10, open.get(), in, out, nullptr), 0);
    EXPECT_TRUE(SamePixels(AsMat(closedMask), AsMat(openMask)));
    EXPECT_EQ(cv::countNonZero(AsMat(closedMask) == in), 36);  // boundary and interior: 8 + 7 + ... + 1
  }

  const OwnedRoi ring = NewRoi();
  AddContour(ring.get(), QZ_ROI_ANNULUS, {10, 10, 4, 5, 0, 0});
  AddContour(ring.get(), QZ_ROI_POINT, {0, 0});
  ASSERT_EQ(ToMask(mask, 21, 21, ring.get()), 0);
  EXPECT_EQ(mask.at<uint8_t>(10, 10), kOut);  // only the outline
  EXPECT_EQ(mask.at<uint8_t>(15, 10), kIn);
  ring->firstContour->values[2] = 5;
  EXPECT_EQ(ToMask(mask, 21, 21, ring.get()), QZ_ERROR_INVALID_ROI);

  // Three pixels left of the mask: cut away, and reported.
  const OwnedRoi left = NewRoi();
  AddContour(left.get(), QZ_ROI_POLYGON, {-3, 2, 5, 2, 5, 6, -3, 6, -3, 2});
  AddContour(left.get(), QZ_ROI_POINT, {9, 9});
  uint32_t beyond = 0;
  ASSERT_EQ(ToMask(mask, 10, 10, left.get(), &beyond), 0);
  EXPECT_EQ(beyond, 1u);
  EXPECT_EQ(cv::countNonZero(MaskOf(mask)(cv::Rect(0, 2, 6, 5)) == kIn), 30);
  EXPECT_EQ(mask.at<uint8_t>(6, 2), kOut);

  // A rotated rectangle of angle 0 paints as the rectangle.
  const OwnedRoi rect = NewRoi(), rotated = NewRoi();
  AddContour(rect.get(), QZ_ROI_RECTANGLE, {2, 3, 7, 9});
  AddContour(rotated.get(), QZ_ROI_ROTATED_RECTANGLE, {2, 3, 7, 9, 0});
  const TestImage other(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(ToMask(mask, 12, 12, rect.get()), 0);
  ASSERT_EQ(ToMask(other, 12, 12, rotated.get()), 0);
  EXPECT_TRUE(SamePixels(AsMat(mask), AsMat(other)));
  EXPECT_EQ(cv::countNonZero(AsMat(mask) == kIn), 30);
}

TEST(Masks, PolygonsMatchOpenCVExceptAtTheBoundary) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const int n = 3 + round % 7;
    std::vector<cv::Point> points;
    std::vector<int32_t> values;
    for (int i = 0; i < n; ++i) {
      // A star-shaped polygon about the centre, so that its edges never cross.
      const double angle = 2 * std::numbers::pi * (i + std::uniform_real_distribution<>(0, 0.8)(random)) / n;
      const double radius = std::uniform_real_distribution<>(10, 60)(random);
      points.emplace_back(int(64 + radius * std::cos(angle)), int(64 - radius * std::sin(angle)));
      values.insert(values.end(), {points.back().x, points.back().y});
    }
    values.insert(values.end(), {values[0], values[1]});
    const OwnedRoi roi = NewRoi();
    AddContour(roi.get(), QZ_ROI_POLYGON, values);
    AddContour(roi.get(), QZ_ROI_POINT, {0, 0});
    const TestImage mask(QZ_IMAGE_U8, 1, 1);
    ASSERT_EQ(ToMask(mask, 128, 128, roi.get()), 0);
    cv::Mat reference = cv::Mat::zeros(128, 128, CV_8U);
    cv::fillPoly(reference, std::vector<std::vector<cv::Point>>{points}, 255, cv::LINE_8);
    reference.at<uint8_t>(0, 0) = 255;
    EXPECT_TRUE(NearReference(MaskOf(mask), reference)) << round;
  }
}

TEST(Masks, OvalsRingsAndRotatedRectanglesMatchTheirFormulas) {
  const struct {
    ROIType shape;
    std::vector<int32_t> values;
    std::function<bool(double, double)> inside;
  } cases[] = {
      {QZ_ROI_OVAL,
       {10, 20, 91, 61},
       [](double x, double y) { return std::pow((x - 50) / 40, 2) + std::pow((y - 40) / 20, 2) <= 1; }},
      {QZ_ROI_OVAL, {-30, -30, 31, 31}, [](double x, double y) { return x * x + y * y <= 900; }},
      {QZ_ROI_ANNULUS,
       {60, 60, 20, 40, 0, 0},
       [](double x, double y) {
         const double r = std::hypot(x - 60, y - 60);
         return r >= 20 && r <= 40;
       }},
      {QZ_ROI_ANNULUS,
       {60, 60, 10, 50, 30000, 120000},
       [](double x, double y) {
         const double r = std::hypot(x - 60, y - 60), a = std::atan2(60 - y, x - 60) * 180 / std::numbers::pi;
         return r >= 10 && r <= 50 && a >= 30 && a <= 120;
       }},
      {QZ_ROI_ROTATED_RECTANGLE,
       {20, 40, 100, 80, 30000},
       [](double x, double y) {
         const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
         const double u = (x - 59.5) * c - (y - 59.5) * s, v = (x - 59.5) * s + (y - 59.5) * c;
         return std::fabs(u) <= 39.5 && std::fabs(v) <= 19.5;
       }},
  };
  for (const auto& c : cases) {
    const OwnedRoi roi = NewRoi();
    AddContour(roi.get(), c.shape, c.values);
    AddContour(roi.get(), QZ_ROI_POINT, {0, 0});
    const TestImage mask(QZ_IMAGE_U8, 1, 1);
    ASSERT_EQ(ToMask(mask, 128, 128, roi.get()), 0);
    cv::Mat reference(128, 128, CV_8U);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) reference.at<uint8_t>(y, x) = c.inside(x, y) ? 255 : 0;
    reference.at<uint8_t>(0, 0) = 255;
    EXPECT_TRUE(NearReference(MaskOf(mask), reference)) << c.shape;
  }
}

// The shapes that once wrote outside the mask, left stale rectangles behind or reported failures as success.
TEST(Masks, MendedCases) {
  // Paints twice, the second time into a mask of the right size whose border holds a guard value.
  const auto guarded = [](int32_t width, int32_t height, ROI* roi) {
    const TestImage mask(QZ_IMAGE_U8, 1, 1, 3);
    EXPECT_EQ(ToMask(mask, width, height, roi), 0);
    AsMatWithBorder(mask).setTo(99);
    const int32_t status = ToMask(mask, width, height, roi);
    const cv::Mat inner = AsMat(mask).clone();
    AsMat(mask).setTo(99);
    EXPECT_EQ(cv::countNonZero(AsMatWithBorder(mask) != 99), 0) << "the border changed";
    return std::pair(status, inner);
  };

  // A stale rectangle: the region has grown since it was set.
  const OwnedRoi stale = NewRoi();
  AddContour(stale.get(), QZ_ROI_POLYGON, {0, 0, 40, 0, 40, 40, 0, 40, 0, 0});
  AddContour(stale.get(), QZ_ROI_OVAL, {-20, -20, 60, 60});
  AddContour(stale.get(), QZ_ROI_ANNULUS, {5, 5, 3, 50, 0, 0});
  AddContour(stale.get(), QZ_ROI_ROTATED_RECTANGLE, {-10, -10, 50, 30, 45000});
  AddContour(stale.get(), QZ_ROI_RECTANGLE, {-5, -5, 90, 90});
  SetROIBoundingRect(stale.get(), 10, 10, 14, 13);
  auto [status, pixels] = guarded(-1, -1, stale.get());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cv::countNonZero(pixels == kIn), 12);

  // A narrow ring far from its stated extents.
  const OwnedRoi narrow = NewRoi();
  AddContour(narrow.get(), QZ_ROI_ANNULUS, {3, 3, 30, 31, 10000, 350000});
  AddContour(narrow.get(), QZ_ROI_POINT, {3, 3});
  std::tie(status, pixels) = guarded(7, 7, narrow.get());
  EXPECT_EQ(status, 0);

  // A rotated rectangle in a mask of one pixel.
  const OwnedRoi tiny = NewRoi();
  AddContour(tiny.get(), QZ_ROI_ROTATED_RECTANGLE, {-2, -2, 9, 9, 0});
  AddContour(tiny.get(), QZ_ROI_POINT, {0, 0});
  std::tie(status, pixels) = guarded(1, 1, tiny.get());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(pixels.at<uint8_t>(0, 0), kIn);
  const OwnedRoi special = NewRoi();
  AddContour(special.get(), QZ_ROI_ROTATED_RECTANGLE, {-2, -2, 9, 9, 0});
  const TestImage one(QZ_IMAGE_U8, 1, 1, 2);
  ASSERT_EQ(ToMask(one, 1, 1, special.get()), 0);
  EXPECT_EQ(cv::countNonZero(AsMatWithBorder(one) == kIn), 1);

  // Points and segments that start beyond a given mask and its border, but within the region's own
  // rectangle and border, are painted as far as they reach into the mask.
  const OwnedRoi across = NewRoi();
  AddContour(across.get(), QZ_ROI_LINE, {-8, 4, 5, 4});
  AddContour(across.get(), QZ_ROI_POINT, {-9, -9});
  std::tie(status, pixels) = guarded(10, 10, across.get());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cv::countNonZero(pixels == kIn), 5);
  EXPECT_EQ(cv::countNonZero(pixels(cv::Rect(0, 4, 5, 1)) == kIn), 5);
  // Beyond the rectangle that the region states they are refused, whether or not it reaches past the mask.
  for (const QzRect stated : {QzRect{0, 0, 6, 5}, QzRect{-2, -2, 11, 11}}) {
    SetROIBoundingRect(across.get(), stated.left, stated.top, stated.right, stated.bottom);
    const TestImage refused(QZ_IMAGE_U8, 1, 1, 3);
    EXPECT_EQ(ToMask(refused, 10, 10, across.get()), QZ_ERROR_INVALID_COORDINATE) << stated.left;
    EXPECT_EQ(cv::countNonZero(AsMat(refused)), 0);
  }

  // Corners a pixel apart far from the origin stay apart.
  const OwnedRoi far = NewRoi();
  AddContour(far.get(), QZ_ROI_ROTATED_RECTANGLE, {20000, 5, 20002, 9, 0});
  AddContour(far.get(), QZ_ROI_POINT, {0, 0});
  const TestImage wide(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(ToMask(wide, 20010, 12, far.get()), 0);
  EXPECT_EQ(cv::countNonZero(AsMat(wide)(cv::Rect(19990, 0, 20, 12)) == kIn), 8);

  // Too few values for the shape, and an empty polygon.
  const struct {
    ROIType shape;
    std::vector<int32_t> values;
    int32_t status;
  } counts[] = {{QZ_ROI_LINE, {1, 1}, QZ_ERROR_INVALID_ROI},
                {QZ_ROI_POLYGON, {1}, QZ_ERROR_INVALID_ROI},
                {QZ_ROI_BROKEN_LINE, {1}, QZ_ERROR_INVALID_ROI},
                {QZ_ROI_ANNULUS, {1, 1, 2, 3}, QZ_ERROR_INVALID_ROI},
                {QZ_ROI_POLYGON, {}, 0},
                {QZ_ROI_BROKEN_LINE, {}, 0},
                {QZ_ROI_LINE, {50, 50, 60, 60}, 0}};
  for (const auto& c : counts) {
    const OwnedRoi roi = NewRoi();
    AddContour(roi.get(), c.shape, c.values);
    AddContour(roi.get(), QZ_ROI_POINT, {1, 1});
    const TestImage mask(QZ_IMAGE_U8, 1, 1, 2);
    EXPECT_EQ(ToMask(mask, 8, 8, roi.get()), c.status) << c.shape;
    if (c.status != 0) {
      EXPECT_EQ(cv::countNonZero(AsMat(mask)), 0) << c.shape;
    }
  }

  // An odd last value of a polygon or polyline is no point and is ignored.
  for (const ROIType shape :
       {QZ_ROI_POLYGON, QZ_ROI_CLOSED_FREEHAND, QZ_ROI_BROKEN_LINE, QZ_ROI_FREEHAND_LINE}) {
    for (const std::vector<int32_t>& even : {std::vector<int32_t>{1, 1}, {1, 1, 6, 2, 3, 7}}) {
      std::vector<int32_t> odd = even;
      odd.push_back(5);
      const OwnedRoi evenRoi = NewRoi(), oddRoi = NewRoi();
      AddContour(evenRoi.get(), shape, even);
      AddContour(oddRoi.get(), shape, odd);
      for (ROI* roi : {evenRoi.get(), oddRoi.get()}) AddContour(roi, QZ_ROI_POINT, {0, 0});
      const TestImage evenMask(QZ_IMAGE_U8, 1, 1), oddMask(QZ_IMAGE_U8, 1, 1);
      ASSERT_EQ(ToMask(evenMask, 8, 8, evenRoi.get()), 0);
      ASSERT_EQ(ToMask(oddMask, 8, 8, oddRoi.get()), 0) << shape << " of " << odd.size();
      EXPECT_TRUE(SamePixels(AsMat(evenMask), AsMat(oddMask))) << shape << " of " << odd.size();
      if (even.size() > 2) {
        EXPECT_GT(cv::countNonZero(AsMat(oddMask) == kIn), 4) << shape;
      }
    }
  }

  // A region that the mask cannot hold in memory, and an oval that cannot be copied.
  const OwnedRoi oval = NewRoi();
  AddContour(oval.get(), QZ_ROI_OVAL, {0, 0, 30, 20});
  AddContour(oval.get(), QZ_ROI_POINT, {1, 1});
  const TestImage mask(QZ_IMAGE_U8, 40, 40);
  for (int64_t n = 0;; ++n) {
    const FailingAllocation failing(n);
    const int32_t result = ToMask(mask, 40, 40, oval.get());
    if (!failing.happened()) {
      EXPECT_EQ(result, 0);
      break;
    }
    EXPECT_TRUE(result == QZ_ERROR_OUT_OF_MEMORY || result == QZ_ERROR_MEMORY) << n;
    EXPECT_EQ(cv::countNonZero(AsMat(mask)), 0) << n;
  }
}

// A region of one to four random contours of the given shape and others, with its rectangle up to date.
OwnedRoi RandomRegion(std::mt19937& random, ROIType shape, int32_t low, int32_t high, int32_t radii = 15) {
  const auto coordinate = [&] { return std::uniform_int_distribution<int32_t>(low, high)(random); };
  constexpr ROIType kShapes[] = {QZ_ROI_POINT,         QZ_ROI_LINE,
                                 QZ_ROI_RECTANGLE,     QZ_ROI_OVAL,
                                 QZ_ROI_POLYGON,       QZ_ROI_CLOSED_FREEHAND,
                                 QZ_ROI_ANNULUS,       QZ_ROI_BROKEN_LINE,
                                 QZ_ROI_FREEHAND_LINE, QZ_ROI_ROTATED_RECTANGLE};
  OwnedRoi roi = NewRoi();
  const int contours = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < contours; ++i) {
    const ROIType kind = i == 0 ? shape : kShapes[random() % std::size(kShapes)];
    std::vector<int32_t> values;
    const bool points = IsPolygonOrPolyline(kind);
    const int count = kind == QZ_ROI_POINT               ? 2
                      : kind == QZ_ROI_ANNULUS           ? 6
                      : kind == QZ_ROI_ROTATED_RECTANGLE ? 5
                      : points                           ? 2 * static_cast<int>(1 + random() % 6)
                                                         : 4;
    for (int k = 0; k < count; ++k) values.push_back(coordinate());
    if (kind == QZ_ROI_ANNULUS) {
      values[2] = static_cast<int32_t>(random() % radii);
      values[3] = values[2] + 1 + static_cast<int32_t>(random() % radii);
      values[4] = static_cast<int32_t>(random() % 360000),
      values[5] = static_cast<int32_t>(random() % 360000);
    }
    if (kind == QZ_ROI_RECTANGLE || kind == QZ_ROI_OVAL) {
      if (values[0] > values[2]) std::swap(values[0], values[2]);
      if (values[1] > values[3]) std::swap(values[1], values[3]);
      values[2] += 2, values[3] += 2;
    }
    if (kind == QZ_ROI_ROTATED_RECTANGLE) values[4] = static_cast<int32_t>(random() % 360000);
    AddContour(roi.get(), kind, values, random() % 5 == 0 ? QZ_CONTOUR_EXCLUDED : QZ_CONTOUR_INCLUDED);
  }
  // A second contour keeps a lone rectangle from the special case, which paints the whole mask.
  AddContour(roi.get(), QZ_ROI_POINT, {coordinate(), coordinate()});
  return roi;
}

// A mask of a given size is the mask of the region's own rectangle, pasted at its place: the edges of the
// given mask change no pixel.
TEST(Masks, AGivenSizeCutsTheBoundedMaskAndChangesNoPixel) {
  std::mt19937 random(21);
  // The last rings are far larger than the given mask, which then takes only the points of their circles
  // that meet it.
  const std::pair<ROIType, int32_t> kinds[] = {{QZ_ROI_POINT, 15},         {QZ_ROI_LINE, 15},
                                               {QZ_ROI_RECTANGLE, 15},     {QZ_ROI_OVAL, 15},
                                               {QZ_ROI_POLYGON, 15},       {QZ_ROI_CLOSED_FREEHAND, 15},
                                               {QZ_ROI_ANNULUS, 15},       {QZ_ROI_BROKEN_LINE, 15},
                                               {QZ_ROI_FREEHAND_LINE, 15}, {QZ_ROI_ROTATED_RECTANGLE, 15},
                                               {QZ_ROI_ANNULUS, 300}};
  for (const auto& [shape, radii] : kinds) {
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
      const OwnedRoi roi = RandomRegion(random, shape, -30, 50, radii);
      const int size = 8 + round % 17;
      const TestImage bounded(QZ_IMAGE_U8, 1, 1, 5), given(QZ_IMAGE_U8, 1, 1, 2);
      const int32_t status = ToMask(bounded, -1, -1, roi.get());
      ASSERT_EQ(ToMask(given, size, size, roi.get()), status) << shape << ", round " << round;
      if (status != 0) continue;
      ++compared;
      cv::Mat expected(size, size, CV_8U, cv::Scalar(kOut));
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          if (x >= roi->left && x < roi->right && y >= roi->top && y < roi->bottom)
            expected.at<uint8_t>(y, x) = bounded.at<uint8_t>(x - roi->left, y - roi->top);
        }
      }
      EXPECT_TRUE(SamePixels(AsMat(given), expected)) << shape << ", round " << round;
    }
    EXPECT_GT(compared, 30) << shape;
  }
}

// An oval paints the polygon of its outline (right and bottom one less, the first point repeated at the
// end) in the oval's rectangle, pixel for pixel, whatever part of it the mask holds: random ovals of every
// size, partly outside masks of a given size, and whole in their own masks, near the origin and far from it,
// where single precision rounds the outline's products.
TEST(Masks, OvalsPaintThePolygonOfTheirOutline) {
  std::mt19937_64 random(19);
  const auto below = [&](int64_t n) { return static_cast<int64_t>(random() % static_cast<uint64_t>(n)); };
  constexpr int64_t kSizes[] = {4, 40, 300, 2000};
  constexpr int64_t kFar[] = {0, 0, 0, 1 << 24, 1 << 27, 1'500'000'000};
  for (int round = 0; round < 600; ++round) {
    const int64_t largest = kSizes[round % 4], far = kFar[round % 6];
    const int64_t width = 2 + below(random() % 4 ? largest : 4),
                  height = 2 + below(random() % 4 ? largest : 4);
    // Far ovals lie whole in their own masks; near ones straddle a given mask or lie in their own.
    const bool own = far != 0 || round % 5 == 0;
    const int64_t left = (far != 0 && round % 2 ? -far - width : far) + below(120) - 60 - width / 2;
    const int64_t top = (far != 0 && round % 3 == 0 ? far : 0) + below(120) - 60 - height / 2;
    const std::vector<int32_t> values = {int32_t(left), int32_t(top), int32_t(left + width),
                                         int32_t(top + height)};
    std::vector<QzPoint> outline = PointsFrom([&](Array1D_struct* points) {
      return GetOvalCoordinates(values[0], values[1], values[2] - 1, values[3] - 1, points);
    });
    ASSERT_FALSE(outline.empty());
    outline.push_back(outline.front());
    std::vector<int32_t> polygon;
    for (const QzPoint& p : outline) polygon.insert(polygon.end(), {p.x, p.y});

    const OwnedRoi oval = NewRoi(), reference = NewRoi();
    AddContour(oval.get(), QZ_ROI_OVAL, values);
    AddContour(reference.get(), QZ_ROI_POLYGON, polygon);
    // Far from the origin the outline need not reach every edge of its rectangle.
    SetROIBoundingRect(reference.get(), values[0], values[1], values[2], values[3]);
    const int32_t side = own ? -1 : int32_t(8 + below(60));
    const TestImage mask(QZ_IMAGE_U8, 1, 1, 2), expected(QZ_IMAGE_U8, 1, 1, 2);
    uint32_t beyond = 9, expectedBeyond = 9;
    ASSERT_EQ(ToMask(mask, side, side, oval.get(), &beyond), 0) << round;
    ASSERT_EQ(ToMask(expected, side, side, reference.get(), &expectedBeyond), 0) << round;
    EXPECT_EQ(beyond, expectedBeyond) << round;
    EXPECT_EQ(mask->offsetX, expected->offsetX) << round;
    EXPECT_TRUE(SamePixels(mask, expected)) << round << ": " << values[0] << ", " << values[1] << ", "
                                            << values[2] << ", " << values[3] << " in " << side;
  }
}

// Huge ovals whose outlines single precision rounds take the time of the mask, all of them well under a
// second, with the pixels recorded from a walk over every point of their sweeps: how many lie inside, and
// the FNV-1a hash of the mask's rows. The first is seven rows thin and a billion pixels long, so it covers
// rows 19 to 25 whole.
TEST(Masks, HugeOvalsTakeTheTimeOfTheMaskWithTheRecordedPixels) {
  const struct {
    std::vector<int32_t> values;
    int inside;
    uint64_t hash;
  } cases[] = {
      {{-645537241, 19, 645804659, 26}, 350, 0xcb62e03647b39f8f},
      {{24, -1002434, 2012048354, 1002954}, 36, 0xbd317efe6745d60b},
      {{-345404823, -6289536, 31179, 6055223}, 2344, 0xc5878efed0213ff9},
      {{INT32_MIN, -7016607, INT32_MAX, 33}, 1650, 0x5d23f64c24a1c2eb},
      {{-866743257, -39769, 741189946, 26032743}, 850, 0x4df8e662075a4a9b},
      {{-1894427165, -723606772, 105572834, 276393227}, 1226, 0x59b193f8628c583d},
      {{-1832991923, -1832991923, 314491724, 314491724}, 1275, 0xe0640d836b7491cc},
  };
  const auto start = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    const OwnedRoi roi = NewRoi();
    AddContour(roi.get(), QZ_ROI_OVAL, c.values);
    const TestImage mask(QZ_IMAGE_U8, 1, 1);
    ASSERT_EQ(ROIToMaskImpl2(mask, 50, 50, roi.get(), 255, 0, nullptr), 0) << c.values[0];
    int inside = 0;
    uint64_t hash = 14695981039346656037u;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 50; ++x) {
        const uint8_t value = mask.at<uint8_t>(x, y);
        inside += value != 0;
        hash = (hash ^ value) * 1099511628211u;
      }
    }
    EXPECT_EQ(inside, c.inside) << c.values[0];
    EXPECT_EQ(hash, c.hash) << c.values[0];
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Shapes that reach far past the mask take the time of the mask, and give the pixels of a small shape that
// crosses the mask in the same way.
TEST(Masks, FarCoordinatesTakeTheTimeOfTheMask) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX, kFar = 1 << 30, kExact = 1 << 24;
  const struct {
    ROIType shape;
    std::vector<int32_t> far, near;
    std::optional<ROIType> nearShape = std::nullopt;  // when it is not the far one's
    int seconds = 1;
  } cases[] = {
      {QZ_ROI_POLYGON, {kMin, kMin, kMax, kMin, kMax, kMax, kMin, kMax}, {-9, -9, 60, -9, 60, 60, -9, 60}},
      {QZ_ROI_POLYGON, {0, 0, kFar, kFar / 2, 0, kFar / 2, 0, 0}, {0, 0, 100, 50, 0, 50, 0, 0}},
      {QZ_ROI_POLYGON, {-kFar, 3, kFar, 3, kFar, 9, -kFar, 9}, {-9, 3, 60, 3, 60, 9, -9, 9}},
      {QZ_ROI_LINE, {kMin, 7, kMax, 7}, {-9, 7, 60, 7}},
      {QZ_ROI_LINE, {-kFar, -kFar, kFar, kFar}, {-9, -9, 60, 60}},
      {QZ_ROI_BROKEN_LINE, {-kFar, -kFar, kFar, kFar, -kFar, kFar + 40}, {-9, -9, 60, 60, -9, 109}},
      {QZ_ROI_ROTATED_RECTANGLE, {kMin, kMin, kMax, kMax, 0}, {-9, -9, 60, 60, 0}},
      {QZ_ROI_ROTATED_RECTANGLE, {kMin, 10, kMax, 20, 0}, {-9, 10, 60, 20, 0}},
      {QZ_ROI_RECTANGLE, {kMin, kMin, kMax, kMax}, {-9, -9, 60, 60}},
      {QZ_ROI_ANNULUS, {25, 25, 0, kMax, 0, 0}, {25, 25, 0, 200, 0, 0}},
      {QZ_ROI_ANNULUS, {25, 25, 0, kMax, 0, 90000}, {25, 25, 0, 200, 0, 90000}},
      {QZ_ROI_ANNULUS, {25, 25, 20, kMax, 180000, 0}, {25, 25, 20, 200, 180000, 0}},
      // The bottom of a huge ring, level across the mask.
      {QZ_ROI_ANNULUS, {25, 25 - kFar, kFar - 30, kFar + 5, 0, 0}, {-9, -9, 60, 31}, QZ_ROI_RECTANGLE},
      // Ovals that cover the mask, or whose flat top or middle crosses it.
      {QZ_ROI_OVAL, {-kExact, -kExact, kExact, kExact}, {-9, -9, 60, 60}, QZ_ROI_RECTANGLE},
      // Its outline's products lose precision long before its sweep along the columns ends, which is then
      // walked from one change of their rounding to the next.
      {QZ_ROI_OVAL, {kMin, kMin, kMax, kMax}, {-9, -9, 60, 60}, QZ_ROI_RECTANGLE, 3},
      {QZ_ROI_OVAL, {kMin, 0, kMax, 40}, {-9, 0, 60, 40}, QZ_ROI_RECTANGLE},
      {QZ_ROI_OVAL, {25 - kExact / 2, 10, 25 + kExact / 2, 10 + kExact}, {-9, 10, 60, 60}, QZ_ROI_RECTANGLE},
      {QZ_ROI_OVAL, {-kFar, 17, kFar, 33}, {-9, 17, 60, 33}, QZ_ROI_RECTANGLE},
  };
  for (const auto& c : cases) {
    cv::Mat masks[2];
    for (int k = 0; k < 2; ++k) {
      const OwnedRoi roi = NewRoi();
      AddContour(roi.get(), k == 0 ? c.shape : c.nearShape.value_or(c.shape), k == 0 ? c.far : c.near);
      AddContour(roi.get(), QZ_ROI_POINT, {1, 1});
      const TestImage mask(QZ_IMAGE_U8, 1, 1);
      const auto start = std::chrono::steady_clock::now();
      ASSERT_EQ(ToMask(mask, 50, 50, roi.get()), 0) << c.shape;
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.seconds)) << c.shape;
      masks[k] = MaskOf(mask);
    }
    EXPECT_TRUE(SamePixels(masks[0], masks[1])) << c.shape;
    EXPECT_GT(cv::countNonZero(masks[0] == kIn), 40) << c.shape;
  }
}

TEST(Masks, RandomRegionsKeepTheBorderAndThePadding) {
  std::mt19937 random(11);
  const auto coordinate = [&] { return std::uniform_int_distribution<int32_t>(-40, 80)(random); };
  for (int round = 0; round < 200; ++round) {
    const OwnedRoi roi = NewRoi();
    const int contours = 1 + round % 4;
    for (int i = 0; i < contours; ++i) {
      const ROIType shape = static_cast<ROIType>(std::vector<int>{1, 3, 4, 5, 7, 10, 12}[random() % 7]);
      std::vector<int32_t> values;
      const int count = shape == QZ_ROI_POINT                                    ? 2
                        : shape == QZ_ROI_ANNULUS                                ? 6
                        : shape == QZ_ROI_ROTATED_RECTANGLE                      ? 5
                        : shape == QZ_ROI_POLYGON || shape == QZ_ROI_BROKEN_LINE ? 2 * (1 + random() % 6)
                                                                                 : 4;
      for (int k = 0; k < count; ++k) values.push_back(coordinate());
      if (shape == QZ_ROI_ANNULUS)
        values[2] = std::abs(values[2]) % 20, values[3] = values[2] + 1 + random() % 20;
      if (shape == QZ_ROI_RECTANGLE || shape == QZ_ROI_OVAL) {
        if (values[0] > values[2]) std::swap(values[0], values[2]);
        if (values[1] > values[3]) std::swap(values[1], values[3]);
        values[2] += 1, values[3] += 1;
      }
      if (shape == QZ_ROI_ROTATED_RECTANGLE) values[4] = int32_t(random() % 360000);
      AddContour(roi.get(), shape, values, random() % 5 == 0 ? QZ_CONTOUR_EXCLUDED : QZ_CONTOUR_INCLUDED);
    }
    if (round % 3 == 0) SetROIBoundingRect(roi.get(), coordinate(), coordinate(), coordinate(), coordinate());
    const int size = 1 + round % 17;
    const TestImage mask(QZ_IMAGE_U8, size, size, 2);
    const int32_t width = round % 2 ? -1 : size;
    if (ToMask(mask, width, width, roi.get()) != 0) continue;
    AsMatWithBorder(mask).setTo(99);
    // Only the pixels inside the mask change, unless one rectangle paints the border too.
    const bool special = roi->contourCount == 1 && (roi->firstContour->shapeType == QZ_ROI_RECTANGLE ||
                                                    roi->firstContour->shapeType == QZ_ROI_ROTATED_RECTANGLE);
    uint8_t* padding = static_cast<uint8_t*>(mask->pixels) + mask->width + mask->border;
    const int paddingBytes = mask->lineWidth - mask->width - 2 * mask->border;
    std::fill(padding, padding + paddingBytes, uint8_t{99});
    const int32_t status = ToMask(mask, width, width, roi.get());
    if (status != 0) continue;
    AsMat(mask).setTo(99);
    if (!special) {
      EXPECT_EQ(cv::countNonZero(AsMatWithBorder(mask) != 99), 0) << round;
    }
    EXPECT_TRUE(std::all_of(padding, padding + paddingBytes, [](uint8_t b) { return b == 99; })) << round;
  }
}

}  // namespace
}  // namespace qz::test
