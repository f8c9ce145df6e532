// The overlays of an image: one extra-information object under CLSID_ImOverlayExtraInfo that holds the
// image's named groups of overlay items.
//
// The image core reaches it through its interfaces: it saves and loads it inside image files and
// flattened images (the form of overlay_form.h, in the second blob), clones it with image copies, asks
// whether it holds anything and tells it which image it now belongs to. Overlay operations reach it
// through `GetOrCreateImOverlayExtraInfo` or `FindImOverlayExtraInfo` and work on `groups` directly or
// through the group operations below, which throw their status.
//
// The object is not locked: two threads must not change the overlays of one image at once. Pointers to
// groups stay valid until a group is added to or removed from the list.
#pragma once

#include <span>
#include <vector>

#include "core/com/object.h"
#include "core/extrainfo/blobs.h"
#include "qzocore/extra_info.hpp"
#include "roi/overlay/overlay_group.h"

namespace qz {

// Answered only by the overlay object of this library, so that a module's object attached under the same
// class id is never taken for it.
inline constexpr GUID IID_ImOverlayExtraInfo = {
    0x6B0E31A9, 0x94C2, 0x4D57, {0x8E, 0x1F, 0x3A, 0xC4, 0x72, 0x09, 0xB6, 0x5D}};

// A group name: its bytes, compared exactly.
using GroupName = std::span<const uint8_t>;

// Group names as the exports receive them: every string of a string array (core/string_array.h). A null
// list, or one without strings, names no group, which the operations take as every group.
std::vector<GroupName> GroupNamesOf(const Array1D_struct* list);

struct ImOverlayExtraInfo : CQZOculonComObjectBase<ImOverlayExtraInfo, CLSID_ImOverlayExtraInfo>,
                            IImageExtraInfo,
                            IImageExtraInfo2,
                            IMergeOverlay,
                            IBoundedExtraInfoLoad {
  virtual ~ImOverlayExtraInfo() = default;

  // The object has one count, whichever interface it is reached through.
  HRESULT QueryInterface(const GUID& interfaceId, void** result) override = 0;
  uint32_t AddRef() override = 0;
  uint32_t Release() override = 0;

  // IImageExtraInfo. The overlays stay when the pixels are written, unless their disposal is forced.
  HRESULT GetDisposeOnImageWrite(VARIANT_BOOL* dispose) override;
  // Mode 1: the lowest version that holds the content, 0x101000 when a shape item keeps its coordinates
  // zoomed, else 0x90000. Any other mode: 0x101000.
  HRESULT GetVersion(uint32_t* version, int32_t mode) override;
  // Replaces the groups by the stored form of `version`, trusting the form to say where it ends. Callers
  // that know the size of the stored bytes use `LoadBounded`. After a failure there are no groups.
  HRESULT Load(Image* image, const uint8_t* data, uint32_t version, const uint8_t** end) override;
  // Writes the form of `GetVersion(1)`; `image` is not used.
  HRESULT Save(Image* image, uint8_t* data, uint8_t** end) override;
  // 2^31 bytes or more is QZ_ERROR_CONTAINER_LIMIT_INT32 with a size of 0.
  HRESULT GetSize(uint32_t* size, uint32_t mode) override;
  // VARIANT_TRUE: the overlays travel in the second blob.
  HRESULT GetPersistGroup(VARIANT_BOOL* second) override;
  // Every group that holds an item, with its name, properties and a clone of each item; empty groups are
  // left out. The clones target no image until the copy is attached.
  HRESULT Clone(IImageExtraInfo** copy) override;
  // Makes `image` the owner and the target of every item.
  HRESULT SetOwnerImage(Image* image) override;

  // IImageExtraInfo2: the content bit is QZ_INFO_FLAG_OVERLAYS, set while there is a group, empty or not.
  HRESULT QueryContentFlags(uint32_t* flags) override;
  HRESULT DropFlaggedContent(uint32_t flags) override;

  // IMergeOverlay: `MergeOverlays` of every group, keeping grey images grey; `palette` is an
  // Array1D_struct or null. The overlays are those of `source`, not of this object.
  HRESULT MergeOverlaysInto(Image* source, Image* destination, const void* palette,
                            uint32_t paletteFormat) override;

  // IBoundedExtraInfoLoad: `Load`, reading no byte at or past `data + size`.
  HRESULT LoadBounded(Image* image, const uint8_t* data, uint64_t size, uint32_t version,
                      const uint8_t** end) override;

  // The group operations. Making a group beyond 2,147,483,647 is QZ_ERROR_CONTAINER_LIMIT_INT32.

  // The first group of that name, or null.
  OverlayGroup* FindGroup(GroupName name);
  // A new empty group at the end of the list, or null when memory is lacking.
  OverlayGroup* CreateGroup(GroupName name);
  // Appends the item to the first group of that name, or to a new group at the end of the list, which gets
  // `properties`; an existing group keeps its own.
  void AddItemToGroup(GroupName name, std::unique_ptr<OverlayItem> item);
  void AddItemToGroupWithProperties(GroupName name, std::unique_ptr<OverlayItem> item,
                                    const OverlayGroupProperties& properties);
  void RemoveAllGroups() noexcept;
  size_t CountItems() const;
  // Whether some item needs colour: shapes and texts by their colours, bitmaps and metafiles always.
  bool HasColoredItem() const;
  // Adds a clone of every item of `group`, which targets the destination's owner image, to the group of the
  // same name in `destination`. The first failure stops the copy; what was added stays.
  void CopyGroupInto(ImOverlayExtraInfo& destination, const OverlayGroup& group) const;
  // The same for every group, without setting targets.
  void CopyGroupsInto(ImOverlayExtraInfo& destination) const;
  // Burns every item of the named groups, or of all groups when `names` is empty, into its target image in
  // group order. Every item is drawn; the first failure is thrown at the end. A name without group is
  // QZ_ERROR_OVERLAY_GROUP_NOT_FOUND, after the groups named before it were drawn.
  void DrawGroupsIntoImage(std::span<const GroupName> names) const;
  // The same with copies of the items that draw what the items draw, grouped as a copy of the overlays is,
  // into `image`.
  void DrawCopiesIntoImage(Image& image, std::span<const GroupName> names) const;

  static std::span<const InterfaceEntry<ImOverlayExtraInfo>> InterfaceMap() {
    static constexpr InterfaceEntry<ImOverlayExtraInfo> map[] = {
        Implements<ImOverlayExtraInfo, IImageExtraInfo>(IID_IImageExtraInfo),
        Implements<ImOverlayExtraInfo, IImageExtraInfo2>(IID_IImageExtraInfo2),
        Implements<ImOverlayExtraInfo, IMergeOverlay>(IID_IMergeOverlay),
        Implements<ImOverlayExtraInfo, IBoundedExtraInfoLoad>(IID_IBoundedExtraInfoLoad),
        Implements<ImOverlayExtraInfo, IImageExtraInfo>(IID_ImOverlayExtraInfo)};
    return map;
  }

  Image* owner = nullptr;
  OverlayGroups groups;
};

// A new object with the count 0.
HRESULT NewImOverlayExtraInfo(ImOverlayExtraInfo** object) noexcept;

// The image's overlay object with a reference for the caller, or null when it has none.
ComPtr<ImOverlayExtraInfo> FindImOverlayExtraInfo(const Image& image);

// The image's overlay object with a reference for the caller, made and attached when there is none. Every
// mark for disposal of the image's extra information is taken off first: adding overlays keeps them all.
ComPtr<ImOverlayExtraInfo> GetOrCreateImOverlayExtraInfo(Image& image);

// Registers, or revokes, the class factory of the overlays.
HRESULT RegisterOverlayClassFactory(bool add) noexcept;

}  // namespace qz
