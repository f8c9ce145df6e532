// Any bytes as an image file held in memory: the header-only read and the full read into an image of the
// type that the first byte chooses.
#include <cstdint>

#include "fuzz_limits.h"
#include "qzocore/qzocore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A few header bytes may claim an image of gigabytes: such blocks are refused as lack of memory.
  qz::fuzz::CapAllocations();
  if (size < 1) return 0;
  SetThreadCore(0);
  const auto type = static_cast<ImageType>(data[0] % 8);
  const uint8_t* bytes = data + 1;
  const auto length = static_cast<uint32_t>(size - 1);
  uint32_t format, imageType, width, height;
  QzFileCalibration calibration;
  GetFileStringInfo(bytes, length, nullptr, &format, &imageType, &width, &height, &calibration);
  Image* image = nullptr;
  if (NewImage(&image, type, 1, 1, 1) != QZ_OK) return 0;
  ReadImageString(image, bytes, length, nullptr);
  DisposeImage(image);
  return 0;
}
