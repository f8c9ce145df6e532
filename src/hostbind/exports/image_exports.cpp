// The host exports of an image's size, information, pixels and bit depth.
#include <string_view>

#include "core/image/lifecycle.h"
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "qzocore/image.h"
#include "qzocore/image_pixels.h"

using namespace qz;

void PX_GetImageSize(QzHostImage* value, uint32_t* width, uint32_t* height, QzErrorCluster* error) {
  HostExport(error, kGetImageSizeId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Shared(&image));
    ThrowIfFailed(GetImageSize(&image, width, height));
    return held.Release();
  });
}

void PX_SetImageSize(QzHostImage* value, uint32_t width, uint32_t height, QzErrorCluster* error) {
  HostExport(error, kSetImageSizeId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Exclusive(&image));
    ThrowIfFailed(SetImageSize(&image, static_cast<int32_t>(width), static_cast<int32_t>(height)));
    return held.Release();
  });
}

namespace {

void GetInfo(QzHostImage* value, uint32_t* type, uint32_t* width, uint32_t* height, uint32_t* infoWord,
             float* factorX, float* factorY, bool withName, QzHostHandle* name, QzErrorCluster* error) {
  HostExport(error, kGetImageInfoId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Shared(&image));
    ThrowIfFailed(
        GetImageInfo(&image, reinterpret_cast<ImageType*>(type), width, height, infoWord, factorX, factorY));
    if (withName) {
      Required(name);
      const std::string_view text = image.name ? image.name : "";
      ThrowIfFailed(PX_SetString_v2(name, text.data(), static_cast<uint32_t>(text.size())));
    }
    return held.Release();
  });
}

}  // namespace

void PX_GetImageInfo(QzHostImage* value, uint32_t* type, uint32_t* width, uint32_t* height,
                     uint32_t* infoWord, float* factorX, float* factorY, QzErrorCluster* error) {
  GetInfo(value, type, width, height, infoWord, factorX, factorY, false, nullptr, error);
}

void PX_GetImageInfo2(QzHostImage* value, uint32_t* type, uint32_t* width, uint32_t* height,
                      uint32_t* infoWord, float* factorX, float* factorY, QzHostHandle* name,
                      QzErrorCluster* error) {
  GetInfo(value, type, width, height, infoWord, factorX, factorY, true, name, error);
}

void PX_GetImagePixelPtr_v2(QzHostImage* value, void** address, int32_t x, int32_t y,
                            uint16_t informationOnly, uint32_t* border, uint32_t* lineWidth,
                            uint32_t* bytesPerPixel, int32_t* byteCount, QzErrorCluster* error) {
  HostExport(error, kGetImagePixelPointerId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Shared(&image));
    if (!informationOnly && (x >= image.width || y >= image.height)) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
    uint32_t pixelBytes = 0;
    ThrowIfFailed(ImageBytesPerPixel(&image, &pixelBytes));
    Required(bytesPerPixel) = pixelBytes;
    Required(border) = static_cast<uint32_t>(image.border);
    Required(lineWidth) = static_cast<uint32_t>(image.lineWidth);
    const int64_t pixels = int64_t{image.height - y} * image.lineWidth - x;
    Required(byteCount) = static_cast<int32_t>(pixels * pixelBytes);
    if (!informationOnly) {
      const void* pixel = nullptr;
      ThrowIfFailed(GetConstImagePixel(&image, x, y, &pixel));
      Required(address) = const_cast<void*>(pixel);
    }
    return held.Release();
  });
}

void PX_ImageBitDepth2(QzHostImage* value, uint32_t set, uint32_t* depth, QzErrorCluster* error) {
  HostExport(error, kImageBitDepthId, [&] {
    Image& image = Resolved(value);
    Required(depth);
    const ThreadSafeObjectTag tag = PublicImageTag;
    HeldImages held(set ? Exclusive(&image, tag) : Shared(&image, tag));
    ThrowIfFailed(set ? SetBitDepth(&image, *depth) : GetBitDepth(&image, depth));
    return held.Release();
  });
}

void PX_ReconstructImage(QzHostImage* value, uint32_t type, uint32_t width, uint32_t height, uint32_t border,
                         uint32_t greedy, QzErrorCluster* error) {
  HostExport(error, kReconstructId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Exclusive(&image));
    ThrowIfFailed(ReconstructImage(&image, static_cast<ImageType>(type), static_cast<int32_t>(width),
                                   static_cast<int32_t>(height), static_cast<int32_t>(border),
                                   static_cast<int32_t>(greedy)));
    return held.Release();
  });
}
