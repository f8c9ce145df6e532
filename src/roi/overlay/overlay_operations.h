// The work behind the overlay exports: items made from a caller's arguments and put into named groups,
// and the group operations that take name lists. Failures are thrown.
#pragma once

#include <span>
#include <vector>

#include "qzocore/overlays.h"
#include "roi/overlay/overlay_extra_info.h"

namespace qz {

// The overlays that an operation works on, and the image that their items draw into.
struct OverlaySet {
  OverlayGroups& groups;
  Image* owner;

  explicit OverlaySet(ImOverlayExtraInfo& object) : groups(object.groups), owner(object.owner) {}
  OverlaySet(OverlayGroups& groups, Image* owner) : groups(groups), owner(owner) {}

  // Appends the item to the first group of that name, or to a new group with `properties`. The item
  // draws into the owner from now on.
  void Add(GroupName name, std::unique_ptr<OverlayItem> item, const OverlayGroupProperties& properties = {});
  size_t CountItems() const;
};

// The bytes of the group name in a slot; a slot that holds null is the empty name.
GroupName GroupNameIn(Array1D_struct* const* slot);
// The names of a name list; none, which means every group, for an empty list or null.
std::vector<GroupName> GroupNamesIn(Array1D_struct* const* slot);

// The group that an inserting operation fills: the first of that name, or a new empty one at the end.
OverlayGroup& GroupForInsert(OverlaySet overlays, GroupName name);

// Put a line or an arc into `group` in front of item `position`. A group that is full is
// QZ_ERROR_CONTAINER_LIMIT_INT32; then the null arguments are QZ_ERROR_NULL_POINTER.
void InsertLineItem(OverlaySet overlays, OverlayGroup& group, size_t position, const QzPoint* start,
                    const QzPoint* end, const uint32_t* color, uint32_t penWidth, bool scaledCoordinates);
void InsertArcItem(OverlaySet overlays, OverlayGroup& group, size_t position, const QzRect& rect,
                   double startAngle, double endAngle, uint32_t mode, uint32_t color);
void InsertArcItemFromPoints(OverlaySet overlays, OverlayGroup& group, size_t position,
                             const QzPointF64* corner1, const QzPointF64* corner2, double startAngle,
                             double endAngle, uint32_t mode, uint32_t color, uint32_t penWidth,
                             bool scaledCoordinates);

// One symbol for each point, point i in colour i of `colors`, or in that of the point before it past
// their end (the first in `defaultColor`). The first failure ends the loop.
void AddPointSymbols(OverlaySet overlays, std::span<const QzPoint> points, std::span<const uint32_t> colors,
                     uint32_t symbol, const Array2D_struct* bitmap, GroupName name, uint32_t defaultColor);

// A shape item of the contour's shape, values and colour. A null contour, or one of a shape that overlays
// do not show, adds nothing.
void AddROIContourItem(OverlaySet overlays, const ROIContour* contour, GroupName name);

// One item for each contour of `roi`. Point contours show `bitmap` as it stands when that is asked for and
// the bitmap is not empty, else `symbol`. Every contour is tried; the first failure is thrown at the end.
void AddROIItems(OverlaySet overlays, const ROI& roi, uint32_t symbol, const Array2D_struct* bitmap,
                 bool bitmapAsItStands, GroupName name);

// Removes the named groups, or all of them for no names. A missing name ends it with
// QZ_ERROR_OVERLAY_GROUP_NOT_FOUND.
void RemoveGroups(OverlayGroups& groups, std::span<const GroupName> names);

// Adds a clone of every item of `group`, drawing into the destination's owner, to the group of the same name
// in `destination`. The first failure stops the copy; what was added stays.
void CopyGroupInto(OverlaySet destination, const OverlayGroup& group);

// Clones the items of the named groups, or of all, into `destination`, joining groups of the same name.
void CopyNamedGroupsInto(OverlaySet destination, OverlayGroups& source, std::span<const GroupName> names);

// Applies the scale behaviours of the groups: 0 removes a group, 2 scales its items. Every item is tried;
// the first failure is thrown at the end.
void ScaleAll(OverlayGroups& groups, double sx, double sy);

// How a transformed copy moves the items of the groups whose behaviour for it is 2.
struct OverlayMotion {
  enum class Kind { kShift, kRotation, kSymmetry } kind;
  QzPoint shift{};  // the shift; for a rotation, what is taken off first
  float angle = 0;  // degrees, counterclockwise as displayed
  uint32_t symmetryCode = 0;
};

// Clones the items of `source` into `destination` by each group's behaviour for the motion (1 as they are,
// 2 moved; others leave the group out), in an image of `width` x `height`. A rotation leaves out an item
// that cannot be turned; any other failure ends the copy, keeping what was copied before it.
void CopyMoved(OverlaySet destination, const OverlayGroups& source, const OverlayMotion& motion,
               int32_t width, int32_t height);

}  // namespace qz
