// The named groups of an image's overlays, and what happens to each when the image is scaled, shifted,
// rotated or mirrored into a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "roi/overlay/overlay_item.h"

namespace qz {

enum class OverlayTransformBehavior : uint32_t {
  kDrop = 0,       // scaling removes the group; copies leave it out
  kKeep = 1,       // the group stays, and copies take its items unchanged
  kTransform = 2,  // the items are scaled in place, or copied and moved with the picture
};

// A new group has every behaviour 0, so it disappears on scaling and from moved copies.
struct OverlayGroupProperties {
  uint32_t scale = 0;
  uint32_t shift = 0;
  uint32_t rotation = 0;
  uint32_t symmetry = 0;
};

struct OverlayGroup {
  // Compared byte for byte: no case folding and no terminator.
  std::vector<uint8_t> name;
  std::vector<std::unique_ptr<OverlayItem>> items;
  OverlayGroupProperties properties;
};

using OverlayGroups = std::vector<OverlayGroup>;

// The first group of that name, or null.
OverlayGroup* FindGroup(OverlayGroups& groups, std::span<const uint8_t> name);

// A new empty group at the end of the list. A group beyond 2,147,483,647 is QZ_ERROR_CONTAINER_LIMIT_INT32.
OverlayGroup& AppendGroup(OverlayGroups& groups, std::span<const uint8_t> name,
                          const OverlayGroupProperties& properties);

// Appends the item to the first group of that name, or to a new group with `properties` at the end of
// the list. A group beyond 2,147,483,647 is QZ_ERROR_CONTAINER_LIMIT_INT32.
void AddItemToGroup(OverlayGroups& groups, std::span<const uint8_t> name, std::unique_ptr<OverlayItem> item,
                    const OverlayGroupProperties& properties = {});

}  // namespace qz
