// The extra-information blob reader over any bytes: the first input byte says where the first blob ends.
#include "fuzz_info.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareExtraInfoClasses();
  if (size == 0) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const uint8_t* first = data + 1;
  const uint8_t* second = first + split;
  const auto secondSize = static_cast<uint32_t>(size - 1 - split);

  Image* image = nullptr;
  if (NewImage(&image, QZ_IMAGE_U8, 3, 2, 1) != QZ_OK) return 0;
  const int32_t status = LoadExtraInfoBlobs(*image, first, static_cast<uint32_t>(split), second, secondSize);
  if (status == QZ_OK) {
    // What was read can be written again.
    uint8_t* blobs[2];
    uint32_t sizes[2];
    if (StatusOf([&] { SaveExtraInfoBlobs(*image, &blobs[0], &sizes[0], &blobs[1], &sizes[1]); }) == QZ_OK) {
      DisposeMemory(blobs[0]);
      DisposeMemory(blobs[1]);
    }
  }
  // Whatever happened, the image is whole and its objects go with it.
  const uint8_t value = 7;
  if (FillImage(image, &value) != QZ_OK) std::abort();
  DisposeImage(image);
  return 0;
}
