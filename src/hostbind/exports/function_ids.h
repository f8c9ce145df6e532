// The string-table ids of the host exports' display names, under which they report into the cluster.
#pragma once

#include <cstdint>

namespace qz {

enum FunctionId : uint32_t {
  kSetImageSizeId = 108,
  kGetImageSizeId = 109,
  kImageToArrayId = 111,
  kColorImageToArrayId = 146,
  kDisposeId = 219,
  kGetImageInfoId = 224,
  kGetImagePixelPointerId = 226,
  kCreateId = 313,
  kWriteCustomDataId = 466,
  kReadCustomDataId = 467,
  kRemoveCustomDataId = 468,
  kEnumerateCustomKeysId = 471,
  kReconstructId = 40264,
  kImageBitDepthId = 40296,
  kBayerToRGBId = 40532,
};

}  // namespace qz
