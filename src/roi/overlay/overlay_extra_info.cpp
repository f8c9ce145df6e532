/*
 * Adapts an image's overlay groups to the extra-information interfaces and hands them to the
 * group, form and drawing routines. Loading, saving, sizing and cloning check their out pointer,
 * give it a start value and do the throwing work inside `StatusOf`, so a failure leaves that
 * value. Operations begin with `GetOrCreateImOverlayExtraInfo` or `FindImOverlayExtraInfo`, hold
 * the returned reference, and work on `groups`, the state that all the methods share. Copies are
 * built by adding items under their group's name, so groups with equal names become one in a copy.
 */
#include "roi/overlay/overlay_extra_info.h"

#include <algorithm>
#include <optional>

#include "core/com/class_factory.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/string_array.h"
#include "roi/overlay/merge_overlays.h"
#include "roi/overlay/overlay_form.h"
#include "roi/overlay/overlay_operations.h"

namespace qz {
namespace {

// What a load that is not told the size of its bytes may read: the form says where it ends.
constexpr uint64_t kUnboundedForm = 0x7FFFFFFF;

// The overlay object of this library behind `object`, with a reference, or null.
ComPtr<ImOverlayExtraInfo> OwnObject(IImageExtraInfo* object) {
  ComPtr<IImageExtraInfo> own;
  // The private interface id proves the concrete type, which the class id of the entry does not.
  // The interface map answers it with the IImageExtraInfo base, so the cast has to start from that
  // type.
  if (!object || Failed(object->QueryInterface(IID_ImOverlayExtraInfo, own.OutVoid()))) return {};
  return ComPtr<ImOverlayExtraInfo>(static_cast<ImOverlayExtraInfo*>(own.Detach()));
}

ComPtr<ImOverlayExtraInfo> MakeObject() {
  ImOverlayExtraInfo* made;
  if (Failed(NewImOverlayExtraInfo(&made))) throw QZ_ERROR_OUT_OF_MEMORY;
  // The object arrives with a count of 0, so the first reference is taken here; `OwnObject`
  // instead takes over one that QueryInterface has already counted.
  return ComPtr<ImOverlayExtraInfo>::Share(made);
}

}  // namespace

std::vector<GroupName> GroupNamesOf(const Array1D_struct* list) {
  std::vector<GroupName> names;
  if (!list) return names;
  const uint32_t count = ArraySize(*list);
  names.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view name = HostStringArrayElement(*list, i);
    // Each name is a view of the host's string bytes, not a copy, so those bytes must outlive the
    // returned vector.
    names.emplace_back(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  }
  return names;
}

HRESULT ImOverlayExtraInfo::GetDisposeOnImageWrite(VARIANT_BOOL* dispose) {
  if (!dispose) return E_POINTER;
  *dispose = VARIANT_FALSE;
  return S_OK;
}

HRESULT ImOverlayExtraInfo::GetVersion(uint32_t* version, int32_t mode) {
  if (!version) return E_POINTER;
  *version = static_cast<uint32_t>(mode == 1 ? OverlayFormVersion(groups) : kOverlayScaledVersion);
  return S_OK;
}

HRESULT ImOverlayExtraInfo::Load(Image* image, const uint8_t* data, uint32_t version, const uint8_t** end) {
  return LoadBounded(image, data, kUnboundedForm, version, end);
}

// Items get `image` as their target, but `owner` keeps its value; only `SetOwnerImage` changes it.
HRESULT ImOverlayExtraInfo::LoadBounded(Image* image, const uint8_t* data, uint64_t size, uint32_t version,
                                        const uint8_t** end) {
  if (!end) return E_POINTER;
  *end = data;
  return StatusOf([&] {
    // A null pointer is accepted only with a size of 0, and then the loader decides what an empty
    // form means.
    if (size != 0) NonNull(data);
    *end = LoadOverlayForm(groups, ByteSpan(data, static_cast<size_t>(size)), version, image);
  });
}

HRESULT ImOverlayExtraInfo::Save(Image*, uint8_t* data, uint8_t** end) {
  if (!end) return E_POINTER;
  *end = data;
  return StatusOf([&] {
    // The interface passes no buffer size, so the caller must provide what `GetSize` reported. The
    // size is worked out again as the writer's limit, and the groups must not change in between.
    const uint32_t size = OverlayFormSize(groups);
    *end = SaveOverlayForm(groups, NonNull(data), size);
  });
}

HRESULT ImOverlayExtraInfo::GetSize(uint32_t* size, uint32_t) {
  if (!size) return E_POINTER;
  *size = 0;
  return StatusOf([&] { *size = OverlayFormSize(groups); });
}

HRESULT ImOverlayExtraInfo::GetPersistGroup(VARIANT_BOOL* second) {
  if (!second) return E_POINTER;
  *second = VARIANT_TRUE;
  return S_OK;
}

HRESULT ImOverlayExtraInfo::Clone(IImageExtraInfo** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return StatusOf([&] {
    // The copy is held locally until it is complete: if cloning an item throws, the partial object
    // is released and `*copy` stays null.
    ComPtr<ImOverlayExtraInfo> made = MakeObject();
    CopyGroupsInto(*made.get());
    *copy = made.Detach();
  });
}

HRESULT ImOverlayExtraInfo::SetOwnerImage(Image* image) {
  owner = image;
  for (OverlayGroup& group : groups) {
    for (auto& item : group.items) item->target = image;
  }
  return S_OK;
}

HRESULT ImOverlayExtraInfo::QueryContentFlags(uint32_t* flags) {
  if (!flags) return E_POINTER;
  // The bit is added to what the caller already has in `*flags`; nothing is cleared, so the caller
  // must initialise it.
  if (!groups.empty()) *flags |= QZ_INFO_FLAG_OVERLAYS;
  return S_OK;
}

HRESULT ImOverlayExtraInfo::DropFlaggedContent(uint32_t flags) {
  if (flags & QZ_INFO_FLAG_OVERLAYS) RemoveAllGroups();
  return S_OK;
}

HRESULT ImOverlayExtraInfo::MergeOverlaysInto(Image* source, Image* destination, const void* palette,
                                              uint32_t paletteFormat) {
  return StatusOf([&] {
    MergeOverlayGroups(Required(source), Required(destination), static_cast<const Array1D_struct*>(palette),
                       paletteFormat, true, {});
  });
}

OverlayGroup* ImOverlayExtraInfo::FindGroup(GroupName name) { return qz::FindGroup(groups, name); }

OverlayGroup* ImOverlayExtraInfo::CreateGroup(GroupName name) {
  try {
    return &AppendGroup(groups, name, {});
  } catch (KPLIBError_enum error) {
    // Only the limit on the number of groups reaches the caller as an error; any other failure
    // becomes null.
    if (error == QZ_ERROR_CONTAINER_LIMIT_INT32) throw;
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

void ImOverlayExtraInfo::AddItemToGroup(GroupName name, std::unique_ptr<OverlayItem> item) {
  qz::AddItemToGroup(groups, name, std::move(item));
}

void ImOverlayExtraInfo::AddItemToGroupWithProperties(GroupName name, std::unique_ptr<OverlayItem> item,
                                                      const OverlayGroupProperties& properties) {
  qz::AddItemToGroup(groups, name, std::move(item), properties);
}

void ImOverlayExtraInfo::RemoveAllGroups() noexcept { groups.clear(); }

size_t ImOverlayExtraInfo::CountItems() const {
  size_t count = 0;
  for (const OverlayGroup& group : groups) count += group.items.size();
  return count;
}

bool ImOverlayExtraInfo::HasColoredItem() const {
  return std::ranges::any_of(groups, [](const OverlayGroup& group) {
    return std::ranges::any_of(group.items, [](const auto& item) { return item->IsColored(); });
  });
}

void ImOverlayExtraInfo::CopyGroupInto(ImOverlayExtraInfo& destination, const OverlayGroup& group) const {
  qz::CopyGroupInto(OverlaySet(destination), group);
}

void ImOverlayExtraInfo::CopyGroupsInto(ImOverlayExtraInfo& destination) const {
  // Both counts are taken before anything is added, so copying an object into itself ends: a group
  // of 3 items grows to 6 instead of feeding its own loop. No group is appended in that case, as
  // each name is found, so the reference `group` stays valid.
  const size_t count = groups.size();
  for (size_t g = 0; g < count; ++g) {
    const OverlayGroup& group = groups[g];
    const size_t items = group.items.size();
    for (size_t i = 0; i < items; ++i)
      destination.AddItemToGroupWithProperties(group.name, group.items[i]->Clone(), group.properties);
  }
}

void ImOverlayExtraInfo::DrawGroupsIntoImage(std::span<const GroupName> names) const {
  int32_t status = QZ_OK;
  const auto draw = [&](const OverlayGroup& group) {
    for (const auto& item : group.items) {
      const int32_t drawn = StatusOf([&] { item->DrawToImage(); });
      // Only the first failure is kept, and the loop goes on, so one bad item does not stop those
      // after it.
      if (status == QZ_OK) status = drawn;
    }
  };
  if (names.empty()) {
    for (const OverlayGroup& group : groups) draw(group);
  } else {
    for (const GroupName name : names) {
      // This finds the first group of the name only, and a name listed twice is drawn twice. For
      // A, X, B without a group X, A is drawn, B is not, and the missing group is reported unless
      // an item of A failed before.
      const auto found = std::ranges::find_if(
          groups, [&](const OverlayGroup& group) { return std::ranges::equal(group.name, name); });
      if (found == groups.end()) {
        if (status == QZ_OK) status = QZ_ERROR_OVERLAY_GROUP_NOT_FOUND;
        break;
      }
      draw(*found);
    }
  }
  ThrowIfFailed(status);
}

void ImOverlayExtraInfo::DrawCopiesIntoImage(Image& image, std::span<const GroupName> names) const {
  // The items are copied because drawing goes to each item's `target`; pointing the originals at
  // `image` would detach them from their own image. The copies are released on return, also when
  // drawing throws.
  const ComPtr<ImOverlayExtraInfo> copies = MakeObject();
  for (const OverlayGroup& group : groups) {
    for (const auto& item : group.items) {
      std::unique_ptr<OverlayItem> copy = item->CloneAsDrawn();
      copy->target = &image;
      // Groups of the same name merge here, so a name in `names` draws the items of all of them,
      // where drawing the originals would take the first group alone.
      copies->AddItemToGroupWithProperties(group.name, std::move(copy), group.properties);
    }
  }
  copies->DrawGroupsIntoImage(names);
}

HRESULT NewImOverlayExtraInfo(ImOverlayExtraInfo** object) noexcept {
  CQZComObject<ImOverlayExtraInfo>* made;
  const HRESULT result = CQZComObject<ImOverlayExtraInfo>::Create(&made);
  *object = made;
  return result;
}

ComPtr<ImOverlayExtraInfo> FindImOverlayExtraInfo(const Image& image) {
  const ImageExtraInfo611* entry = FindExtraInfoEntry(image, CLSID_ImOverlayExtraInfo);
  // An object of another kind under the same class id counts as no overlay object.
  return entry ? OwnObject(entry->object) : ComPtr<ImOverlayExtraInfo>();
}

ComPtr<ImOverlayExtraInfo> GetOrCreateImOverlayExtraInfo(Image& image) {
  // This comes before the lookup so that the marks are also taken off when the object already
  // exists.
  SuspendExtraInfoDisposal(image);
  if (ComPtr<ImOverlayExtraInfo> found = FindImOverlayExtraInfo(image)) return found;
  ComPtr<ImOverlayExtraInfo> made = MakeObject();
  ThrowIfFailed(ImageExtraInfo611::SetExtraInfo(&image, CLSID_ImOverlayExtraInfo, made.get()));
  return made;
}

HRESULT RegisterOverlayClassFactory(bool add) noexcept {
  return add ? RegisterClassFactory(CLSID_ImOverlayExtraInfo, &CreateInstanceOf<ImOverlayExtraInfo>)
             : RevokeClassFactory(CLSID_ImOverlayExtraInfo);
}

}  // namespace qz
