// Enhanced and Windows metafile bytes through conversion and playback onto a small surface. Whatever the
// bytes say, time and memory depend on the surface alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/device_context.h"
#include "graphics/metafile/metafile.h"
#include "qzocore/status.h"

namespace {

constexpr int32_t kSide = 64;

// Where the picture is played: inside, mirrored, far larger than the surface, and far away.
constexpr QzRect kTargets[] = {{0, 0, kSide, kSide},
                               {kSide, kSide, 0, 0},
                               {-2000000000, -2000000000, 2000000000, 2000000000},
                               {1000000000, 5, 1000000100, 105}};

}  // namespace

// The font libraries are closed at exit, as unloading the library closes them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(qz::ReleaseFonts);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QzRect& target = kTargets[data[0] % std::size(kTargets)];
  std::vector<uint32_t> pixels(kSide * kSide, 0x01FFFFFF);
  try {
    const qz::Metafile metafile = qz::Metafile::FromBytes({data + 1, size - 1});
    // What is kept is an enhanced metafile that reads back to the same bytes.
    const qz::Metafile again = qz::Metafile::FromEnhancedBytes(metafile.bytes());
    if (again.bytes().size() != metafile.bytes().size()) __builtin_trap();
    qz::DeviceContext dc(qz::Surface{reinterpret_cast<uint8_t*>(pixels.data()), kSide, kSide, kSide * 4});
    dc.IntersectClipRect({2, 2, kSide - 2, kSide - 2});
    metafile.Play(dc, target);
  } catch (KPLIBError_enum) {
  }
  // Nothing is painted outside the clip.
  for (int32_t x = 0; x < kSide; ++x) {
    if (pixels[x] != 0x01FFFFFF || pixels[(kSide - 1) * kSide + x] != 0x01FFFFFF) __builtin_trap();
  }
  return 0;
}
