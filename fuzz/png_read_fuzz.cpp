// Any bytes as an image file: the probe, the header-only read and the full read into an image of the type
// that the first byte chooses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_limits.h"
#include "qzocore/qzocore.h"

namespace {

// A file in memory, reachable by a path.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : descriptor_(memfd_create("fuzz", MFD_CLOEXEC)) {
    if (descriptor_ < 0 || (size && write(descriptor_, data, size) != static_cast<ssize_t>(size))) abort();
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }
  ~MemoryFile() { close(descriptor_); }
  const char* path() const { return path_.c_str(); }

 private:
  int descriptor_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A few header bytes may claim an image of gigabytes: such blocks are refused as lack of memory.
  qz::fuzz::CapAllocations();
  if (size < 1) return 0;
  SetThreadCore(0);
  const auto type = static_cast<ImageType>(data[0] % 8);
  const MemoryFile file(data + 1, size - 1);
  uint32_t format, imageType, width, height;
  QzFileCalibration calibration;
  qzocore_GetFileInfo(file.path(), nullptr, &format, &imageType, &width, &height, &calibration);
  Image* image = nullptr;
  if (NewImage(&image, type, 1, 1, 1) != QZ_OK) return 0;
  Array1D_struct* palette = nullptr;
  NewArray1D(&palette);
  ReadImage(image, file.path(), nullptr, 1, nullptr, &format, palette);
  DisposeArray1D(palette);
  DisposeImage(image);
  return 0;
}
