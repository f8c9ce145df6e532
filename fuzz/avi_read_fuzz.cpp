// Any bytes as an ".avi" file: open, information, and the first and last frame with their texts; then the
// same file through a session of the later generation, which reads frame 0 as it opens, and its last frame.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "avi/refnum/avi_refnum.h"
#include "qzocore/qzocore.h"

namespace {

// One file in memory for the whole run, reached through a name that ends in ".avi".
const std::string& MoviePath(int& descriptor) {
  static const std::string* path = [&] {
    descriptor = memfd_create("movie", MFD_CLOEXEC);
    char folder[] = "/tmp/avi_fuzzXXXXXX";
    if (descriptor < 0 || !mkdtemp(folder)) abort();
    auto* name = new std::string(std::string(folder) + "/movie.avi");
    if (symlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), name->c_str()) != 0) abort();
    return name;
  }();
  return *path;
}

void ReadFrame(int32_t session, uint32_t frame, ImageType type) {
  Image* image = nullptr;
  if (NewImage(&image, type, 1, 1, 0) != QZ_OK) return;
  Array1D_struct text{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
  imgDShowGetFrame(session, frame, 0, &text, image);
  DisposeArray1DBytes(&text);
  DisposeImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int descriptor = -1;
  const std::string& path = MoviePath(descriptor);
  if (ftruncate(descriptor, 0) != 0 ||
      (size && pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size))) {
    abort();
  }
  {
    qz::avi::AviRefnum later;
    if (later.Open(path.c_str(), 0, 0, nullptr, -1, 0) == QZ_OK && later.frameCount > 1 &&
        uint64_t{later.width} * later.height <= (1u << 22)) {
      Image* image = nullptr;
      if (NewImage(&image, QZ_IMAGE_RGB32, 1, 1, 0) == QZ_OK) {
        try {
          later.ReadFrame(*image, later.frameCount - 1, nullptr);
        } catch (KPLIBError_enum) {
        }
        DisposeImage(image);
      }
    }
  }
  int32_t session = 0;
  if (imgDShowMovieOpen(&session, path.c_str()) != QZ_OK) return 0;
  uint32_t width = 0, height = 0, count = 0, rate = 0, largest = 0;
  int32_t type = 0, hasText = 0;
  char* name = nullptr;
  if (imgDShowGetInfo(session, &width, &height, &type, &count, &rate, &name, &hasText, &largest) == QZ_OK) {
    DisposeMemory(name);
    // Large pictures only slow the search down.
    if (uint64_t{width} * height <= (1u << 22) && count) {
      ReadFrame(session, 0, QZ_IMAGE_RGB32);
      ReadFrame(session, count - 1, QZ_IMAGE_U8);
    }
  }
  imgDShowClose(session, 0);
  return 0;
}
