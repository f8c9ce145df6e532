/*
 * Lets tests fill and compare library images through OpenCV matrices. The matrices are views of
 * the image's own memory, so filling one writes the image, and a view must not outlive its image.
 * Comparison goes through the same views and reports the first pixel that differs.
 */
#include "support/images.h"

#include <cstring>

namespace qz::test {
namespace {

// The table is indexed by the value of `ImageType`, so its order must follow that enumeration.
int MatType(ImageType type) {
  constexpr int kTypes[] = {CV_8UC1, CV_16SC1, CV_32FC1, CV_32FC2, CV_8UC4, CV_8UC4, CV_16UC4, CV_16UC1};
  return kTypes[type];
}

// Columns are counted in pixels: width 10 with border 3 gives 16. The stride makes OpenCV step
// over line padding.
cv::Mat MatOf(const Image& image, int border) {
  const auto bytes = VisitPixels(image, [&](auto pixels) { return BytesOf(pixels.WithBorder(border)); });
  if (bytes.empty()) return cv::Mat(0, 0, MatType(image.pixelType));
  return cv::Mat(bytes.height(), image.width + 2 * border, MatType(image.pixelType),
                 const_cast<uint8_t*>(bytes.address(0, 0)), bytes.stride());
}

}  // namespace

TestImage::TestImage(ImageType type, int width, int height, int border, uint32_t seed)
    : image_(MakeImage({type, width, height, border})) {
  cv::Mat all = AsMatWithBorder(get());
  if (all.empty()) return;
  // The upper bound is exclusive for integers, so 256 lets 255 occur.
  const auto [low, high] = all.depth() == CV_8U    ? std::pair(0, 256)
                           : all.depth() == CV_16U ? std::pair(0, 65536)
                           : all.depth() == CV_16S ? std::pair(-32768, 32768)
                                                   : std::pair(-300, 300);
  cv::RNG(seed).fill(all, cv::RNG::UNIFORM, cv::Scalar::all(low), cv::Scalar::all(high));
}

cv::Mat AsMat(const Image* image) { return MatOf(*image, 0); }
cv::Mat AsMatWithBorder(const Image* image) { return MatOf(*image, image->border); }

testing::AssertionResult SamePixels(const cv::Mat& actual, const cv::Mat& expected) {
  if (actual.type() != expected.type() || actual.size() != expected.size()) {
    return testing::AssertionFailure()
           << "is " << cv::typeToString(actual.type()) << actual.size() << ", expected "
           << cv::typeToString(expected.type()) << expected.size();
  }
  for (int y = 0; y < actual.rows; ++y) {
    for (int x = 0; x < actual.cols; ++x) {
      // Bytes are compared, so for floats 0.0 and -0.0 differ, while NaNs with equal bits match.
      if (std::memcmp(actual.ptr(y, x), expected.ptr(y, x), actual.elemSize()) == 0) continue;
      const cv::Rect pixel(x, y, 1, 1);
      return testing::AssertionFailure()
             << "pixel " << pixel.tl() << " is " << actual(pixel) << ", expected " << expected(pixel);
    }
  }
  return testing::AssertionSuccess();
}

// The types are compared first because two image types share `CV_8UC4`, which the matrices cannot
// tell apart. Borders are left out of the comparison.
testing::AssertionResult SamePixels(const Image* actual, const Image* expected) {
  if (actual->pixelType != expected->pixelType) {
    return testing::AssertionFailure()
           << "has type " << actual->pixelType << ", expected " << expected->pixelType;
  }
  return SamePixels(AsMat(actual), AsMat(expected));
}

}  // namespace qz::test
