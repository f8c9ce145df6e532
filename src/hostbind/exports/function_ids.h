// The string-table ids of the host exports' display names, under which they report into the cluster.
#pragma once

#include <cstdint>

namespace qz {

enum FunctionId : uint32_t {
  kSetImageSizeId = 108,
  kGetImageSizeId = 109,
  kImageToArrayId = 111,
  kColorImageToArrayId = 146,
  kWriteFileId = 172,
  kReadFileId = 173,
  kDisposeId = 219,
  kGetImageInfoId = 224,
  kGetImagePixelPointerId = 226,
  kCreateId = 313,
  kWriteCustomDataId = 466,
  kReadCustomDataId = 467,
  kRemoveCustomDataId = 468,
  kEnumerateCustomKeysId = 471,
  kAvi2GetCodecNamesId = 642,
  kAvi2CreateId = 643,
  kAvi2WriteFrameId = 644,
  kAvi2OpenId = 645,
  kAvi2GetInfoId = 646,
  kAvi2ReadFrameId = 647,
  kAvi2CloseId = 648,
  kWriteImageAndInfoId = 40165,
  kReadImageAndInfoId = 40167,
  kPrivateId = 40181,
  kRemoteCompressionId = 40221,
  kAviCloseId = 40244,
  kAviReadFrameId = 40245,
  kAviCreateId = 40246,
  kAviWriteFrameId = 40247,
  kAviGetFilterNamesId = 40250,
  kAviOpenId = 40252,
  kAviInfoId = 40256,
  kReconstructId = 40264,
  kImageBitDepthId = 40296,
  kFlattenImageOptionsId = 40351,
  kRemoteDisplayOptionsId = 40352,
  kWriteImageAndInfoStringId = 40386,
  kBayerToRGBId = 40532,
};

}  // namespace qz
