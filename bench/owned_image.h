// An image that a benchmark owns. A benchmark cannot go on without its images: failing to make one ends the
// program.
#pragma once

#include <cstdlib>

#include "qzocore/qzocore.h"

namespace qz::bench {

class OwnedImage {
 public:
  OwnedImage(ImageType type, int width, int height, int border = 0) {
    if (NewImage(&image_, type, width, height, border) != QZ_OK) std::abort();
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { DisposeImage(image_); }

  operator Image*() const { return image_; }
  Image* operator->() const { return image_; }

 private:
  Image* image_ = nullptr;
};

}  // namespace qz::bench
