// Resampling a camera frame to a smaller size beside OpenCV's resize, on one core and on all cores, into a
// destination that already has the new size. Quadratic and spline resampling have no true peer in OpenCV;
// they stand beside its bicubic interpolation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "qzocore/qzocore.h"

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;
// The new size is about 0.654 of the old one in both directions, so source and destination pixels
// do not line up in a simple whole-number pattern.
constexpr int kNewWidth = 1600;
constexpr int kNewHeight = 1340;

int Cores(bool all) { return all ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) : 1; }

cv::Mat Frame(ImageType type) {
  cv::Mat frame(kHeight, kWidth, type == QZ_IMAGE_U8 ? CV_8UC1 : CV_8UC4);
  // The upper bound is exclusive, giving bytes from 0 to 255. The blur then ties neighbouring
  // pixels together. OpenCV's generator moves on between calls, so two frames differ in their
  // pixels but not in their kind.
  cv::randu(frame, 0, 256);
  cv::GaussianBlur(frame, frame, cv::Size(5, 5), 1.5);
  return frame;
}

void Ours(benchmark::State& state, ImageType type, InterpolationMethod method, bool allCores) {
  SetThreadCore(0);
  SetNumCores(static_cast<uint32_t>(Cores(allCores)));
  Image* source = nullptr;
  Image* destination = nullptr;
  if (NewImage(&source, type, kWidth, kHeight, 0) != QZ_OK ||
      NewImage(&destination, type, kNewWidth, kNewHeight, 0) != QZ_OK)
    std::abort();
  const cv::Mat frame = Frame(type);
  for (int y = 0; y < kHeight; ++y) {
    void* row = nullptr;
    GetImagePixel(source, 0, y, &row);
    // Copied row by row because the image's lines can be longer than the matrix's. A row is 2448
    // bytes for U8 and 9792 for RGB32.
    std::memcpy(row, frame.ptr(y), frame.cols * frame.elemSize());
  }
  for (auto _ : state) {
    if (ResampleImpl(source, destination, nullptr, kNewWidth, kNewHeight, method) != QZ_OK)
      state.SkipWithError("resampling failed");
    benchmark::ClobberMemory();
  }
  DisposeImage(destination);
  DisposeImage(source);
  SetNumCores(0);
}

void OpenCV(benchmark::State& state, ImageType type, int interpolation, bool allCores) {
  cv::setNumThreads(Cores(allCores));
  const cv::Mat frame = Frame(type);
  cv::Mat destination(kNewHeight, kNewWidth, frame.type());
  for (auto _ : state) {
    // The two zeros make OpenCV derive the scale factors from the given size. The destination
    // already has that size and type, so it is not allocated again.
    cv::resize(frame, destination, destination.size(), 0, 0, interpolation);
    benchmark::ClobberMemory();
  }
}

}  // namespace

// Registers both sides under names that differ only in their first part. Real time is needed for
// the runs on several cores: the CPU time of the calling thread would leave out work done by other
// threads. `cores` is only a label and must agree with `all`.
#define QZ_RESAMPLE_CASE(name, method, interpolation, type, label, cores, all) \
  BENCHMARK_CAPTURE(Ours, , type, method, all)                                 \
      ->Name("ours/resample/" name "/" label "/" cores)                        \
      ->UseRealTime();                                                         \
  BENCHMARK_CAPTURE(OpenCV, , type, interpolation, all)                        \
      ->Name("opencv/resample/" name "/" label "/" cores)                      \
      ->UseRealTime()
#define QZ_RESAMPLE_CORES(name, method, interpolation, type, label)            \
  QZ_RESAMPLE_CASE(name, method, interpolation, type, label, "1_core", false); \
  QZ_RESAMPLE_CASE(name, method, interpolation, type, label, "all_cores", true)
#define QZ_RESAMPLE_TYPES(name, method, interpolation)               \
  QZ_RESAMPLE_CORES(name, method, interpolation, QZ_IMAGE_U8, "U8"); \
  QZ_RESAMPLE_CORES(name, method, interpolation, QZ_IMAGE_RGB32, "RGB32")

// One line registers eight benchmarks: two pixel types, two core counts and two sides.
QZ_RESAMPLE_TYPES("zero_order", QZ_INTERPOLATE_ZERO_ORDER, cv::INTER_NEAREST);
QZ_RESAMPLE_TYPES("bilinear", QZ_INTERPOLATE_BILINEAR, cv::INTER_LINEAR);
QZ_RESAMPLE_TYPES("quadratic_beside_cubic", QZ_INTERPOLATE_QUADRATIC, cv::INTER_CUBIC);
QZ_RESAMPLE_TYPES("spline_beside_cubic", QZ_INTERPOLATE_SPLINE, cv::INTER_CUBIC);
