/*
 * Copies overlay groups into another set, moving only the clones and not the items they come from.
 * CopyMoved looks up a group's behaviour for the kind of motion, clones its items and, where the
 * behaviour asks for it, has Move shift, turn or mirror the clone before it is added.
 */
#include "core/guard.h"
#include "roi/overlay/overlay_operations.h"

namespace qz {
namespace {

uint32_t BehaviourFor(const OverlayMotion& motion, const OverlayGroupProperties& properties) {
  switch (motion.kind) {
    case OverlayMotion::Kind::kShift:
      return properties.shift;
    case OverlayMotion::Kind::kRotation:
      return properties.rotation;
    default:
      return properties.symmetry;
  }
}

// Moves a clone; false for a turn that the item cannot take, which leaves it out of the copy.
bool Move(OverlayItem& item, const OverlayMotion& motion, int32_t width, int32_t height) {
  switch (motion.kind) {
    case OverlayMotion::Kind::kShift:
      item.Translate(motion.shift);
      return true;
    case OverlayMotion::Kind::kRotation: {
      // The turn is about the centre of the image, so the shift must come first. At 100 x 100, a
      // shift of (-10, 0) puts the point (60, 50) on the centre, where a quarter turn leaves it;
      // turned first, it would end at (40, 40).
      if (motion.shift.x != 0 || motion.shift.y != 0) item.Translate(motion.shift);
      const int32_t status = StatusOf([&] { item.Rotate(motion.angle, width, height); });
      if (status == QZ_ERROR_INVALID_ROI) return false;
      ThrowIfFailed(status);
      return true;
    }
    default:
      item.Mirror(motion.symmetryCode, width, height);
      return true;
  }
}

}  // namespace

void CopyMoved(OverlaySet destination, const OverlayGroups& source, const OverlayMotion& motion,
               int32_t width, int32_t height) {
  for (const OverlayGroup& group : source) {
    const uint32_t behaviour = BehaviourFor(motion, group.properties);
    if (behaviour != static_cast<uint32_t>(OverlayTransformBehavior::kKeep) &&
        behaviour != static_cast<uint32_t>(OverlayTransformBehavior::kTransform))
      continue;
    for (const std::unique_ptr<OverlayItem>& item : group.items) {
      std::unique_ptr<OverlayItem> clone = item->Clone();
      clone->target = destination.owner;
      if (behaviour == static_cast<uint32_t>(OverlayTransformBehavior::kTransform) &&
          !Move(*clone, motion, width, height))
        continue;
      // A group is made by its first added item, so one whose items are all left out does not
      // appear in the destination.
      destination.Add(group.name, std::move(clone), group.properties);
    }
  }
}

}  // namespace qz
