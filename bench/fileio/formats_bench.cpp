// BMP, TIFF and JPEG reading and writing beside OpenCV with the same settings (uncompressed TIFF, JPEG of
// quality 75), at a camera's size on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "qzocore/qzocore.h"

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;

struct Setup {
  Setup() {
    cv::setNumThreads(1);
    SetThreadCore(0);
  }
} setup;

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path() / "qzbench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

// A scene of gradients and some noise, as a camera gives it.
cv::Mat Scene(int channels) {
  cv::Mat noise(kHeight, kWidth, CV_8UC(channels));
  cv::randu(noise, 0, 24);
  cv::Mat scene(kHeight, kWidth, CV_8UC(channels));
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = scene.ptr(y);
    const uint8_t* add = noise.ptr(y);
    for (int x = 0; x < kWidth * channels; ++x)
      row[x] = static_cast<uint8_t>((x / channels + 2 * y) / 24 + add[x]);
  }
  return scene;
}

class BenchImage {
 public:
  explicit BenchImage(int channels) {
    if (NewImage(&image_, channels == 1 ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32, kWidth, kHeight, 0) != QZ_OK)
      std::abort();
    const cv::Mat scene = Scene(channels == 1 ? 1 : 4);
    for (int y = 0; y < kHeight; ++y) {
      void* row = nullptr;
      GetImagePixel(image_, 0, y, &row);
      std::memcpy(row, scene.ptr(y), scene.step[0]);
    }
  }
  ~BenchImage() { DisposeImage(image_); }
  operator Image*() const { return image_; }

 private:
  Image* image_ = nullptr;
};

struct Format {
  const char* extension;
  uint32_t typeIndex;
  std::vector<int> openCvSettings;
};

const Format kBmp = {".bmp", 0, {}};
const Format kTiff = {".tif", 2, {cv::IMWRITE_TIFF_COMPRESSION, 1}};
const Format kJpeg = {".jpg", 3, {cv::IMWRITE_JPEG_QUALITY, 75}};

void OursWrite(benchmark::State& state, const Format& format, int channels) {
  const BenchImage image(channels);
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
  const std::string path = Folder() + "/source" + std::to_string(channels) + format.extension;
  if (!std::filesystem::exists(path)) cv::imwrite(path, Scene(channels), format.openCvSettings);
  return path;
}

void OursRead(benchmark::State& state, const Format& format, int channels) {
  const std::string path = ReadSource(format, channels);
  const BenchImage image(channels);
  for (auto _ : state) {
    if (ReadImage(image, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr) != QZ_OK)
      state.SkipWithError("read");
  }
}

void OpenCvRead(benchmark::State& state, const Format& format, int channels) {
  const std::string path = ReadSource(format, channels);
  for (auto _ : state) {
    cv::Mat mat = cv::imread(path, channels == 3 ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    benchmark::DoNotOptimize(mat.data);
  }
}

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
