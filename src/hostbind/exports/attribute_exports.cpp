// The two host exports that take an image pointer and return their status.
#include <cstring>

#include "core/image/lifecycle.h"
#include "core/locks/object_locks.h"
#include "core/settings/settings.h"
#include "hostbind/errors/error_cluster.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/image.h"

using namespace qz;

namespace {

// On failure the error text becomes empty.
template <class Work>
int32_t AttributeExport(Image* image, QzHostHandle* errorText, Work&& work) {
  // Comes before all other work, so that the thread's environment is set when the error text is
  // written below.
  PX_SetThreadCore(1);
  const int32_t status = Guarded([&] {
    // Runs inside Guarded, so a failure to set up the settings is returned as a status like any
    // other.
    InitSettingsOnce();
    if (IsImage(image) != 1) throw QZ_ERROR_NOT_AN_IMAGE;
    return StatusOf([&] { work(*image); });
  });
  // A successful call leaves the caller's error text as it was, and a null `errorText` is allowed.
  if (status != QZ_OK && errorText) SetSourceText(errorText, nullptr);
  return status;
}

}  // namespace

int32_t PX_GetImageAttr(Image* image, uint32_t attribute, void* output, QzHostHandle* errorText) {
  return AttributeExport(image, errorText, [&](Image& held) {
    NonNull(output);
    // Answered before the lock is taken, as only the address is needed and no field of the image
    // is read. It is written as 64 bits whatever the pointer size.
    if (attribute == QZ_IMAGE_ATTRIBUTE_POINTER) {
      const uint64_t pointer = reinterpret_cast<uintptr_t>(&held);
      std::memcpy(output, &pointer, sizeof pointer);
      return;
    }
    HeldImages locks(Shared(&held));
    switch (attribute) {
      case QZ_IMAGE_ATTRIBUTE_BORDER:
        ThrowIfFailed(GetBorderSize(&held, static_cast<uint32_t*>(output)));
        break;
      case QZ_IMAGE_ATTRIBUTE_SIZE: {
        // The caller's buffer must hold two 32-bit integers, width first: a 640 by 480 image gives
        // {640, 480}. The copy by bytes asks for no alignment of `output`.
        const int32_t size[2] = {held.width, held.height};
        std::memcpy(output, size, sizeof size);
        break;
      }
      case QZ_IMAGE_ATTRIBUTE_NAME:
        // An image without a name leaves the host's string unchanged and still succeeds.
        if (held.name) SetHostString(static_cast<QzHostHandle*>(output), held.name);
        break;
      case QZ_IMAGE_ATTRIBUTE_TYPE: {
        const uint32_t type = held.pixelType;
        std::memcpy(output, &type, sizeof type);
        break;
      }
      default:
        // Thrown with the lock already held, so an unknown attribute is reported only for an image
        // that could be locked.
        throw QZ_ERROR_VALUE_NOT_IN_ENUMERATION;
    }
    ThrowIfFailed(locks.Release());
  });
}

// Only border and size can be set; the other attributes that PX_GetImageAttr reads fail with
// QZ_ERROR_VALUE_NOT_IN_ENUMERATION. A border takes one value, a size takes two, width first.
int32_t PX_SetImageAttr(Image* image, uint32_t attribute, const uint32_t* values, QzHostHandle* errorText) {
  return AttributeExport(image, errorText, [&](Image& held) {
    HeldImages locks(Exclusive(&held));
    switch (attribute) {
      case QZ_IMAGE_ATTRIBUTE_BORDER:
        ThrowIfFailed(ResizeBorder(&held, static_cast<int32_t>(NonNull(values)[0])));
        break;
      case QZ_IMAGE_ATTRIBUTE_SIZE:
        ThrowIfFailed(
            SetImageSize(&held, static_cast<int32_t>(NonNull(values)[0]), static_cast<int32_t>(values[1])));
        break;
      default:
        throw QZ_ERROR_VALUE_NOT_IN_ENUMERATION;
    }
    ThrowIfFailed(locks.Release());
  });
}
