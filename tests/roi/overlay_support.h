// Group names, name lists and a look into an image's overlays, for the overlay tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/string_array.h"
#include "qzocore/qzocore.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/shape_item.h"

namespace qz::test {

// A group name in the slot that the exports take.
class GroupSlot {
 public:
  explicit GroupSlot(const std::string& name) {
    AssignArray<uint8_t>(*record_, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  }
  Array1D_struct* const* slot() const { return &slot_; }

 private:
  OwnedArray1D record_;
  Array1D_struct* slot_ = record_.get();
};

// A list of group names in the slot that the exports take.
class NameList {
 public:
  NameList(std::initializer_list<const char*> names) {
    NewArray1D(&list_);
    ResizeHostStringArray(*list_, names.size());
    uint64_t i = 0;
    for (const char* name : names) SetHostStringArrayElement(*list_, i++, name);
  }
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  ~NameList() { DisposeHostStringArray(list_); }
  Array1D_struct* const* slot() const { return &list_; }

 private:
  Array1D_struct* list_ = nullptr;
};

inline std::string NameOf(const OverlayGroup& group) { return {group.name.begin(), group.name.end()}; }

// The image's groups; none when it has no overlays.
inline const OverlayGroups& GroupsOf(const Image* image) {
  static const OverlayGroups kNone;
  const auto object = FindImOverlayExtraInfo(*image);
  return object ? object->groups : kNone;
}

inline std::vector<std::string> GroupNames(const Image* image) {
  std::vector<std::string> names;
  for (const OverlayGroup& group : GroupsOf(image)) names.push_back(NameOf(group));
  return names;
}

inline const OverlayShapeItem& ShapeAt(const Image* image, size_t group, size_t item) {
  return dynamic_cast<const OverlayShapeItem&>(*GroupsOf(image).at(group).items.at(item));
}

inline std::vector<double> ValuesOf(const OverlayShapeItem& item) {
  return {item.values().begin(), item.values().end()};
}

// Whether the overlays are marked to go at the image's next pixel write.
inline bool MarkedForDisposal(Image* image) {
  ImageExtraInfo* entry = nullptr;
  EXPECT_EQ(FindExtraInfo(image, &CLSID_ImOverlayExtraInfo, &entry), QZ_OK);
  return entry && static_cast<ImageExtraInfo60*>(entry)->disposeMark != 0;
}

inline QzOverlayProperties AllBehaviours(uint32_t behaviour) {
  return {behaviour, behaviour, behaviour, behaviour};
}

}  // namespace qz::test
