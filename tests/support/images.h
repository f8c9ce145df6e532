// Images for tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <opencv2/core.hpp>
#include <vector>

#include "core/image/lifecycle.h"
#include "core/image/pixel_view.h"
#include "qzocore/qzocore.h"

namespace qz::test {

// A private image that is passed to the exports as it stands. Its pixels and border hold noise that depends
// only on `seed`; floats are finite, from -300 to 300.
class TestImage {
 public:
  explicit TestImage(ImageType type = QZ_IMAGE_U8, int width = 0, int height = 0, int border = 0,
                     uint32_t seed = 1);

  operator Image*() const { return image_.get(); }
  Image* get() const { return image_.get(); }
  Image* operator->() const { return image_.get(); }
  Image& operator*() const { return *image_; }

  template <class Pixel>
  Pixel& at(int x, int y) const {
    return PixelsOf<Pixel>(*image_).at(x, y);
  }

 private:
  AutoKPImage image_;
};

// An image of the given rows: `ImageOf<PixelU8>({{1, 2}, {3, 4}})`.
template <class Pixel>
TestImage ImageOf(const std::vector<std::vector<Pixel>>& rows) {
  TestImage image(kImageTypeOf<Pixel>, static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image->height; ++y) std::ranges::copy(rows[y], &image.at<Pixel>(0, y));
  return image;
}

// The pixels inside the border, row after row.
template <class Pixel>
std::vector<Pixel> PixelValues(const Image* image) {
  std::vector<Pixel> values;
  const auto pixels = PixelsOf<Pixel>(*image);
  for (int y = 0; y < pixels.height(); ++y)
    values.insert(values.end(), pixels.row(y).begin(), pixels.row(y).end());
  return values;
}

// OpenCV's view of the same pixels, with one channel for each field of a pixel.
cv::Mat AsMat(const Image* image);
cv::Mat AsMatWithBorder(const Image* image);

// Equal type, size and bytes; the failure names the first pixel that differs.
testing::AssertionResult SamePixels(const cv::Mat& actual, const cv::Mat& expected);
testing::AssertionResult SamePixels(const Image* actual, const Image* expected);

}  // namespace qz::test
