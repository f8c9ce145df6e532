// Conversion, planes, lookup, 16-bit display and masked pastes beside OpenCV, on one core and at a camera's
// size, with every output already sized.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "one_core.h"
#include "owned_image.h"
#include "qzocore/qzocore.h"

namespace {

using qz::bench::kHeight;
using qz::bench::kWidth;

// The noise fill and the matrix step in MatOf both depend on this size. The default of 4 covers
// the float, RGB32 and HSL32 images used here; a type of another size needs its own case, or rows
// would be filled and stepped wrongly.
int PixelBytes(ImageType type) {
  switch (type) {
    case QZ_IMAGE_U8:
      return 1;
    case QZ_IMAGE_I16:
    case QZ_IMAGE_U16:
      return 2;
    case QZ_IMAGE_COMPLEX:
    case QZ_IMAGE_RGBU64:
      return 8;
    default:
      return 4;
  }
}

// An image of the camera's size filled with noise, which the benchmark owns.
class BenchImage : public qz::bench::OwnedImage {
 public:
  // The seed is fixed, so two images of the same type and size hold identical noise, and repeated
  // runs work on the same data. Rows are reached through GetImagePixel because a line in memory
  // can be longer than the picture is wide.
  explicit BenchImage(ImageType type, int width = kWidth, int height = kHeight)
      : OwnedImage(type, width, height) {
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
      void* row = nullptr;
      GetImagePixel(*this, 0, y, &row);
      auto* bytes = static_cast<uint8_t*>(row);
      for (int i = 0; i < width * PixelBytes(type); ++i) bytes[i] = static_cast<uint8_t>(random());
    }
    // Random bytes read as floats would include NaNs, infinities and huge values. They are
    // overwritten with whole numbers from 0 to 299, of which 256 to 299 lie outside the range of a
    // byte and so exercise the limits of a conversion to U8.
    if (type == QZ_IMAGE_SGL) {
      for (int y = 0; y < height; ++y) {
        void* row = nullptr;
        GetImagePixel(*this, 0, y, &row);
        for (int x = 0; x < width; ++x) static_cast<float*>(row)[x] = static_cast<float>(random() % 300);
      }
    }
  }
};

// The same pixels as a matrix over the image's own buffer.
cv::Mat MatOf(const BenchImage& image, int matType) {
  // Nothing is copied: the image must outlive the matrix, and writing to the matrix changes the
  // image. `lineWidth` counts pixels while OpenCV wants its step in bytes, so a line of 2448 RGB32
  // pixels gives 9792.
  return cv::Mat(image->height, image->width, matType, image->pixels,
                 size_t(image->lineWidth) * PixelBytes(image->pixelType));
}

void SetPixels(benchmark::State& state) {
  // Reports the rate in pixels, 2448 * 2048 = 5,013,504 an iteration. It is called after the timed
  // loop, when the iteration count is final, and holds only for cases that work on the whole
  // default size.
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void ImageConvert(benchmark::State& state, ImageType from, ImageType to) {
  const BenchImage source(from), destination(to);
  for (auto _ : state) {
    Convert(source, destination);
    // Makes the compiler treat the written pixels as observed, so that it cannot drop or move the
    // stores out of the loop.
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void MatConvertTo(benchmark::State& state, int from, int to) {
  // Any depth other than CV_8U and CV_16U gets a float image, so `from` must otherwise be CV_32F
  // for the matrix over it to be right.
  const BenchImage source(from == CV_8U ? QZ_IMAGE_U8 : from == CV_16U ? QZ_IMAGE_U16 : QZ_IMAGE_SGL);
  const cv::Mat in = MatOf(source, from);
  cv::Mat out(kHeight, kWidth, to);
  for (auto _ : state) {
    in.convertTo(out, to);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

// `from` and `fromType` must describe the same pixel size, because the matrix lies over the
// image's buffer. `toType` must be what `code` produces, or cvtColor replaces `out` with a new
// allocation inside the timed loop.
void MatCvtColor(benchmark::State& state, ImageType from, int fromType, int toType, int code) {
  const BenchImage source(from);
  const cv::Mat in = MatOf(source, fromType);
  cv::Mat out(kHeight, kWidth, toType);
  for (auto _ : state) {
    cv::cvtColor(in, out, code);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void ImageExtractPlanes(benchmark::State& state, ImageType from, ColorMode mode, int planes) {
  const BenchImage source(from), first(QZ_IMAGE_U8), second(QZ_IMAGE_U8), third(QZ_IMAGE_U8);
  for (auto _ : state) {
    // `planes` says how many outputs are asked for: 1 passes only `first`, 3 passes them all. The
    // casts are needed because an image object and nullptr have no common type in a conditional
    // expression.
    ExtractColorPlanes(source, first, planes > 1 ? static_cast<Image*>(second) : nullptr,
                       planes > 2 ? static_cast<Image*>(third) : nullptr, mode);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

// The peer's nearest work to the hue planes: to HLS, then apart.
void MatHlsAndSplit(benchmark::State& state) {
  const BenchImage source(QZ_IMAGE_RGB32);
  const cv::Mat in = MatOf(source, CV_8UC4);
  cv::Mat hls(kHeight, kWidth, CV_8UC3);
  std::vector<cv::Mat> planes = {cv::Mat(kHeight, kWidth, CV_8U), cv::Mat(kHeight, kWidth, CV_8U),
                                 cv::Mat(kHeight, kWidth, CV_8U)};
  for (auto _ : state) {
    // The FULL variant spreads hue over the whole byte instead of stopping at 180.
    cv::cvtColor(in, hls, cv::COLOR_BGR2HLS_FULL);
    cv::split(hls, planes);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void MatSplit(benchmark::State& state) {
  const BenchImage source(QZ_IMAGE_RGB32);
  const cv::Mat in = MatOf(source, CV_8UC4);
  std::vector<cv::Mat> planes(4);
  // The vector starts with four empty matrices. Allocating them here lets split reuse them, one
  // for each channel of the source, the fourth included.
  for (cv::Mat& plane : planes) plane.create(kHeight, kWidth, CV_8U);
  for (auto _ : state) {
    cv::split(in, planes);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void MatExtractChannel(benchmark::State& state) {
  const BenchImage source(QZ_IMAGE_RGB32);
  const cv::Mat in = MatOf(source, CV_8UC4);
  cv::Mat plane(kHeight, kWidth, CV_8U);
  for (auto _ : state) {
    // Channel 2 is red in the blue, green, red, alpha order that the colour conversions here
    // assume for RGB32.
    cv::extractChannel(in, plane, 2);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void ImageReplacePlanes(benchmark::State& state) {
  const BenchImage red(QZ_IMAGE_U8), green(QZ_IMAGE_U8), blue(QZ_IMAGE_U8), destination(QZ_IMAGE_RGB32);
  for (auto _ : state) {
    // No source image is passed; the three planes supply all the colours.
    ReplaceColorPlane(nullptr, destination, red, green, blue, QZ_COLOR_RGB);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void MatMerge(benchmark::State& state) {
  const BenchImage red(QZ_IMAGE_U8), green(QZ_IMAGE_U8), blue(QZ_IMAGE_U8);
  const cv::Mat alpha(kHeight, kWidth, CV_8U, cv::Scalar::all(0));
  // The order sets the bytes of the merged pixel: blue, green, red, then a constant zero alpha.
  // The count of 4 given to merge must match this array.
  const cv::Mat planes[] = {MatOf(blue, CV_8U), MatOf(green, CV_8U), MatOf(red, CV_8U), alpha};
  cv::Mat out(kHeight, kWidth, CV_8UC4);
  for (auto _ : state) {
    cv::merge(planes, 4, out);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void ImageLookup(benchmark::State& state, ImageType to) {
  const BenchImage source(QZ_IMAGE_U8), destination(to);
  Array1D_struct* table = nullptr;
  NewArray1D(&table);
  // 256 elements of 4 bytes, one float for each value of a U8 pixel. The data pointer is fetched
  // only after this, since resizing can move the storage.
  ResizeArray1D(table, 4, 256);
  void* data = nullptr;
  GetArray1DPtr(table, &data);
  auto* entries = static_cast<float*>(data);
  // A falling ramp: pixel 0 maps to 892.5, 254 to 3.5 and 255 to 0. MatLut builds the same ramp,
  // so both must change together.
  for (int i = 0; i < 256; ++i) entries[i] = static_cast<float>(255 - i) * 3.5f;
  for (auto _ : state) {
    ConvertByLookup(source, destination, table);
    benchmark::ClobberMemory();
  }
  DisposeArray1D(table);
  SetPixels(state);
}

void MatLut(benchmark::State& state, int depth) {
  const BenchImage source(QZ_IMAGE_U8);
  const cv::Mat in = MatOf(source, CV_8U);
  cv::Mat lut(1, 256, CV_32F);
  for (int i = 0; i < 256; ++i) lut.at<float>(i) = static_cast<float>(255 - i) * 3.5f;
  // cv::LUT gives its output the depth of the table, so the table itself is converted, once and
  // before the clock starts. For CV_16U this rounds the fractional entries to whole numbers.
  lut.convertTo(lut, depth);
  cv::Mat out(kHeight, kWidth, depth);
  for (auto _ : state) {
    cv::LUT(in, lut, out);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void FullDynamic(benchmark::State& state) {
  const BenchImage source(QZ_IMAGE_U16), destination(QZ_IMAGE_U8);
  for (auto _ : state) {
    // This call takes raw pixels instead of images, so the size and both line widths, in pixels,
    // are passed by hand.
    Map16To8(static_cast<const uint16_t*>(source->pixels), static_cast<uint8_t*>(destination->pixels), kWidth,
             kHeight, source->lineWidth, destination->lineWidth, 0, nullptr);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void MatNormalize(benchmark::State& state) {
  const BenchImage source(QZ_IMAGE_U16);
  const cv::Mat in = MatOf(source, CV_16U);
  cv::Mat out(kHeight, kWidth, CV_8U);
  for (auto _ : state) {
    // NORM_MINMAX first searches the picture for its lowest and highest values and then maps them
    // to 0 and 255, so the time covers a search and a scaling.
    cv::normalize(in, out, 0, 255, cv::NORM_MINMAX, CV_8U);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

// Every other 16 x 16 tile is selected.
void DrawMask(Image* mask) {
  for (int y = 0; y < kHeight; ++y) {
    void* row = nullptr;
    GetImagePixel(mask, 0, y, &row);
    // The parity of the tile column plus the tile row decides. Pixel (20, 5) is in tile (1, 0),
    // sum 1, and gets 255; pixel (20, 20) is in tile (1, 1), sum 2, and gets 0. Along a row the
    // mask therefore changes every 16 pixels.
    for (int x = 0; x < kWidth; ++x) static_cast<uint8_t*>(row)[x] = ((x / 16 + y / 16) % 2) * 255;
  }
}

void ImagePasteMasked(benchmark::State& state, ImageType type) {
  // Source and destination hold the same noise, so a paste leaves the pixel values as they were;
  // the result cannot be used to check that the mask was obeyed.
  const BenchImage source(type), destination(type), mask(QZ_IMAGE_U8);
  DrawMask(mask);
  const QzPoint corner = {0, 0};
  for (auto _ : state) {
    ImageToImage(destination, source, nullptr, &corner, mask, 0);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void MatCopyToMasked(benchmark::State& state, ImageType type) {
  const BenchImage source(type), destination(type), mask(QZ_IMAGE_U8);
  DrawMask(mask);
  // Anything but U8 is taken as four bytes a pixel, which fits RGB32; a type of another size needs
  // its own matrix type.
  const int matType = type == QZ_IMAGE_U8 ? CV_8U : CV_8UC4;
  const cv::Mat in = MatOf(source, matType), bits = MatOf(mask, CV_8U);
  // A matrix over the destination image that already has the right size and type, so copyTo writes
  // in place and leaves unselected pixels alone.
  cv::Mat out = MatOf(destination, matType);
  for (auto _ : state) {
    in.copyTo(out, bits);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

}  // namespace

// Each case is named `<side>/<case>`, where the side is `ours` or the peer, so that the table pairs them.
#define QZ_PAIR(side, function, case_name, ...) \
  BENCHMARK_CAPTURE(function, , __VA_ARGS__)->Name(side "/" case_name)

QZ_PAIR("ours", ImageConvert, "convert/U8_to_U16", QZ_IMAGE_U8, QZ_IMAGE_U16);
QZ_PAIR("opencv", MatConvertTo, "convert/U8_to_U16", CV_8U, CV_16U);
QZ_PAIR("ours", ImageConvert, "convert/U16_to_SGL", QZ_IMAGE_U16, QZ_IMAGE_SGL);
QZ_PAIR("opencv", MatConvertTo, "convert/U16_to_SGL", CV_16U, CV_32F);
QZ_PAIR("ours", ImageConvert, "convert/SGL_to_U8", QZ_IMAGE_SGL, QZ_IMAGE_U8);
QZ_PAIR("opencv", MatConvertTo, "convert/SGL_to_U8", CV_32F, CV_8U);
QZ_PAIR("ours", ImageConvert, "convert/RGB32_to_U8", QZ_IMAGE_RGB32, QZ_IMAGE_U8);
QZ_PAIR("opencv", MatCvtColor, "convert/RGB32_to_U8", QZ_IMAGE_RGB32, CV_8UC4, CV_8U, cv::COLOR_BGRA2GRAY);
QZ_PAIR("ours", ImageConvert, "convert/U8_to_RGB32", QZ_IMAGE_U8, QZ_IMAGE_RGB32);
QZ_PAIR("opencv", MatCvtColor, "convert/U8_to_RGB32", QZ_IMAGE_U8, CV_8U, CV_8UC4, cv::COLOR_GRAY2BGRA);
QZ_PAIR("ours", ImageConvert, "convert/RGB32_to_HSL32", QZ_IMAGE_RGB32, QZ_IMAGE_HSL32);
QZ_PAIR("opencv", MatCvtColor, "convert/RGB32_to_HSL32", QZ_IMAGE_RGB32, CV_8UC4, CV_8UC3,
        cv::COLOR_BGR2HLS_FULL);
QZ_PAIR("ours", ImageExtractPlanes, "planes/HSV", QZ_IMAGE_RGB32, QZ_COLOR_HSV, 3);
QZ_PAIR("ours", ImageExtractPlanes, "planes/HSI", QZ_IMAGE_RGB32, QZ_COLOR_HSI, 3);
// One peer function is registered under two names, so that both the HSV and the HSI row have a
// partner.
BENCHMARK(MatHlsAndSplit)->Name("opencv/planes/HSV");
BENCHMARK(MatHlsAndSplit)->Name("opencv/planes/HSI");
QZ_PAIR("ours", ImageExtractPlanes, "planes/split", QZ_IMAGE_RGB32, QZ_COLOR_RGB, 3);
BENCHMARK(MatSplit)->Name("opencv/planes/split");
QZ_PAIR("ours", ImageExtractPlanes, "planes/one_channel", QZ_IMAGE_RGB32, QZ_COLOR_RGB, 1);
BENCHMARK(MatExtractChannel)->Name("opencv/planes/one_channel");
BENCHMARK(ImageReplacePlanes)->Name("ours/planes/merge");
BENCHMARK(MatMerge)->Name("opencv/planes/merge");
QZ_PAIR("ours", ImageLookup, "lookup/U8_to_SGL", QZ_IMAGE_SGL);
QZ_PAIR("opencv", MatLut, "lookup/U8_to_SGL", CV_32F);
QZ_PAIR("ours", ImageLookup, "lookup/U8_to_U16", QZ_IMAGE_U16);
QZ_PAIR("opencv", MatLut, "lookup/U8_to_U16", CV_16U);
BENCHMARK(FullDynamic)->Name("ours/map16/full_dynamic");
BENCHMARK(MatNormalize)->Name("opencv/map16/full_dynamic");
QZ_PAIR("ours", ImagePasteMasked, "paste_masked/U8", QZ_IMAGE_U8);
QZ_PAIR("opencv", MatCopyToMasked, "paste_masked/U8", QZ_IMAGE_U8);
QZ_PAIR("ours", ImagePasteMasked, "paste_masked/RGB32", QZ_IMAGE_RGB32);
QZ_PAIR("opencv", MatCopyToMasked, "paste_masked/RGB32", QZ_IMAGE_RGB32);
