// JPEG streams from outside, into an image and into a caller's buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_limits.h"
#include "qzocore/qzocore.h"
#include "serial/jpeg_codec.h"

namespace {

// Streams whose frames the decoder itself would allocate beyond the cap are left out.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

bool Dimensions(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) {
  try {
    qz::JpegDecoder decoder({data, size});
    width = decoder.info().image_width;
    height = decoder.info().image_height;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qz::fuzz::CapAllocations();
  if (size >= UINT32_MAX) return 0;
  uint64_t width = 0, height = 0;
  if (Dimensions(data, size, width, height) && width * height > kMaxPixels) return 0;

  Image* image = nullptr;
  if (NewImage(&image, QZ_IMAGE_U8, 2, 2, 1) != QZ_OK) return 0;
  Priv_ReadJPEGString_C(image, data, static_cast<uint32_t>(size));
  DisposeImage(image);

  // The caller's duty: room for every row of the stream.
  const uint32_t lineBytes = static_cast<uint32_t>(width * 4);
  std::vector<uint8_t> pixels(std::max<uint64_t>(uint64_t{lineBytes} * height, 1));
  Priv_C_ReadJPEGString(data, static_cast<uint32_t>(size), pixels.data(), lineBytes);
  return 0;
}
