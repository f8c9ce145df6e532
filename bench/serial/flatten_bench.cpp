// Flattening and unflattening at a camera's size against copying the pixels, and the JPEG compressor against
// OpenCV's encoder and decoder, which use the same codec: the difference is our overhead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "one_core.h"
#include "owned_image.h"
#include "qzocore/qzocore.h"

namespace {

using qz::bench::kHeight;
using qz::bench::kWidth;
// Measures serialising, restoring and JPEG coding of a kWidth x kHeight image, each beside a
// baseline registered under the same case name. BenchImage supplies one picture both as a library
// image and as a cv::Mat; inputs for the restoring and decoding runs are prepared once, before
// timing. Every function reports throughput over the uncompressed pixel bytes from PixelBytes, so
// rates of one image type can be compared whatever the size of the stream.
constexpr uint32_t kQuality = 750;

// A smooth picture, as a camera gives, so that the JPEG work is typical.
cv::Mat Picture(ImageType type) {
  cv::Mat grey(kHeight, kWidth, CV_8UC1);
  // The upper bound is exclusive, so the noise covers 0 to 255. The blur takes its kernel size
  // from sigma 6 and pulls values towards the middle; normalising stretches them over the full
  // range again.
  cv::randu(grey, 0, 256);
  cv::GaussianBlur(grey, grey, {0, 0}, 6);
  cv::normalize(grey, grey, 0, 255, cv::NORM_MINMAX);
  if (type == QZ_IMAGE_U8) return grey;
  cv::Mat colour;
  // Three differing colour planes keep the picture from being grey in disguise, which would leave
  // the codec almost no colour information to code. The fourth plane is a constant 255.
  cv::merge(std::vector<cv::Mat>{grey, 255 - grey, grey / 2, cv::Mat(grey.size(), CV_8UC1, cv::Scalar(255))},
            colour);
  return colour;
}

// Owns the same pixels twice, in the library's image and in picture_. The base is constructed
// first, so its image exists when the constructor body copies the rows.
class BenchImage : public qz::bench::OwnedImage {
 public:
  explicit BenchImage(ImageType type) : OwnedImage(type, kWidth, kHeight), picture_(Picture(type)) {
    for (int y = 0; y < kHeight; ++y) {
      void* row = nullptr;
      // Asks for the address of each row instead of stepping through one block, so the copy does
      // not depend on how the library spaces its rows.
      GetImagePixel(*this, 0, y, &row);
      std::memcpy(row, picture_.ptr(y), picture_.cols * picture_.elemSize());
    }
  }
  const cv::Mat& mat() const { return picture_; }
  // What OpenCV's writer takes: grey, or blue, green, red.
  cv::Mat opencvMat() const {
    // This return shares picture_'s pixels and copies only the header; the colour case below makes
    // a new matrix without the fourth channel.
    if (picture_.channels() == 1) return picture_;
    cv::Mat bgr;
    cv::cvtColor(picture_, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
  }

 private:
  cv::Mat picture_;
};

// Starting with int64_t makes the whole product 64 bits wide. U8 counts one byte a pixel, RGB32
// four.
int64_t PixelBytes(ImageType type) { return int64_t{kWidth} * kHeight * (type == QZ_IMAGE_U8 ? 1 : 4); }

void Flatten(benchmark::State& state, ImageType type) {
  const BenchImage image(type);
  // Room for the pixels and 4096 bytes more; if the flattened size is larger still, the loop grows
  // the buffer, and later passes reuse it.
  std::vector<uint8_t> buffer(PixelBytes(type) + 4096);
  for (auto _ : state) {
    void* handle = nullptr;
    uint64_t size = 0;
    FlattenImageToRPCData(image, QZ_SETTINGS_EXPLICIT, QZ_COMPRESSION_NONE, 0, kQuality, 0, 0,
                          QZ_FLATTEN_NEWEST, &handle, &size);
    if (size > buffer.size()) buffer.resize(size);
    // Flattening takes two steps: the first call yields a handle and the size, this one writes the
    // bytes out. The handle is made anew in each pass, so it must be released in each pass.
    FlattenRPCDataToStream(handle, buffer.data(), buffer.size(), nullptr);
    DisposeRPCData(handle);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(type));
}

void Unflatten(benchmark::State& state, ImageType type) {
  const BenchImage source(type);
  Array1D_struct* array = nullptr;
  NewArray1D(&array);
  FlattenImageToArray1D_v3(source, array, QZ_SETTINGS_EXPLICIT, QZ_COMPRESSION_NONE, 0, kQuality, 0, 0,
                           QZ_FLATTEN_NEWEST);
  const BenchImage destination(type);
  for (auto _ : state) {
    // The call takes the address of an image pointer, so it gets a local copy, and destination
    // keeps its own pointer for cleaning up.
    Image* image = destination;
    UnflattenImageFromArray1D(&image, array);
    benchmark::ClobberMemory();
  }
  DisposeArray1D(array);
  state.SetBytesProcessed(state.iterations() * PixelBytes(type));
}

void CopyPixels(benchmark::State& state, ImageType type) {
  // Filling both vectors writes to their memory before timing starts, so the loop does not pay for
  // first use of the pages.
  std::vector<uint8_t> from(PixelBytes(type), 1), to(PixelBytes(type));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(type));
}

void JpegEncode(benchmark::State& state, ImageType type) {
  const BenchImage image(type);
  for (auto _ : state) {
    // Each pass starts from a zeroed record and disposes of its bytes, so allocating and releasing
    // the compressed data is part of the measured time.
    RemoteImageRecord record{};
    RpcConvertToRPCImage4(&record, image, 1000, QZ_SETTINGS_EXPLICIT, QZ_COMPRESSION_TURBOJPEG, 0, kQuality,
                          0, 0);
    benchmark::DoNotOptimize(record.pixelDataSize);
    rpcDisposeImageBytes2(&record, 0, 1000);
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(type));
}

void OpenCVEncode(benchmark::State& state, ImageType type) {
  const BenchImage image(type);
  // The change from four channels to three happens before the loop and is not timed.
  const cv::Mat mat = image.opencvMat();
  std::vector<uint8_t> stream;
  for (auto _ : state) {
    // OpenCV's scale ends at 100, so 750 becomes 75. The braces narrow an unsigned value to int,
    // which compiles only while kQuality is a constant that fits.
    cv::imencode(".jpg", mat, stream, {cv::IMWRITE_JPEG_QUALITY, kQuality / 10});
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(type));
}

void JpegDecode(benchmark::State& state, ImageType type) {
  const BenchImage source(type);
  RemoteImageRecord record{};
  // Compresses once; every timed pass decodes this same record, which must live until the loop
  // ends.
  RpcConvertToRPCImage4(&record, source, 1000, QZ_SETTINGS_EXPLICIT, QZ_COMPRESSION_TURBOJPEG, 0, kQuality, 0,
                        0);
  const BenchImage destination(type);
  for (auto _ : state) {
    Image* image = destination;
    RpcConvertToKPImage3(&image, &record, 1000, nullptr);
    benchmark::ClobberMemory();
  }
  rpcDisposeImageBytes2(&record, 0, 1000);
  state.SetBytesProcessed(state.iterations() * PixelBytes(type));
}

void OpenCVDecode(benchmark::State& state, ImageType type) {
  const BenchImage image(type);
  std::vector<uint8_t> stream;
  cv::imencode(".jpg", image.opencvMat(), stream, {cv::IMWRITE_JPEG_QUALITY, kQuality / 10});
  cv::Mat decoded;
  // IMREAD_COLOR yields three channels, while the library's side decodes into a four-byte RGB32
  // image; both rates still count four bytes a pixel.
  const int flags = type == QZ_IMAGE_U8 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR;
  for (auto _ : state) {
    // Passing decoded lets OpenCV reuse its memory from one pass to the next.
    cv::imdecode(stream, flags, &decoded);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(type));
}

#define QZ_BENCH(function, side, case_name, ...) \
  BENCHMARK_CAPTURE(function, , __VA_ARGS__)->Name(side "/" case_name)->Unit(benchmark::kMillisecond)

QZ_BENCH(Flatten, "ours", "flatten/U8", QZ_IMAGE_U8);
// The plain copy is registered again for each flatten and unflatten case, so that every one has a
// baseline of its own name and size.
QZ_BENCH(CopyPixels, "memcpy", "flatten/U8", QZ_IMAGE_U8);
QZ_BENCH(Flatten, "ours", "flatten/RGB32", QZ_IMAGE_RGB32);
QZ_BENCH(CopyPixels, "memcpy", "flatten/RGB32", QZ_IMAGE_RGB32);
QZ_BENCH(Unflatten, "ours", "unflatten/U8", QZ_IMAGE_U8);
QZ_BENCH(CopyPixels, "memcpy", "unflatten/U8", QZ_IMAGE_U8);
QZ_BENCH(Unflatten, "ours", "unflatten/RGB32", QZ_IMAGE_RGB32);
QZ_BENCH(CopyPixels, "memcpy", "unflatten/RGB32", QZ_IMAGE_RGB32);
QZ_BENCH(JpegEncode, "ours", "jpeg_encode/U8", QZ_IMAGE_U8);
QZ_BENCH(OpenCVEncode, "opencv", "jpeg_encode/U8", QZ_IMAGE_U8);
QZ_BENCH(JpegEncode, "ours", "jpeg_encode/RGB32", QZ_IMAGE_RGB32);
QZ_BENCH(OpenCVEncode, "opencv", "jpeg_encode/RGB32", QZ_IMAGE_RGB32);
QZ_BENCH(JpegDecode, "ours", "jpeg_decode/U8", QZ_IMAGE_U8);
QZ_BENCH(OpenCVDecode, "opencv", "jpeg_decode/U8", QZ_IMAGE_U8);
QZ_BENCH(JpegDecode, "ours", "jpeg_decode/RGB32", QZ_IMAGE_RGB32);
QZ_BENCH(OpenCVDecode, "opencv", "jpeg_decode/RGB32", QZ_IMAGE_RGB32);

}  // namespace
