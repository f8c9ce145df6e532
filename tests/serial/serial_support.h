// Byte strings for the tests of flattened images and remote records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qzocore/qzocore.h"

namespace qz::test {

using Bytes = std::vector<uint8_t>;

// The tests make their arrays in the C environment.
inline const bool inCEnvironment = [] { return SetThreadCore(0) == QZ_OK; }();

// Little-endian values at given offsets, as the layouts state them.
class LittleEndian {
 public:
  explicit LittleEndian(size_t size = 0) : bytes_(size) {}

  template <class T>
  LittleEndian& At(size_t offset, T value) {
    if (bytes_.size() < offset + sizeof value) bytes_.resize(offset + sizeof value);
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
    return *this;
  }
  LittleEndian& U32(size_t offset, uint32_t value) { return At(offset, value); }
  LittleEndian& U64(size_t offset, uint64_t value) { return At(offset, value); }

  LittleEndian& Append(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  LittleEndian& Append(const char* text) {
    bytes_.insert(bytes_.end(), text, text + std::strlen(text));
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A caller's array record over the bytes, which stay theirs.
inline Array1D_struct ArrayOver(Bytes& bytes) {
  return {bytes.data(), static_cast<uint32_t>(bytes.size()), 0, bytes.size()};
}

// The flattened bytes of `FlattenImageToArray1D_v3` with explicit settings.
inline Bytes Flatten(const Image* image, uint32_t version, int32_t compression = QZ_COMPRESSION_NONE,
                     uint32_t flattenType = QZ_FLATTEN_PIXELS, uint32_t privateImage = 0,
                     int32_t* status = nullptr) {
  Array1D_struct* array = nullptr;
  EXPECT_EQ(NewArray1D(&array), QZ_OK);
  const int32_t result = FlattenImageToArray1D_v3(image, array, QZ_SETTINGS_EXPLICIT, compression,
                                                  flattenType, 750, 0, privateImage, version);
  if (status) {
    *status = result;
  } else {
    EXPECT_EQ(result, QZ_OK);
  }
  const auto* data = static_cast<const uint8_t*>(array->data);
  Bytes bytes(data, data + array->count);
  DisposeArray1D(array);
  return bytes;
}

inline int32_t Unflatten(Bytes bytes, Image** image) {
  const Array1D_struct array = ArrayOver(bytes);
  return UnflattenImageFromArray1D(image, &array);
}

// The lines of the image with its border, each padded with zeros to its line width.
inline Bytes PaddedLines(const Image* image) {
  uint32_t pixelSize = 0;
  ImageBytesPerPixel(image, &pixelSize);
  const size_t used = (image->width + 2 * image->border) * pixelSize;
  const size_t line = image->lineWidth * pixelSize;
  const void* first = nullptr;
  GetConstImagePixel(image, -image->border, -image->border, &first);
  Bytes bytes;
  for (int y = 0; y < image->height + 2 * image->border; ++y) {
    const auto* row = static_cast<const uint8_t*>(first) + y * line;
    bytes.insert(bytes.end(), row, row + used);
    bytes.insert(bytes.end(), line - used, 0);
  }
  return bytes;
}

// A private image with a name, disposed at the end of the scope.
class NamedImage {
 public:
  NamedImage(const char* name, ImageType type, int width, int height, int border) {
    EXPECT_EQ(NewPrivateNamedImage(&image_, type, width, height, border, name, 0), QZ_OK);
  }
  ~NamedImage() { DisposeImage(image_); }
  operator Image*() const { return image_; }
  Image* operator->() const { return image_; }

 private:
  Image* image_ = nullptr;
};

}  // namespace qz::test
