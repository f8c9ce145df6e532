// The exports that scale an image's overlays in place, or copy them moved into another image.
#include "core/guard.h"
#include "qzocore/extra_info.h"
#include "qzocore/overlays.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/overlay_operations.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// Replaces the overlays of `destination` by the moved copies of those of `source`. The copies are made
// beside the old groups, so that one image can be both; an image copied into itself keeps its overlays
// when the copy fails.
void DuplicateMoved(const Image& source, Image& destination, const OverlayMotion& motion) {
  const auto original = FindImOverlayExtraInfo(source);
  const auto copy = GetOrCreateImOverlayExtraInfo(destination);
  OverlayGroups made;
  int32_t status = QZ_OK;
  if (original) {
    status = StatusOf([&] {
      CopyMoved({made, copy->owner}, original->groups, motion, destination.width, destination.height);
    });
  }
  if (status == QZ_OK || &source != &destination) copy->groups = std::move(made);
  ThrowIfFailed(status);
  if (copy->CountItems() == 0) ForceDisposeOnImageWrite(&destination, &CLSID_ImOverlayExtraInfo);
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t ScaleImOverlays(Image* image, double sx, double sy) {
  return Guarded([&] {
    Image& owner = Required(image);
    const auto object = FindImOverlayExtraInfo(owner);
    if (!object) return;
    const int32_t status = StatusOf([&] { ScaleAll(object->groups, sx, sy); });
    if (object->CountItems() == 0) ForceDisposeOnImageWrite(&owner, &CLSID_ImOverlayExtraInfo);
    ThrowIfFailed(status);
  });
}

int32_t ShiftAndDuplicateImOverlays(const Image* source, Image* destination, const QzPoint* offset) {
  return Guarded([&] {
    OverlayMotion motion{OverlayMotion::Kind::kShift};
    motion.shift = Required(offset);
    DuplicateMoved(Required(source), Required(destination), motion);
  });
}

int32_t RotateAndDuplicateImOverlays(const Image* source, Image* destination, float angle, uint32_t noShift,
                                     int32_t x, int32_t y) {
  return Guarded([&] {
    OverlayMotion motion{OverlayMotion::Kind::kRotation};
    motion.angle = angle;
    if (noShift == 0)
      motion.shift = {SaturatingCast<int32_t>(-int64_t{x}), SaturatingCast<int32_t>(-int64_t{y})};
    DuplicateMoved(Required(source), Required(destination), motion);
  });
}

int32_t SymmetryAndDuplicateImOverlays(const Image* source, Image* destination, uint32_t code) {
  return Guarded([&] {
    OverlayMotion motion{OverlayMotion::Kind::kSymmetry};
    motion.symmetryCode = code;
    DuplicateMoved(Required(source), Required(destination), motion);
  });
}
