// A camera-sized grey image drawn 1:1 into a 32-bit device context, against OpenCV turning the same
// grey picture into four-channel colour.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <vector>

#include "core/image/lifecycle.h"
#include "pixel/display/draw_image.h"

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;

void OursDrawU8(benchmark::State& state) {
  const qz::AutoKPImage image = qz::MakeImage({QZ_IMAGE_U8, kWidth, kHeight});
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  // The context draws straight into `pixels`, so the vector must outlive it and must not be
  // resized. The last argument is the row step in bytes, 2448 * 4 = 9792, with no padding between
  // rows.
  qz::DeviceContext dc(qz::Surface{reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 4});
  qz::ImageDrawing drawing;
  drawing.destination = {0, 0, kWidth, kHeight};
  // Equal rectangles keep the drawing at 1:1; a different source size would time scaling as well.
  drawing.source = drawing.destination;
  drawing.lock = false;
  for (auto _ : state) {
    qz::DrawImage(dc, *image, drawing);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void PeerDrawU8(benchmark::State& state) {
  const cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar::all(77));
  // This already has the size and type that cvtColor produces, so the timed loop reuses the buffer
  // and does not allocate.
  cv::Mat colour(kHeight, kWidth, CV_8UC4);
  for (auto _ : state) {
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGRA);
    benchmark::DoNotOptimize(colour.data);
  }
}

BENCHMARK(OursDrawU8)->Name("ours/DrawImageToDC_U8_1to1")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDrawU8)->Name("opencv/DrawImageToDC_U8_1to1")->Unit(benchmark::kMillisecond);

}  // namespace
