// A device context over a buffer of its own, for the graphics tests.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "graphics/device_context.h"

namespace qz::test {

class TestSurface {
 public:
  TestSurface(int width, int height, uint32_t fill = 0x01FFFFFF)
      : width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * height, fill),
        context_(Surface{reinterpret_cast<uint8_t*>(pixels_.data()), width, height, width * 4}) {}

  DeviceContext& dc() { return context_; }
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  uint32_t& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint32_t>& pixels() const { return pixels_; }

  // The pixels whose colour bytes equal `pixel`, as a picture of '#' and '.'.
  std::string Picture(uint32_t pixel, int left, int top, int right, int bottom) const {
    std::string picture;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) picture += (at(x, y) & 0xFFFFFF) == (pixel & 0xFFFFFF) ? '#' : '.';
      picture += '\n';
    }
    return picture;
  }
  int Count(uint32_t pixel) const {
    int count = 0;
    for (const uint32_t p : pixels_) count += (p & 0xFFFFFF) == (pixel & 0xFFFFFF);
    return count;
  }

  // Writes the picture into the test's temporary folder, to be looked at.
  void SavePng(const std::string& name) const {
    cv::Mat mat(height_, width_, CV_8UC4, const_cast<uint32_t*>(pixels_.data()));
    cv::Mat colour;
    cv::cvtColor(mat, colour, cv::COLOR_BGRA2BGR);
    cv::imwrite(testing::TempDir() + name + ".png", colour);
  }

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
  DeviceContext context_;
};

}  // namespace qz::test
