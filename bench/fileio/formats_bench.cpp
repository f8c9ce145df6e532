// BMP, TIFF and JPEG reading and writing beside OpenCV with the same settings (uncompressed TIFF, JPEG of
// quality 75), at a camera's size on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "camera_scene.h"
#include "qzocore/qzocore.h"

namespace {

using namespace qz::bench;

// Times whole-file writes and reads, with one function per side and direction and the format
// passed in as data: extension, type index for our writer, settings for OpenCV's. The writers
// prepare the picture first and then overwrite one path again and again. The readers both take
// their file from ReadSource, so they decode identical bytes. A failed write on either side, or a
// failed read on ours, marks the benchmark as an error.
struct Format {
  const char* extension;
  uint32_t typeIndex;
  // A flat list of flag and value pairs, as cv::imwrite expects; empty means its defaults.
  std::vector<int> openCvSettings;
};

const Format kBmp = {".bmp", 0, {}};
// 1 is TIFF's own code for no compression.
const Format kTiff = {".tif", 2, {cv::IMWRITE_TIFF_COMPRESSION, 1}};
const Format kJpeg = {".jpg", 3, {cv::IMWRITE_JPEG_QUALITY, 75}};

void OursWrite(benchmark::State& state, const Format& format, int channels) {
  // Three channels become RGB32 here, so our side handles four bytes per pixel in memory where
  // OpenCV handles three.
  const SceneImage image(channels == 1 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32);
  const std::string path = Folder() + "/ours" + format.extension;
  for (auto _ : state) {
    if (WriteImageEx(image, path.c_str(), nullptr, format.typeIndex, nullptr) != QZ_OK)
      state.SkipWithError("write");
  }
}

void OpenCvWrite(benchmark::State& state, const Format& format, int channels) {
  const cv::Mat scene = Scene(channels);
  const std::string path = Folder() + "/opencv" + format.extension;
  for (auto _ : state) {
    if (!cv::imwrite(path, scene, format.openCvSettings)) state.SkipWithError("write");
  }
}

// The same file for both readers: written by OpenCV.
std::string ReadSource(const Format& format, int channels) {
  // The channel count keeps the colour and grey files of one format apart: source3.jpg and
  // source1.jpg.
  const std::string path = Folder() + "/source" + std::to_string(channels) + format.extension;
  // The library may call a benchmark function several times while it settles the iteration count;
  // the check avoids encoding the file anew each time, and the work stays outside the timed loop.
  if (!std::filesystem::exists(path)) cv::imwrite(path, Scene(channels), format.openCvSettings);
  return path;
}

void OursRead(benchmark::State& state, const Format& format, int channels) {
  const std::string path = ReadSource(format, channels);
  // Only the type and size matter here: the scene drawn into the image is replaced by the first
  // read.
  const SceneImage image(channels == 1 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32);
  for (auto _ : state) {
    if (ReadImage(image, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr) != QZ_OK)
      state.SkipWithError("read");
  }
}

void OpenCvRead(benchmark::State& state, const Format& format, int channels) {
  const std::string path = ReadSource(format, channels);
  for (auto _ : state) {
    // The matrix is new in each iteration, so its allocation is part of the measured time, whereas
    // OursRead reuses one image.
    cv::Mat mat = cv::imread(path, channels == 3 ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    benchmark::DoNotOptimize(mat.data);
  }
}

// The capture name is left empty because Name replaces the whole benchmark name.
#define QZ_BENCH_PAIR(ours, opencv, name, format, channels)                                       \
  BENCHMARK_CAPTURE(ours, , format, channels)->Name("ours/" name)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(opencv, , format, channels)->Name("opencv/" name)->Unit(benchmark::kMillisecond)

QZ_BENCH_PAIR(OursWrite, OpenCvWrite, "bmp_write_rgb", kBmp, 3);
QZ_BENCH_PAIR(OursRead, OpenCvRead, "bmp_read_rgb", kBmp, 3);
QZ_BENCH_PAIR(OursWrite, OpenCvWrite, "bmp_write_grey", kBmp, 1);
QZ_BENCH_PAIR(OursRead, OpenCvRead, "bmp_read_grey", kBmp, 1);
QZ_BENCH_PAIR(OursWrite, OpenCvWrite, "tiff_write_rgb", kTiff, 3);
QZ_BENCH_PAIR(OursRead, OpenCvRead, "tiff_read_rgb", kTiff, 3);
QZ_BENCH_PAIR(OursWrite, OpenCvWrite, "jpeg_write_rgb_q75", kJpeg, 3);
QZ_BENCH_PAIR(OursRead, OpenCvRead, "jpeg_read_rgb", kJpeg, 3);
QZ_BENCH_PAIR(OursWrite, OpenCvWrite, "jpeg_write_grey_q75", kJpeg, 1);
QZ_BENCH_PAIR(OursRead, OpenCvRead, "jpeg_read_grey", kJpeg, 1);

}  // namespace
