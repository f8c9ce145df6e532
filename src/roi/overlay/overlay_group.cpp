/*
 * Finds groups by exact name and appends groups and items, keeping list order; duplicate names are
 * possible, and the first one wins.
 */
#include "roi/overlay/overlay_group.h"

#include <algorithm>

namespace qz {

OverlayGroup* FindGroup(OverlayGroups& groups, std::span<const uint8_t> name) {
  const auto found = std::ranges::find_if(
      groups, [&](const OverlayGroup& group) { return std::ranges::equal(group.name, name); });
  return found == groups.end() ? nullptr : &*found;
}

OverlayGroup& AppendGroup(OverlayGroups& groups, std::span<const uint8_t> name,
                          const OverlayGroupProperties& properties) {
  constexpr size_t kMostGroups = 0x7FFFFFFF;
  if (groups.size() >= kMostGroups) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  // Growing the list may move the groups, so earlier pointers and references to them end here.
  OverlayGroup& group = groups.emplace_back();
  group.name.assign(name.begin(), name.end());
  group.properties = properties;
  return group;
}

void AddItemToGroup(OverlayGroups& groups, std::span<const uint8_t> name, std::unique_ptr<OverlayItem> item,
                    const OverlayGroupProperties& properties) {
  if (OverlayGroup* group = FindGroup(groups, name)) {
    group->items.push_back(std::move(item));
    return;
  }
  // Only a new group receives `properties`. If appending it throws, the item is freed with the
  // parameter.
  AppendGroup(groups, name, properties).items.push_back(std::move(item));
}

}  // namespace qz
