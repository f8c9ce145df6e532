// The rectangles, sizes and methods of resampling, from any bytes: every call must stay inside its images,
// into a separate image and into the source itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qzocore/qzocore.h"

namespace {

// Reads the fuzzer's bytes as numbers; past the end, everything is 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <class T>
  T Next() {
    T value{};
    const size_t n = std::min(sizeof(T), size_ - std::min(size_, at_));
    if (n > 0) std::memcpy(&value, data_ + at_, n);
    at_ += sizeof(T);
    return value;
  }
  // A small size, from -2 to `limit`.
  int32_t Size(int32_t limit) { return Next<uint8_t>() % (limit + 3) - 2; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct OwnedImage {
  OwnedImage(ImageType type, int32_t width, int32_t height, int32_t border) {
    if (NewImage(&image, type, width, height, border) != QZ_OK) image = nullptr;
    if (image) FillImage(image, &kValue);
  }
  ~OwnedImage() { DisposeImage(image); }
  static constexpr uint64_t kValue = 0x4142434445464748;
  Image* image = nullptr;
};

const ImageType kTypes[] = {QZ_IMAGE_U8,    QZ_IMAGE_I16,   QZ_IMAGE_SGL,    QZ_IMAGE_COMPLEX,
                            QZ_IMAGE_RGB32, QZ_IMAGE_HSL32, QZ_IMAGE_RGBU64, QZ_IMAGE_U16};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetThreadCore(0), true);
  (void)ready;
  Input in(data, size);
  const uint8_t how = in.Next<uint8_t>();
  const ImageType type = kTypes[how % 8];
  OwnedImage source(type, in.Size(40), in.Size(40), in.Size(3));
  OwnedImage destination(type, 0, 0, in.Size(3));
  if (!source.image || !destination.image) return 0;
  QzRect rect = {};
  const bool given = how & 8;
  if (given) {
    // Near the image mostly, anywhere sometimes.
    for (int32_t* side : {&rect.left, &rect.top, &rect.right, &rect.bottom})
      *side = how & 16 ? in.Next<int32_t>() : in.Size(44);
  }
  const int32_t width = in.Size(90), height = in.Size(90);
  const auto method = static_cast<InterpolationMethod>(in.Next<int8_t>());
  ResampleImpl(source.image, how & 32 ? source.image : destination.image, given ? &rect : nullptr, width,
               height, method);
  return 0;
}
