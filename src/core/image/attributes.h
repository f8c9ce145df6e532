// What an image carries beside its pixels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "qzocore/image.h"

namespace qz {

bool CarriesBitDepth(ImageType type);

// The stored bit depth, for code that shifts by it: 0 if it is not set, else within 8 to 16. (A swap, a cast
// or a load can leave any value there.)
inline int LimitedBitDepth(uint32_t depth) {
  return depth == 0 ? 0 : static_cast<int>(std::clamp(depth, 8u, 16u));
}
inline int LimitedBitDepth(const Image& image) { return LimitedBitDepth(image.attributes->bitDepth); }

// As `SetBitDepth`.
void ChangeBitDepth(Image& image, uint32_t depth);

// As `CopyAttributes`.
void CopyImageAttributes(const Image& source, Image& destination);

}  // namespace qz
