// The exports that read, set, copy and remove an image's overlay groups.
#include "core/guard.h"
#include "qzocore/extra_info.h"
#include "qzocore/overlays.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/overlay_operations.h"

namespace qz {
namespace {

// The values are passed by position, so their order must follow the fields of
// `OverlayGroupProperties`: scale, shift, rotation, symmetry.
OverlayGroupProperties Internal(const QzOverlayProperties& properties) {
  return {properties.scale, properties.shift, properties.rotation, properties.symmetry};
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t GetOverlayProperties(Image* image, Array1D_struct* const* group, QzOverlayProperties* properties) {
  return Guarded([&] {
    QzOverlayProperties& out = Required(properties);
    const GroupName name = GroupNameIn(group);
    const auto object = FindImOverlayExtraInfo(Required(image));
    const OverlayGroup* found = object ? object->FindGroup(name) : nullptr;
    // An image without an overlay object gives the same error as an unknown name, and
    // `*properties` is then left as it was.
    if (!found) throw QZ_ERROR_OVERLAY_GROUP_NOT_FOUND;
    const OverlayGroupProperties& kept = found->properties;
    out = {kept.scale, kept.shift, kept.rotation, kept.symmetry};
  });
}

int32_t SetOverlayProperties(Image* image, Array1D_struct* const* names,
                             const QzOverlayProperties* properties) {
  return Guarded([&] {
    // An overlay object is attached even if the image had none, also when a name is then not
    // found.
    const auto object = GetOrCreateImOverlayExtraInfo(Required(image));
    const OverlayGroupProperties given = Internal(Required(properties));
    const std::vector<GroupName> listed = GroupNamesIn(names);
    if (listed.empty()) {
      for (OverlayGroup& group : object->groups) group.properties = given;
      return;
    }
    for (const GroupName name : listed) {
      OverlayGroup* group = object->FindGroup(name);
      // Names are handled in turn, so groups listed before the missing one keep their new
      // properties.
      if (!group) throw QZ_ERROR_OVERLAY_GROUP_NOT_FOUND;
      group->properties = given;
    }
  });
}

int32_t ClearOverlays(Image* image, Array1D_struct* const* names) {
  return Guarded([&] {
    Image& owner = Required(image);
    const std::vector<GroupName> listed = GroupNamesIn(names);
    const auto object = GetOrCreateImOverlayExtraInfo(owner);
    // The failure is held back because a partial removal may still have taken the last item, and
    // the check below must run either way.
    const int32_t status = StatusOf([&] { RemoveGroups(object->groups, listed); });
    // Items count here, not groups: an image left with only empty groups is also marked for
    // disposal. The mark must follow `GetOrCreateImOverlayExtraInfo`, which takes such marks off.
    if (object->CountItems() == 0) ThrowIfFailed(ForceImOverlayDisposeOnImageWrite(&owner));
    ThrowIfFailed(status);
  });
}

int32_t CopyImageOverlays(const Image* source, Image* destination, Array1D_struct* const* names) {
  return Guarded([&] {
    const Image& from = Required(source);
    Image& to = Required(destination);
    const std::vector<GroupName> listed = GroupNamesIn(names);
    // Copying onto itself would add every item a second time.
    if (&from == &to) return;
    const auto original = FindImOverlayExtraInfo(from);
    // Nothing to copy leaves the destination untouched, without a new overlay object.
    if (!original) return;
    const auto copy = GetOrCreateImOverlayExtraInfo(to);
    CopyNamedGroupsInto({copy->groups, copy->owner}, original->groups, listed);
  });
}

int32_t Priv_SaveImageOverlay(Image* image, uint8_t** data, uint32_t* size) {
  return SaveImageOverlay(image, data, size);
}

int32_t Priv_LoadImageOverlay(void) { return QZ_OK; }
