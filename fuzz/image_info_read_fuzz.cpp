// Bytes after a PNG signature as chunks whose CRCs are made right, read with the image's extra information,
// so that the chunk contents themselves are what varies.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qzocore/qzocore.h"

namespace {

// The input with every chunk's CRC recomputed, after the signature.
std::vector<uint8_t> WithRightCrcs(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  file.insert(file.end(), data, data + size);
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length =
        uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    if (length > file.size() - at - 12) break;
    const uLong crc = crc32(0, file.data() + at + 4, length + 4);
    for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetThreadCore(0);
  const std::vector<uint8_t> file = WithRightCrcs(data, size);
  const int descriptor = memfd_create("fuzz", MFD_CLOEXEC);
  if (descriptor < 0 || write(descriptor, file.data(), file.size()) != static_cast<ssize_t>(file.size()))
    abort();
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  Image* image = nullptr;
  if (NewImage(&image, size % 2 ? QZ_IMAGE_U16 : QZ_IMAGE_U8, 1, 1, 0) == QZ_OK) {
    ReadImageAndOculonInfo(image, path.c_str(), 0, nullptr);
    uint8_t* descriptorBlock = nullptr;
    uint32_t blockSize = 0;
    if (ReadImageAndDescriptorInfo(path.c_str(), image, &descriptorBlock, &blockSize) == QZ_OK)
      DisposeMemory(descriptorBlock);
    DisposeImage(image);
  }
  close(descriptor);
  return 0;
}
