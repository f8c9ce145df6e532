// The picture that the file benchmarks write and read: a camera-sized scene of gradients and some noise, on
// one core, in a folder of its own.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>

#include "one_core.h"
#include "owned_image.h"
#include "qzocore/qzocore.h"

namespace qz::bench {

inline std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = std::filesystem::temp_directory_path() / "qzbench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

inline cv::Mat Scene(int channels) {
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

// The scene in an image of `type`, U8 or RGB32, which the benchmark owns.
class SceneImage : public OwnedImage {
 public:
  explicit SceneImage(ImageType type) : OwnedImage(type, kWidth, kHeight) {
    const cv::Mat scene = Scene(type == QZ_IMAGE_U8 ? 1 : 4);
    for (int y = 0; y < kHeight; ++y) {
      void* row = nullptr;
      GetImagePixel(*this, 0, y, &row);
      std::memcpy(row, scene.ptr(y), scene.step[0]);
    }
  }
};

}  // namespace qz::bench
