// The rectangles, sizes and methods of resampling, from any bytes: every call must stay inside its images,
// into a separate image and into the source itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "qzocore/qzocore.h"

namespace {

using qz::fuzz::kImageTypes;
using qz::fuzz::OwnedImage;

class Input : public qz::fuzz::ByteInput {
 public:
  using ByteInput::ByteInput;
  // A small size, from -2 to `limit`.
  int32_t Size(int32_t limit) { return Next<uint8_t>() % (limit + 3) - 2; }
};

// Every image starts with these bytes in every pixel.
constexpr uint64_t kFill = 0x4142434445464748;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetThreadCore(0), true);
  (void)ready;
  Input in(data, size);
  const uint8_t how = in.Next<uint8_t>();
  const ImageType type = kImageTypes[how % 8];
  OwnedImage source(type, in.Size(40), in.Size(40), in.Size(3), &kFill);
  OwnedImage destination(type, 0, 0, in.Size(3), &kFill);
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
