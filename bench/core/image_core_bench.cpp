// Fills, copies, borders, extremes and locks of the image core beside OpenCV and the standard library, on
// one core and at a camera's size.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <shared_mutex>
#include <vector>

#include "one_core.h"
#include "owned_image.h"
#include "qzocore/qzocore.h"

namespace {

using qz::bench::kHeight;
using qz::bench::kWidth;
// Each benchmark builds its images or matrices ahead of the timed loop, so the loop holds just the
// calls under test and, for pixel work, a barrier that keeps their results alive. Pixel benchmarks
// finish with SetBytes, which turns the iteration count into a throughput; the lock benchmarks
// report time alone. The macros at the end register the functions in pairs that share a case name
// and differ in the side. One function can serve two cases: MatCopyTo is the peer of both copy and
// duplicate.
constexpr int kBorder = 8;

// An image of the camera's size, which the benchmark owns.
class BenchImage : public qz::bench::OwnedImage {
 public:
  // Clearing here gives source images defined content and keeps the first touch of their memory
  // out of the timed loops.
  BenchImage(ImageType type, int border = 0) : OwnedImage(type, kWidth, kHeight, border) {
    ClearImage(*this);
    ClearBorder(*this);
  }
};

// Anything but U8 and U16 falls through to four 8-bit channels, so a further type needs its own
// branch here and in SetBytes, which has the same fallback.
int MatType(ImageType type) {
  return type == QZ_IMAGE_U8 ? CV_8UC1 : type == QZ_IMAGE_U16 ? CV_16UC1 : CV_8UC4;
}

// Counts the picture's pixels without the border, so in the border cases the rate relates to the
// whole picture and not to the border pixels.
void SetBytes(benchmark::State& state, ImageType type) {
  const int pixelSize = type == QZ_IMAGE_U8 ? 1 : type == QZ_IMAGE_U16 ? 2 : 4;
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * pixelSize);
}

// All bytes are equal, so byte order and pixel width don't matter: read as U8 the value is 7, read
// as U16 it is 0x0707, or 1799.
constexpr uint8_t kValue[8] = {7, 7, 7, 7, 7, 7, 7, 7};

void ImageFill(benchmark::State& state, ImageType type) {
  // The const covers the wrapper only: it converts to a plain Image pointer, through which the
  // pixels can still be written.
  const BenchImage image(type);
  for (auto _ : state) {
    FillImage(image, kValue);
    // Makes the compiler assume that memory is read here, so it can't drop stores that nothing
    // else uses.
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

void MatSetTo(benchmark::State& state, ImageType type) {
  cv::Mat mat(kHeight, kWidth, MatType(type));
  for (auto _ : state) {
    mat.setTo(cv::Scalar::all(7));
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

// Every other 16 x 16 tile is selected.
void DrawMask(Image* mask) {
  for (int y = 0; y < kHeight; ++y) {
    void* row = nullptr;
    // The row address is asked for on each line because the distance between rows may be larger
    // than the width.
    GetImagePixel(mask, 0, y, &row);
    // At x = 20, y = 5 the tile sum is 1 + 0, odd, which gives 255; at x = 20, y = 20 it is 1 + 1,
    // even, which gives 0.
    for (int x = 0; x < kWidth; ++x) static_cast<uint8_t*>(row)[x] = ((x / 16 + y / 16) % 2) * 255;
  }
}

void ImageFillMasked(benchmark::State& state, ImageType type) {
  const BenchImage image(type);
  const BenchImage mask(QZ_IMAGE_U8);
  DrawMask(mask);
  for (auto _ : state) {
    FillMaskedImage(image, mask, kValue);
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

void MatSetToMasked(benchmark::State& state, ImageType type) {
  cv::Mat mat(kHeight, kWidth, MatType(type), cv::Scalar::all(0));
  cv::Mat mask(kHeight, kWidth, CV_8UC1);
  // The formula must stay the same as in DrawMask, or the two sides would fill different pixels.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) mask.at<uint8_t>(y, x) = ((x / 16 + y / 16) % 2) * 255;
  for (auto _ : state) {
    mat.setTo(cv::Scalar::all(7), mask);
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

void ImageCopyRect(benchmark::State& state, ImageType type) {
  const BenchImage source(type);
  const BenchImage destination(type);
  // Spans the whole picture, so this case moves as many pixels as MatCopyTo and SetBytes holds for
  // both.
  const QzRect all = {0, 0, kWidth, kHeight};
  const QzPoint corner = {0, 0};
  for (auto _ : state) {
    CopyImageRect(source, &all, destination, &corner);
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

void ImageDuplicate(benchmark::State& state, ImageType type) {
  const BenchImage source(type);
  const BenchImage destination(type);
  for (auto _ : state) {
    DuplicateImage(source, destination);
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

void MatCopyTo(benchmark::State& state, ImageType type) {
  const cv::Mat source(kHeight, kWidth, MatType(type), cv::Scalar::all(1));
  // Size and type already match the source, so copyTo finds nothing to allocate inside the loop.
  cv::Mat destination(kHeight, kWidth, MatType(type));
  for (auto _ : state) {
    source.copyTo(destination);
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

// OpenCV makes a bordered copy; the image already has its border and fills it in place.
void ImageBorder(benchmark::State& state, ImageType type, int32_t (*Border)(Image*)) {
  const BenchImage image(type, kBorder);
  for (auto _ : state) {
    Border(image);
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

void MatCopyMakeBorder(benchmark::State& state, ImageType type, int mode) {
  const cv::Mat source(kHeight, kWidth, MatType(type), cv::Scalar::all(1));
  // Room for 8 more pixels on each of the four sides, which is the size that copyMakeBorder needs
  // to reuse the matrix instead of allocating one.
  cv::Mat destination(kHeight + 2 * kBorder, kWidth + 2 * kBorder, MatType(type));
  for (auto _ : state) {
    // The value 7 matters for BORDER_CONSTANT only; the other modes ignore it.
    cv::copyMakeBorder(source, destination, kBorder, kBorder, kBorder, kBorder, mode, cv::Scalar::all(7));
    benchmark::ClobberMemory();
  }
  SetBytes(state, type);
}

// Binds the value so that FillBorder fits the one-argument function pointer that ImageBorder
// takes.
int32_t FillBorderWithValue(Image* image) { return FillBorder(image, kValue); }

void MinMax16(benchmark::State& state) {
  const BenchImage image(QZ_IMAGE_U16);
  int32_t minimum = 0, maximum = 0;
  for (auto _ : state) {
    GetMinMax16BitPixels(static_cast<Image*>(image)->pixels, kHeight, kWidth,
                         static_cast<Image*>(image)->lineWidth, 0, &minimum, &maximum);
    benchmark::DoNotOptimize(maximum);
  }
  SetBytes(state, QZ_IMAGE_U16);
}

void MatMinMaxLoc(benchmark::State& state) {
  const cv::Mat mat(kHeight, kWidth, CV_16UC1, cv::Scalar::all(3));
  double minimum = 0, maximum = 0;
  for (auto _ : state) {
    // No location pointers are passed, so just the two extremes are asked for, as in MinMax16.
    cv::minMaxLoc(mat, &minimum, &maximum);
    benchmark::DoNotOptimize(maximum);
  }
  SetBytes(state, QZ_IMAGE_U16);
}

// Locking one image exclusively and unlocking it, while `state.range(0)` images are alive.
void LockAndUnlock(benchmark::State& state) {
  std::vector<Image*> alive(state.range(0));
  // The loop variable is a reference, so NewImage stores the pointer in the vector itself.
  for (Image*& image : alive) NewImage(&image, QZ_IMAGE_U8, 1, 1, 0);
  // The middle one: index 0 of 1 image, 5000 of 10000. The count must be at least 1.
  Image* target = alive[alive.size() / 2];
  const uint32_t exclusive = 1;
  for (auto _ : state) {
    LockImage(&target, &exclusive, 1);
    UnlockImage(&target, &exclusive, 1);
  }
  for (Image* image : alive) DisposeImage(image);
}

void SharedMutexLockAndUnlock(benchmark::State& state) {
  std::shared_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}

}  // namespace

// Each case is named `<side>/<case>`, where the side is `ours` or the peer, so that the table pairs them.
#define QZ_PAIR(side, function, case_name, ...) \
  BENCHMARK_CAPTURE(function, , __VA_ARGS__)->Name(side "/" case_name)
// The names are joined as adjacent string literals, so the arguments must be literals: "ours" and
// "fill" give ours/fill/U8.
#define QZ_TYPES(side, function, case_name)                \
  QZ_PAIR(side, function, case_name "/U8", QZ_IMAGE_U8);   \
  QZ_PAIR(side, function, case_name "/U16", QZ_IMAGE_U16); \
  QZ_PAIR(side, function, case_name "/RGB32", QZ_IMAGE_RGB32)

QZ_TYPES("ours", ImageFill, "fill");
QZ_TYPES("opencv", MatSetTo, "fill");
QZ_TYPES("ours", ImageFillMasked, "fill_masked");
QZ_TYPES("opencv", MatSetToMasked, "fill_masked");
QZ_TYPES("ours", ImageCopyRect, "copy");
QZ_TYPES("opencv", MatCopyTo, "copy");
QZ_TYPES("ours", ImageDuplicate, "duplicate");
QZ_TYPES("opencv", MatCopyTo, "duplicate");
QZ_PAIR("ours", ImageBorder, "border/mirror/U8", QZ_IMAGE_U8, MirrorBorder);
// BORDER_REFLECT repeats the edge pixel in the border, unlike BORDER_REFLECT_101.
QZ_PAIR("opencv", MatCopyMakeBorder, "border/mirror/U8", QZ_IMAGE_U8, cv::BORDER_REFLECT);
QZ_PAIR("ours", ImageBorder, "border/copy/RGB32", QZ_IMAGE_RGB32, CopyBorder);
QZ_PAIR("opencv", MatCopyMakeBorder, "border/copy/RGB32", QZ_IMAGE_RGB32, cv::BORDER_REPLICATE);
QZ_PAIR("ours", ImageBorder, "border/value/U16", QZ_IMAGE_U16, FillBorderWithValue);
QZ_PAIR("opencv", MatCopyMakeBorder, "border/value/U16", QZ_IMAGE_U16, cv::BORDER_CONSTANT);
BENCHMARK(MinMax16)->Name("ours/min_max/U16");
BENCHMARK(MatMinMaxLoc)->Name("opencv/min_max/U16");
BENCHMARK(LockAndUnlock)->Name("ours/lock/1_image")->Arg(1);
BENCHMARK(LockAndUnlock)->Name("ours/lock/10000_images")->Arg(10000);
BENCHMARK(SharedMutexLockAndUnlock)->Name("std/lock/1_image");
