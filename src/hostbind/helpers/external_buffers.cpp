#include "hostbind/helpers/external_buffers.h"

#include "core/guard.h"
#include "core/image/external_buffer.h"
#include "core/image/image_locks.h"
#include "core/image/resize.h"
#include "core/settings/settings.h"
#include "core/thread_core.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/sessions/sessions.h"
#include "qzocore/host.h"
#include "qzocore/image_pixels.h"

namespace qz {
namespace {

// Rebuilds the image around a new buffer and marks it at once.
int32_t ReconstructAndMark(Image* image, uint32_t type, uint32_t width, uint32_t height, int32_t border,
                           uint32_t reconstructFlag, uint32_t bitDepth, uint32_t physicalFlag,
                           uint64_t* pixelAddress, uint32_t* lineWidth) noexcept {
  return StatusOf([&] {
    Image& held = Required(image);
    Required(pixelAddress);
    Required(lineWidth);
    HeldImages locks(Exclusive(&held));
    const ImageShape shape{static_cast<ImageType>(type), static_cast<int32_t>(width),
                           static_cast<int32_t>(height), border < 0 ? held.border : border};
    Reshape(held, shape, GrowthOf(reconstructFlag != 0), physicalFlag);
    IncrementExternalCount(held);
    SetBitDepth(&held, bitDepth);
    void* origin = nullptr;
    ThrowIfFailed(GetImagePixel(&held, 0, 0, &origin));
    *pixelAddress = reinterpret_cast<uintptr_t>(origin);
    *lineWidth = static_cast<uint32_t>(held.lineWidth);
    ThrowIfFailed(locks.Release());
  });
}

// The image of a host value, for the helpers that report a null pointer first.
Image* ResolvedOrThrow(const QzHostImage* value) {
  PX_SetThreadCore(kHostThreadCore);
  InitSettingsOnce();
  return &Resolved(&Required(value));
}

}  // namespace

int32_t SetImageBufferExternal(Image* image, uint32_t mark, uint64_t* address) noexcept {
  return StatusOf([&] {
    NonNull(image);
    Required(address);
    LockObjectsArray set[] = {Exclusive(image)};
    const int32_t locked = StatusOf([&] { LockImageSet(set); });
    if (locked != QZ_OK) {
      if (mark) throw static_cast<KPLIBError_enum>(locked);
      // The image is gone; its buffer may wait for this very mark.
      return ReleaseExternalBufferReference(reinterpret_cast<void*>(*address));
    }
    if (mark) {
      IncrementExternalCount(*image);
      *address = reinterpret_cast<uintptr_t>(image->buffer);
    } else {
      DecrementExternalCount(*image);
    }
    UnlockSet(set);
  });
}

}  // namespace qz

using namespace qz;

int32_t Gen_MarkExternalBuffer(QzHostImage* value, uint32_t mark, uint64_t* address) {
  return Guarded([&] {
    Image* image = ResolvedOrThrow(value);
    return SetImageBufferExternal(image, mark, address);
  });
}

int32_t Gen_MarkExternalBufferTXR(Image* image, uint32_t mark, uint64_t* address) {
  SetThreadCore(kCThreadCore);
  if (const int32_t status = StatusOf(InitSettingsOnce); status != QZ_OK) return status;
  return SetImageBufferExternal(image, mark, address);
}

int32_t Gen_GetExternalCount(QzHostImage* value, uint32_t* count) {
  return Guarded([&] {
    Required(count);
    Image& image = *ResolvedOrThrow(value);
    HeldImages locks(Shared(&image));
    *count = static_cast<uint32_t>(GetExternalCount(image));
    return locks.Release();
  });
}

int32_t Gen_ReconstructImageAndMarkAsExternal2(QzHostImage* value, uint32_t type, uint32_t width,
                                               uint32_t height, int32_t border, uint32_t reconstructFlag,
                                               uint32_t bitDepth, uint32_t physicalFlag,
                                               uint64_t* pixelAddress, uint32_t* lineWidth) {
  return Guarded([&] {
    return ReconstructAndMark(ResolvedOrThrow(value), type, width, height, border, reconstructFlag, bitDepth,
                              physicalFlag, pixelAddress, lineWidth);
  });
}

int32_t Gen_ReconstructImageAndMarkAsExternal(QzHostImage* value, uint32_t type, uint32_t width,
                                              uint32_t height, int32_t border, uint32_t reconstructFlag,
                                              uint32_t bitDepth, uint64_t* pixelAddress,
                                              uint32_t* lineWidth) {
  return Gen_ReconstructImageAndMarkAsExternal2(value, type, width, height, border, reconstructFlag, bitDepth,
                                                0, pixelAddress, lineWidth);
}

int32_t Gen_ReconstructImageAndMarkAsExternal2TXR(Image* image, uint32_t type, uint32_t width,
                                                  uint32_t height, int32_t border, uint32_t reconstructFlag,
                                                  uint32_t bitDepth, uint32_t physicalFlag,
                                                  uint64_t* pixelAddress, uint32_t* lineWidth) {
  SetThreadCore(kCThreadCore);
  if (const int32_t status = StatusOf(InitSettingsOnce); status != QZ_OK) return status;
  return ReconstructAndMark(image, type, width, height, border, reconstructFlag, bitDepth, physicalFlag,
                            pixelAddress, lineWidth);
}
