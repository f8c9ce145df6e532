// The pattern of a host export, written once:
//
//   void PX_GetImageSize(QzHostImage* value, uint32_t* width, uint32_t* height, QzErrorCluster* error) {
//     HostExport(error, kGetImageSizeId, [&] {
//       HeldImages held(Shared(&Resolved(value)));
//       ...
//       return held.Release();
//     });
//   }
//
// It enters the host environment, leaves a cluster that reports a failure already alone, runs the work, and
// reports its status (or what it throws) into the cluster under the export's display name.
#pragma once

#include <array>
#include <span>

#include "core/guard.h"
#include "core/image/image_locks.h"
#include "core/locks/object_locks.h"
#include "core/settings/settings.h"
#include "core/thread_core.h"
#include "hostbind/errors/error_cluster.h"
#include "qzocore/host.h"
#include "qzocore/image.h"

namespace qz {

// Runs `work` as a host export. `work` returns nothing or a status.
template <class Work>
void HostExport(QzErrorCluster* cluster, uint32_t functionId, Work&& work) noexcept {
  PX_SetThreadCore(kHostThreadCore);
  if (cluster && cluster->status != 0) return;
  const int32_t status = Guarded([&] {
    InitSettingsOnce();
    return StatusOf(work);
  });
  ReportToCluster(status, cluster, functionId);
}

// The image of a host value. A value that resolves to nothing is QZ_ERROR_NOT_AN_IMAGE; anything else is
// checked by the lock.
Image& Resolved(const QzHostImage* value);

// A host array of up to four i32 {left, top, right, bottom} (may be null); what it lacks means the whole
// image.
QzRect HostRectangle(QzHostHandle handle);

// A set of images held for the export's work. `Release` gives the unlock's status; if the work throws first,
// the images are released all the same.
// Marks images that the calling thread holds already, such as an image it has just made.
struct AlreadyHeld {};

template <size_t N>
class [[nodiscard]] HeldImages {
 public:
  explicit HeldImages(AlreadyHeld, std::same_as<LockObjectsArray> auto... elements) : set_{elements...} {}
  // The elements' tags decide: none accepts any image, `PublicImageTag` only public ones.
  explicit HeldImages(std::same_as<LockObjectsArray> auto... elements) : set_{elements...} {
    LockImageSet(set_);
  }
  HeldImages(const HeldImages&) = delete;
  HeldImages& operator=(const HeldImages&) = delete;
  ~HeldImages() {
    if (!released_) UnlockSet(set_);
  }

  int32_t Release() {
    released_ = true;
    return UnlockSet(set_);
  }

 private:
  std::array<LockObjectsArray, N> set_;
  bool released_ = false;
};

template <class... Elements>
HeldImages(Elements...) -> HeldImages<sizeof...(Elements)>;

template <class... Elements>
HeldImages(AlreadyHeld, Elements...) -> HeldImages<sizeof...(Elements)>;

}  // namespace qz
