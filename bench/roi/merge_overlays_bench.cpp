// Burning 1000 outline shapes of pen width 1 into a grey camera picture, which becomes a colour one, beside
// OpenCV's colour conversion and drawing calls on the same positions. One core.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "qzocore/qzocore.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/shape_item.h"

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;
constexpr int kShapes = 1000;

// The constructor of this global runs before main, and so before any benchmark here starts.
struct Setup {
  Setup() {
    cv::setNumThreads(1);
    SetThreadCore(0);
    SetNumCores(1);
  }
} setup;

struct Shape {
  int kind;  // 0 line, 1 rectangle, 2 oval
  int left, top, right, bottom;
  // Blue is in the low byte, then green, then red: 0x102030 has blue 0x30, green 0x20 and red
  // 0x10.
  uint32_t color;
};

std::vector<Shape> Shapes() {
  // The fixed seed gives both sides the same list, although each builds its own.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), size(4, 200);
  std::uniform_int_distribution<uint32_t> color(0, 0xFFFFFF);
  std::vector<Shape> shapes;
  for (int i = 0; i < kShapes; ++i) {
    const int left = x(random), top = y(random);
    // Kinds take turns, giving 334 lines, 333 rectangles and 333 ovals. Sides are 4 to 200 long
    // and start anywhere in the picture, so a shape can run past the right or bottom edge and has
    // to be clipped.
    shapes.push_back({i % 3, left, top, left + size(random), top + size(random), color(random)});
  }
  return shapes;
}

void Ours(benchmark::State& state) {
  Image* source = nullptr;
  Image* merged = nullptr;
  if (NewImage(&source, QZ_IMAGE_U8, kWidth, kHeight, 0) != QZ_OK ||
      NewImage(&merged, QZ_IMAGE_RGB32, kWidth, kHeight, 0) != QZ_OK) {
    state.SkipWithError("no image");
    return;
  }
  const uint8_t grey = 90;
  FillImage(source, &grey);
  {
    // The shapes are attached to the source once, before the clock starts, and each merge reads
    // them from there.
    const auto overlays = qz::GetOrCreateImOverlayExtraInfo(*source);
    static constexpr uint8_t kGroup[] = {'s'};
    // The order must follow `Shape::kind`, which indexes this array.
    constexpr int32_t kCodes[] = {QZ_SHAPE_LINE, QZ_SHAPE_RECTANGLE, QZ_SHAPE_OVAL};
    for (const Shape& s : Shapes()) {
      const double values[] = {double(s.left), double(s.top), double(s.right), double(s.bottom)};
      qz::ShapeStyle style;
      style.color = s.color;
      overlays->AddItemToGroup(
          kGroup, std::make_unique<qz::OverlayShapeItem>(kCodes[s.kind], std::span(values), style));
    }
  }
  for (auto _ : state) {
    if (MergeOverlays(source, merged, nullptr, 0, 1, nullptr) != QZ_OK) state.SkipWithError("failed");
    benchmark::DoNotOptimize(merged->pixels);
  }
  int64_t painted = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = static_cast<const uint32_t*>(merged->pixels) + int64_t{y} * merged->lineWidth;
    // 0x5A is the grey 90 of the background, so this counts pixels that a shape changed. The top
    // byte is masked out because it is not part of the colour. The counts of the two sides show
    // whether they drew similar amounts; changing the background means changing this number in
    // both functions.
    for (int x = 0; x < kWidth; ++x) painted += (row[x] & 0xFFFFFF) != 0x5A5A5A;
  }
  state.counters["painted"] = double(painted);
  DisposeImage(merged);
  DisposeImage(source);
}

void Peer(benchmark::State& state) {
  const std::vector<Shape> shapes = Shapes();
  const cv::Mat source(kHeight, kWidth, CV_8UC1, cv::Scalar(90));
  cv::Mat merged;
  for (auto _ : state) {
    // Rewrites the whole picture, which also wipes the shapes of the previous iteration. Only the
    // first pass allocates `merged`.
    cv::cvtColor(source, merged, cv::COLOR_GRAY2BGRA);
    for (const Shape& s : shapes) {
      const cv::Scalar color(s.color & 0xFF, (s.color >> 8) & 0xFF, (s.color >> 16) & 0xFF, 0);
      switch (s.kind) {
        case 0:
          cv::line(merged, {s.left, s.top}, {s.right, s.bottom}, color, 1, cv::LINE_8);
          break;
        case 1:
          // OpenCV includes the second corner, while `right` and `bottom` lie just outside the
          // shape: left 100 and right 110 cover columns 100 to 109.
          cv::rectangle(merged, {s.left, s.top}, {s.right - 1, s.bottom - 1}, color, 1, cv::LINE_8);
          break;
        default:
          // Centre and half axes are whole numbers, so odd sizes are rounded down: left 10 and
          // right 21 give centre 15 and half axis 5, columns 10 to 20.
          cv::ellipse(merged, {(s.left + s.right) / 2, (s.top + s.bottom) / 2},
                      {(s.right - s.left) / 2, (s.bottom - s.top) / 2}, 0, 0, 360, color, 1, cv::LINE_8);
          break;
      }
    }
    benchmark::DoNotOptimize(merged.data);
  }
  int64_t painted = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) painted += (merged.at<uint32_t>(y, x) & 0xFFFFFF) != 0x5A5A5A;
  }
  state.counters["painted"] = double(painted);
}

BENCHMARK(Ours)->Name("ours/MergeOverlays1000Outlines")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("opencv/MergeOverlays1000Outlines")->Unit(benchmark::kMillisecond);

}  // namespace
