// A raw read of any bytes under any descriptor: the first 28 bytes are descriptor words 0 to 6, the next
// four choose the image's type and size, and the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qzocore/qzocore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 32;
  if (size < kHeader) return 0;
  SetThreadCore(0);
  uint32_t descriptor[8] = {};
  std::memcpy(descriptor, data, 28);
  descriptor[0] |= 1;
  const auto type = static_cast<ImageType>(data[28] % 8);
  const int width = data[29] % 64;
  const int height = data[30] % 64;
  const int descriptorFile = memfd_create("fuzz", MFD_CLOEXEC);
  if (descriptorFile < 0 || (size > kHeader && write(descriptorFile, data + kHeader, size - kHeader) !=
                                                   static_cast<ssize_t>(size - kHeader)))
    abort();
  const std::string path = "/proc/self/fd/" + std::to_string(descriptorFile);
  Image* image = nullptr;
  if (NewImage(&image, type, width, height, data[31] % 3) == QZ_OK) {
    ReadImage(image, path.c_str(), descriptor, 0, nullptr, nullptr, nullptr);
    DisposeImage(image);
  }
  close(descriptorFile);
  return 0;
}
