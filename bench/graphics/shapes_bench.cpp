// Outline shapes of pen width 1 and filled shapes drawn into a camera-sized colour picture, by the
// device context and by OpenCV's drawing calls on the same positions.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "graphics/device_context.h"

namespace {

// Draws one fixed list of 1000 shapes per iteration, through the device context in Ours and
// through OpenCV in Peer. The flag picks outlines alone or outlines with a filled interior, and
// four small wrappers fix it so that each combination can be registered. The picture isn't cleared
// between iterations, so later passes draw over the same pixels.
constexpr int kWidth = 2448;
constexpr int kHeight = 2048;
constexpr int kShapes = 1000;

struct Shape {
  int kind;  // 0 line, 1 rectangle, 2 ellipse
  int left, top, right, bottom;
};

std::vector<Shape> Shapes() {
  // The fixed seed gives both sides the same shapes.
  std::mt19937 random(12345);
  // Left can reach 2447 and a width 200, so right can reach 2647: some shapes cross the picture's
  // edge and need clipping.
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), size(4, 200);
  std::vector<Shape> shapes;
  for (int i = 0; i < kShapes; ++i) {
    const int left = x(random), top = y(random);
    // Kinds take turns, which makes 334 lines, 333 rectangles and 333 ellipses. Braces evaluate
    // left to right, so the width is drawn before the height.
    shapes.push_back({i % 3, left, top, left + size(random), top + size(random)});
  }
  return shapes;
}

void Ours(benchmark::State& state, bool filled) {
  const std::vector<Shape> shapes = Shapes();
  // Declared before the context, so the pixels outlive the context that draws into them.
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  qz::DeviceContext dc(qz::Surface{reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 4});
  dc.SelectPen({qz::Pen::Style::kSolid, 1, qz::Rgb(255, 0, 0)});
  dc.SelectBrush(filled ? qz::Brush::Solid(qz::Rgb(0, 255, 0)) : qz::Brush::Null());
  for (auto _ : state) {
    for (const Shape& s : shapes) {
      switch (s.kind) {
        case 0:
          dc.MoveTo({s.left, s.top});
          dc.LineTo({s.right, s.bottom});
          break;
        case 1:
          dc.Rectangle({s.left, s.top, s.right, s.bottom});
          break;
        default:
          dc.Ellipse({s.left, s.top, s.right, s.bottom});
          break;
      }
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}

void Peer(benchmark::State& state, bool filled) {
  const std::vector<Shape> shapes = Shapes();
  cv::Mat picture(kHeight, kWidth, CV_8UC4, cv::Scalar::all(0));
  // OpenCV's channel order is blue, green, red, so red stands third.
  const cv::Scalar red(0, 0, 255, 0), green(0, 255, 0, 0);
  for (auto _ : state) {
    for (const Shape& s : shapes) {
      // cv::rectangle includes both corners, hence the 1 taken off: left 10 and right 20 cover
      // columns 10 to 19.
      const cv::Point a(s.left, s.top), b(s.right - 1, s.bottom - 1);
      switch (s.kind) {
        case 0:
          cv::line(picture, {s.left, s.top}, {s.right, s.bottom}, red, 1, cv::LINE_8);
          break;
        case 1:
          // The fill goes first, or it would cover the outline.
          if (filled) cv::rectangle(picture, a, b, green, cv::FILLED, cv::LINE_8);
          cv::rectangle(picture, a, b, red, 1, cv::LINE_8);
          break;
        default: {
          // Halves round down: left 10 and right 21 give centre 15 and half axis 5, so columns 10
          // to 20.
          const cv::Point centre((s.left + s.right) / 2, (s.top + s.bottom) / 2);
          const cv::Size axes((s.right - s.left) / 2, (s.bottom - s.top) / 2);
          if (filled) cv::ellipse(picture, centre, axes, 0, 0, 360, green, cv::FILLED, cv::LINE_8);
          cv::ellipse(picture, centre, axes, 0, 0, 360, red, 1, cv::LINE_8);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(picture.data);
  }
}

void OursOutlines(benchmark::State& state) { Ours(state, false); }
void PeerOutlines(benchmark::State& state) { Peer(state, false); }
void OursFilled(benchmark::State& state) { Ours(state, true); }
void PeerFilled(benchmark::State& state) { Peer(state, true); }

BENCHMARK(OursOutlines)->Name("ours/DeviceContextOutlines1000")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerOutlines)->Name("opencv/DeviceContextOutlines1000")->Unit(benchmark::kMillisecond);
BENCHMARK(OursFilled)->Name("ours/DeviceContextFilledShapes1000")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerFilled)->Name("opencv/DeviceContextFilledShapes1000")->Unit(benchmark::kMillisecond);

}  // namespace
