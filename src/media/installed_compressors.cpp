#include "media/installed_compressors.h"

#include <climits>
#include <iterator>

namespace qz::media {
namespace {

// The encoders of the run-time module that the system offers as compressors; their FOURCCs differ from
// those of the library's own codecs, whose names would otherwise be hidden.
constexpr InstalledCompressor kInstalled[] = {
    {"MPEG-4 Part 2", FourCC("FMP4"), false, 8191},
    {"PNG Lossless", FourCC("MPNG"), true, INT32_MAX},
};

}  // namespace

std::span<const InstalledCompressor> InstalledVideoCompressors() { return kInstalled; }

const InstalledCompressor* EnumerateCompressor(uint32_t index) {
  return index < std::size(kInstalled) ? &kInstalled[index] : nullptr;
}

const InstalledCompressor* OpenCompressor(uint32_t type, uint32_t handler) {
  if (type != kVideoCompressorType) return nullptr;
  for (const InstalledCompressor& compressor : kInstalled) {
    if (compressor.handler == handler) return &compressor;
  }
  return nullptr;
}

bool CompressQuery(const InstalledCompressor& compressor, const BitmapHeader& input) {
  if (input.planes != 1 || input.compression != 0) return false;
  if (input.bitCount != 32 && !(input.bitCount == 8 && compressor.takesGrey)) return false;
  const int64_t height = input.height < 0 ? -int64_t{input.height} : input.height;
  return input.width >= 1 && height >= 1 && input.width <= compressor.largestSide &&
         height <= compressor.largestSide;
}

}  // namespace qz::media
