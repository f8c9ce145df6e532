// Demosaicing of a camera frame beside OpenCV's, on one core and on all cores, into destinations that are
// already sized. OpenCV has no 16-bit gradient decoding: ours on 16-bit samples stands beside its 8-bit one.
// Bilinear demosaicing on all cores is bound by memory, so it also stands beside a copy of the same output
// size on the same cores, which is the bound.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "qzocore/qzocore.h"

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;
constexpr uint32_t kPattern = 3;  // OpenCV's BG

enum class Case { kBilinear8, kBilinear16, kGradients8, kGradients16 };

int Cores(bool all) { return all ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) : 1; }

cv::Mat Mosaic(bool wide) {
  cv::Mat mosaic(kHeight, kWidth, CV_8UC1);
  cv::randu(mosaic, 0, 256);
  cv::GaussianBlur(mosaic, mosaic, cv::Size(5, 5), 1.5);
  if (wide) mosaic.convertTo(mosaic, CV_16U, 16);
  return mosaic;
}

bool Wide(Case c) { return c == Case::kBilinear16 || c == Case::kGradients16; }

void Ours(benchmark::State& state, Case c, bool allCores) {
  SetThreadCore(0);
  SetNumCores(static_cast<uint32_t>(Cores(allCores)));
  const bool wide = Wide(c);
  const cv::Mat source = Mosaic(wide);
  cv::Mat destination(kHeight, kWidth, wide ? CV_16UC4 : CV_8UC4);
  const uint32_t algorithm = c == Case::kGradients8 || c == Case::kGradients16;
  for (auto _ : state) {
    if (Gen_BayerColorDecode2(destination.data, source.data, kHeight, kWidth, kWidth, kWidth, kPattern,
                              wide ? 12 : 8, algorithm, 1, wide ? QZ_IMAGE_RGBU64 : QZ_IMAGE_RGB32, 1.1, 1.0,
                              1.4) != QZ_OK)
      state.SkipWithError("decode failed");
    benchmark::ClobberMemory();
  }
  SetNumCores(0);
}

void OpenCV(benchmark::State& state, Case c, bool allCores) {
  cv::setNumThreads(Cores(allCores));
  const bool gradients = c == Case::kGradients8 || c == Case::kGradients16;
  const cv::Mat source = Mosaic(c == Case::kBilinear16);
  cv::Mat destination(kHeight, kWidth, gradients ? CV_8UC3 : c == Case::kBilinear16 ? CV_16UC4 : CV_8UC4);
  const int code = gradients ? cv::COLOR_BayerBG2BGR_VNG : cv::COLOR_BayerBG2BGRA;
  for (auto _ : state) {
    cv::cvtColor(source, destination, code);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(1);
}

// The output's bytes copied from a frame of the same size, a band of rows to each of OpenCV's threads.
void Copy(benchmark::State& state, Case c) {
  cv::setNumThreads(Cores(true));
  const cv::Mat source(kHeight, kWidth, Wide(c) ? CV_16UC4 : CV_8UC4, cv::Scalar::all(7));
  cv::Mat destination(source.size(), source.type());
  for (auto _ : state) {
    cv::parallel_for_(cv::Range(0, kHeight), [&](const cv::Range& rows) {
      source.rowRange(rows).copyTo(destination.rowRange(rows));
    });
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(1);
}

#define QZ_PAIR(name, c)                                                                                  \
  BENCHMARK_CAPTURE(Ours, , c, false)->Name("ours/" name "/one_core")->Unit(benchmark::kMillisecond);     \
  BENCHMARK_CAPTURE(OpenCV, , c, false)->Name("opencv/" name "/one_core")->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(Ours, , c, true)                                                                      \
      ->Name("ours/" name "/all_cores")                                                                   \
      ->Unit(benchmark::kMillisecond)                                                                     \
      ->UseRealTime();                                                                                    \
  BENCHMARK_CAPTURE(OpenCV, , c, true)                                                                    \
      ->Name("opencv/" name "/all_cores")                                                                 \
      ->Unit(benchmark::kMillisecond)                                                                     \
      ->UseRealTime()

QZ_PAIR("bayer_bilinear_8bit", Case::kBilinear8);
QZ_PAIR("bayer_bilinear_16bit_rgbu64", Case::kBilinear16);
BENCHMARK_CAPTURE(Copy, , Case::kBilinear8)
    ->Name("copy/bayer_bilinear_8bit/all_cores")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Copy, , Case::kBilinear16)
    ->Name("copy/bayer_bilinear_16bit_rgbu64/all_cores")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
QZ_PAIR("bayer_gradients_8bit", Case::kGradients8);
QZ_PAIR("bayer_gradients_16bit_rgbu64", Case::kGradients16);

}  // namespace
