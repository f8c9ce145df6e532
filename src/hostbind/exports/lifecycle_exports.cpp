// The host exports that make and dispose of images.
#include <algorithm>
#include <string_view>

#include "core/image/lifecycle.h"
#include "core/memory.h"
#include "hostbind/core_hooks.h"
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/sessions/sessions.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/image.h"

using namespace qz;

namespace {

// A host without sessions keeps the name and the pointer in the value itself.
void StoreInOlderValue(QzHostImage& value, QzHostHandle name, Image* image) {
  if (name) ThrowIfFailed(PX_StringCopy_v2(reinterpret_cast<QzHostHandle*>(&value.cookie), name));
  value.image = image;
}

}  // namespace

void PX_Create(QzHostHandle name, int32_t border, uint32_t type, int32_t width, int32_t height,
               uint32_t greedy, QzHostImage* value, QzErrorCluster* error) {
  HostExport(error, kCreateId, [&] {
    Required(value);
    const bool withSessions = ResolveHostImage(*value).status != QZ_ERROR_NOT_INITIALIZED;
    const ImageType imageType = static_cast<ImageType>(type);
    border = std::max(border, 0);
    width = std::max(width, 0);
    height = std::max(height, 0);

    Image* image = nullptr;
    const std::string_view text = HostStringText(name);
    if (!text.empty()) {
      const Vector<char> terminated = [&] {
        Vector<char> copy(text.begin(), text.end());
        copy.push_back('\0');
        return copy;
      }();
      ThrowIfFailed(NewNamedImage(&image, imageType, width, height, border, terminated.data(), greedy));
    } else {
      ThrowIfFailed(NewPublicImage(&image, imageType, width, height, border));
    }
    // The new image comes held; every way out lets it go, and it stays registered.
    HeldImages held(AlreadyHeld{}, Exclusive(image));
    if (text.empty()) {
      ThrowIfFailed(SetCleanupProc(DisposeImageAtHostExit, reinterpret_cast<uint64_t>(image)));
      ThrowIfFailed(SetHaveRegisteredCleanupProc(image));
    }
    if (withSessions) {
      RegisterHostImage(*value, name, image);
    } else {
      StoreInOlderValue(*value, text.empty() ? nullptr : name, image);
    }
    return held.Release();
  });
}

void PX_Dispose(QzHostImage* value, int32_t all, QzErrorCluster* error) {
  PX_SetThreadCore(1);
  const int32_t status = Guarded([&] {
    if (all) return DisposeAllImages();
    Image& image = Resolved(value);
    return IsDisposedImageMarker(&image) ? QZ_OK : DisposeImage(&image);
  });
  if (error && error->status != 0) return;
  ReportToCluster(status, error, kDisposeId);
}
