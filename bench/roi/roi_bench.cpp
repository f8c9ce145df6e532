// Masks of regions and shapes drawn into pixels, beside OpenCV's polygon, line, rectangle and ellipse
// painters, on one core at 4096 x 4096.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "one_core.h"
#include "owned_image.h"
#include "qzocore/qzocore.h"

namespace {

// Times the library's mask and figure calls against the OpenCV painter that covers matching
// pixels. Each function takes a shape, sets up its geometry and image before the timed loop, then
// paints in the loop and ends every pass with ClobberMemory, so that the writes count as observed.
// The two sides share only the shape argument and a few helpers; most coordinates are written out
// twice, so a change on one side needs the same change on the other.
constexpr int kSide = 4096;

// A star of 16 points about the centre: concave, as region polygons are.
std::vector<cv::Point> Star() {
  std::vector<cv::Point> points;
  for (int i = 0; i < 16; ++i) {
    // Even points lie at radius 1900 and odd ones at 900. Subtracting the sine turns the angle
    // upwards, as y grows downwards: i = 4 gives (2048, 148).
    const double angle = 2 * std::numbers::pi * i / 16, radius = i % 2 ? 900 : 1900;
    points.emplace_back(int(2048 + radius * std::cos(angle)), int(2048 - radius * std::sin(angle)));
  }
  return points;
}

// The rotated rectangle (600, 1200)-(3500, 2900) at 30 degrees, as OpenCV takes it.
std::vector<cv::Point> RotatedCorners() {
  // The centre is the midpoint of the two corners, (600 + 3500) / 2 = 2050 and (1200 + 2900) / 2 =
  // 2050. OpenCV turns clockwise for positive angles, so -30 is anticlockwise.
  const cv::RotatedRect rect(cv::Point2f(2050, 2050), cv::Size2f(2900, 1700), -30);
  cv::Point2f corners[4];
  rect.points(corners);
  // The corners come in order around the rectangle, which fillConvexPoly needs; turning them into
  // cv::Point rounds them to whole pixels.
  return {corners[0], corners[1], corners[2], corners[3]};
}

class Mask : public qz::bench::OwnedImage {
 public:
  Mask() : OwnedImage(QZ_IMAGE_U8, kSide, kSide) {}
};

void OursMask(benchmark::State& state, ROIType shape) {
  ROI* roi = CreateROI();
  std::vector<int32_t> values;
  if (shape == QZ_ROI_POLYGON) {
    for (const cv::Point& p : Star()) values.insert(values.end(), {p.x, p.y});
    // Repeats the first point to close the outline: 17 points, 34 values. fillPoly closes its
    // polygon by itself.
    values.insert(values.end(), {values[0], values[1]});
  } else if (shape == QZ_ROI_OVAL) {
    // Right and bottom are one past the last pixel: the ellipse in OpenCVMask reaches x = 2048 +
    // 1900 = 3948, hence 3949 here.
    values = {148, 348, 3949, 3749};
  } else {
    values = {600, 1200, 3500, 2900, 30000};
  }
  // The contour is made for exactly this many values, so they must all be collected before this
  // call.
  ROIContour* contour = AddROIContour(roi, QZ_CONTOUR_INCLUDED, shape, static_cast<uint32_t>(values.size()));
  std::copy(values.begin(), values.end(), contour->values);
  // The values were written straight into the contour, so the bounding rectangle is brought up to
  // date before the region is used.
  UpdateROIBoundingRect(roi);
  const Mask mask;
  for (auto _ : state) {
    if (ROIToMaskImpl2(mask, kSide, kSide, roi, 255, 0, nullptr) != QZ_OK) state.SkipWithError("failed");
    benchmark::ClobberMemory();
  }
  DestroyROI(roi);
}

void OpenCVMask(benchmark::State& state, ROIType shape) {
  cv::Mat mask(kSide, kSide, CV_8UC1);
  const std::vector<std::vector<cv::Point>> star = {Star()};
  const std::vector<cv::Point> corners = RotatedCorners();
  for (auto _ : state) {
    // The painters below touch only pixels of the shape, so clearing the background belongs to the
    // timed cost of a whole mask.
    mask.setTo(0);
    if (shape == QZ_ROI_POLYGON) {
      cv::fillPoly(mask, star, 255, cv::LINE_8);
    } else if (shape == QZ_ROI_OVAL) {
      cv::ellipse(mask, cv::Point(2048, 2048), cv::Size(1900, 1700), 0, 0, 360, 255, cv::FILLED, cv::LINE_8);
    } else {
      cv::fillConvexPoly(mask, corners, 255, cv::LINE_8);
    }
    benchmark::ClobberMemory();
  }
}

enum class Shape { kLine, kRectangle, kFilledRectangle, kOval, kFilledOval };

void OursDraw(benchmark::State& state, Shape shape) {
  const Mask image;
  ClearImage(image);
  Array1D_struct values;
  // The struct starts uninitialised on the stack, so it is set up before resizing, and its data
  // pointer is read only after that.
  InitArray1D(&values);
  ResizeArray1D(&values, sizeof(int32_t), 4);
  auto* v = static_cast<int32_t*>(values.data);
  // Outline and filled variants share a code and differ in mode: kFilledOval gives code 2, mode 1.
  const int32_t code = shape == Shape::kLine                                            ? 0
                       : shape == Shape::kRectangle || shape == Shape::kFilledRectangle ? 1
                                                                                        : 2;
  const uint32_t mode = shape == Shape::kFilledRectangle || shape == Shape::kFilledOval ? 1 : 0;
  if (shape == Shape::kLine) {
    v[0] = 3, v[1] = 5, v[2] = 4090, v[3] = 3001;
  } else {
    v[0] = 148, v[1] = 348, v[2] = 3949, v[3] = 3749;
  }
  for (auto _ : state) {
    // One pass paints 16 figures, each with its own value from 0 to 15, so a reported time is for
    // all 16.
    for (int i = 0; i < 16; ++i) Draw(image, image, code, &values, mode, float(i));
    benchmark::ClobberMemory();
  }
  DisposeArray1DBytes(&values);
}

void OpenCVDraw(benchmark::State& state, Shape shape) {
  cv::Mat image = cv::Mat::zeros(kSide, kSide, CV_8UC1);
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) {
      switch (shape) {
        case Shape::kLine:
          cv::line(image, {3, 5}, {4090, 3001}, i, 1, cv::LINE_8);
          break;
        case Shape::kRectangle:
          // cv::Rect excludes its right and bottom edges: 148 + 3801 = 3949 and 348 + 3401 = 3749,
          // the limits in OursDraw.
          cv::rectangle(image, cv::Rect(148, 348, 3801, 3401), i, 1, cv::LINE_8);
          break;
        case Shape::kFilledRectangle:
          cv::rectangle(image, cv::Rect(148, 348, 3801, 3401), i, cv::FILLED, cv::LINE_8);
          break;
        case Shape::kOval:
          cv::ellipse(image, cv::Point(2048, 2048), cv::Size(1900, 1700), 0, 0, 360, i, 1, cv::LINE_8);
          break;
        case Shape::kFilledOval:
          cv::ellipse(image, cv::Point(2048, 2048), cv::Size(1900, 1700), 0, 0, 360, i, cv::FILLED,
                      cv::LINE_8);
          break;
      }
    }
    benchmark::ClobberMemory();
  }
}

// The capture's case name is left empty because Name() replaces the generated name. The last
// semicolon comes from the caller.
#define QZ_PAIR(name, ours, peer, argument)                                               \
  BENCHMARK_CAPTURE(ours, , argument)->Name("ours/" name)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(peer, , argument)->Name("opencv/" name)->Unit(benchmark::kMillisecond)

QZ_PAIR("mask/polygon", OursMask, OpenCVMask, QZ_ROI_POLYGON);
QZ_PAIR("mask/oval", OursMask, OpenCVMask, QZ_ROI_OVAL);
QZ_PAIR("mask/rotated_rectangle", OursMask, OpenCVMask, QZ_ROI_ROTATED_RECTANGLE);
QZ_PAIR("draw/16_lines", OursDraw, OpenCVDraw, Shape::kLine);
QZ_PAIR("draw/16_rectangles", OursDraw, OpenCVDraw, Shape::kRectangle);
QZ_PAIR("draw/16_filled_rectangles", OursDraw, OpenCVDraw, Shape::kFilledRectangle);
QZ_PAIR("draw/16_ovals", OursDraw, OpenCVDraw, Shape::kOval);
QZ_PAIR("draw/16_filled_ovals", OursDraw, OpenCVDraw, Shape::kFilledOval);

}  // namespace
