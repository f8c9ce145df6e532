// The fuzzer's bytes read as the arguments of calls, and the images that the argument fuzzers make.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qzocore/qzocore.h"

namespace qz::fuzz {

// Reads the bytes as numbers; past the end, everything is 0.
class ByteInput {
 public:
  ByteInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <class T>
  T Next() {
    T value{};
    const size_t n = std::min(sizeof(T), size_ - std::min(size_, at_));
    if (n > 0) std::memcpy(&value, data_ + at_, n);
    at_ += sizeof(T);
    return value;
  }
  bool More() const { return at_ < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// An image that the fuzzer owns, or null when it could not be made; filled with `fill` when given.
struct OwnedImage {
  OwnedImage(ImageType type, int32_t width, int32_t height, int32_t border, const void* fill = nullptr) {
    if (NewImage(&image, type, width, height, border) != QZ_OK) image = nullptr;
    if (image && fill) FillImage(image, fill);
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { DisposeImage(image); }
  Image* image = nullptr;
};

inline constexpr ImageType kImageTypes[] = {QZ_IMAGE_U8,    QZ_IMAGE_I16,   QZ_IMAGE_SGL,    QZ_IMAGE_COMPLEX,
                                            QZ_IMAGE_RGB32, QZ_IMAGE_HSL32, QZ_IMAGE_RGBU64, QZ_IMAGE_U16};

}  // namespace qz::fuzz
