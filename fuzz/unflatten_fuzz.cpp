// Flattened strings from outside, into an existing image and into the images that they name themselves.
#include <cstddef>
#include <cstdint>

#include "fuzz_limits.h"
#include "qzocore/qzocore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qz::fuzz::CapAllocations();
  SetThreadCore(0);
  if (size >= UINT32_MAX) return 0;
  const Array1D_struct array = {const_cast<uint8_t*>(data), static_cast<uint32_t>(size), 0, size};
  for (const bool intoExisting : {true, false}) {
    Image* existing = nullptr;
    if (intoExisting && NewImage(&existing, QZ_IMAGE_RGB32, 3, 2, 1) != QZ_OK) return 0;
    Image* image = existing;
    UnflattenImageFromArray1D(&image, &array);
    // Images that the string named are made here, and go with it.
    if (image && image != existing && IsImage(image)) DisposeImage(image);
    DisposeImage(existing);
  }
  return 0;
}
