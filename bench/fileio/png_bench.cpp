// PNG reading and writing beside OpenCV at the same compression level and filters, and ZIDE beside a plain
// write of the same bytes, at a camera's size on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "camera_scene.h"
#include "qzocore/qzocore.h"

namespace {

using namespace qz::bench;

// PNG word 0 of 740: quality 74, so level 2 with the filter chosen per row, as OpenCV writes by default.
constexpr uint32_t kLevel2Adaptive[7] = {740, 0};

bool Colour(int channels) { return channels == 3; }

void OursWrite(benchmark::State& state, int channels) {
  const SceneImage image(Colour(channels) ? QZ_IMAGE_RGB32 : QZ_IMAGE_U8);
  const std::string path = Folder() + "/ours.png";
  for (auto _ : state) {
    if (WriteImageEx(image, path.c_str(), kLevel2Adaptive, 4, nullptr) != QZ_OK) state.SkipWithError("write");
  }
}

void OpenCvWrite(benchmark::State& state, int channels) {
  const cv::Mat scene = Scene(channels);
  const std::string path = Folder() + "/opencv.png";
  for (auto _ : state) {
    if (!cv::imwrite(path, scene, {cv::IMWRITE_PNG_COMPRESSION, 2})) state.SkipWithError("write");
  }
}

// The same file for both readers: written by OpenCV.
std::string ReadSource(int channels) {
  const std::string path = Folder() + "/source" + std::to_string(channels) + ".png";
  if (!std::filesystem::exists(path)) cv::imwrite(path, Scene(channels), {cv::IMWRITE_PNG_COMPRESSION, 2});
  return path;
}

void OursRead(benchmark::State& state, int channels) {
  const std::string path = ReadSource(channels);
  const SceneImage image(Colour(channels) ? QZ_IMAGE_RGB32 : QZ_IMAGE_U8);
  for (auto _ : state) {
    if (ReadImage(image, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr) != QZ_OK)
      state.SkipWithError("read");
  }
}

void OpenCvRead(benchmark::State& state, int channels) {
  const std::string path = ReadSource(channels);
  for (auto _ : state) {
    cv::Mat mat = cv::imread(path, Colour(channels) ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    benchmark::DoNotOptimize(mat.data);
  }
}

void OursZide(benchmark::State& state) {
  const SceneImage image(QZ_IMAGE_RGB32);
  const std::string path = Folder() + "/ours.zide";
  for (auto _ : state) {
    if (WriteImage(image, path.c_str(), nullptr, "ZIDE", nullptr) != QZ_OK) state.SkipWithError("write");
  }
}

// The bytes of the picture, written and closed.
void CopyZide(benchmark::State& state) {
  const cv::Mat scene = Scene(4);
  const std::string path = Folder() + "/copy.zide";
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    char header[512] = {};
    std::fwrite(header, 1, sizeof header, file);
    for (int y = 0; y < kHeight; ++y) std::fwrite(scene.ptr(y), 1, scene.step[0], file);
    std::fclose(file);
  }
}

// The case `name` for `side`, with its argument.
#define QZ_BENCH_CASE(function, side, name, channels) \
  BENCHMARK_CAPTURE(function, , channels)->Name(side "/" name)->Unit(benchmark::kMillisecond)

QZ_BENCH_CASE(OursWrite, "ours", "png_write_rgb_level2", 3);
QZ_BENCH_CASE(OpenCvWrite, "opencv", "png_write_rgb_level2", 3);
QZ_BENCH_CASE(OursWrite, "ours", "png_write_grey_level2", 1);
QZ_BENCH_CASE(OpenCvWrite, "opencv", "png_write_grey_level2", 1);
QZ_BENCH_CASE(OursRead, "ours", "png_read_rgb", 3);
QZ_BENCH_CASE(OpenCvRead, "opencv", "png_read_rgb", 3);
QZ_BENCH_CASE(OursRead, "ours", "png_read_grey", 1);
QZ_BENCH_CASE(OpenCvRead, "opencv", "png_read_grey", 1);
BENCHMARK(OursZide)->Name("ours/zide_write")->Unit(benchmark::kMillisecond);
BENCHMARK(CopyZide)->Name("copy/zide_write")->Unit(benchmark::kMillisecond);

}  // namespace
