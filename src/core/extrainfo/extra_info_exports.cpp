/*
 * Looks up, replaces, marks and queries the extra info objects chained to an image. Apart from the
 * two version comparisons at the end, the exports run inside Guarded, so a null argument refused
 * by Required or a failure thrown further down becomes a status. The removal exports unlink
 * nothing themselves: they call ForceDisposeOnImageWrite on entries that are to go and
 * SuspendDisposeOnImageWrite on those that stay.
 */
#include <algorithm>

#include "core/com/object.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"

namespace qz {
namespace {

constexpr InfoKind kRemovableKinds[] = {InfoKind::kPatternMatching, InfoKind::kCalibration,
                                        InfoKind::kOverlays};

bool HasKind(const Image& image, InfoKind kind) {
  return FindExtraInfoEntry(image, ClassIdOfKind(kind)) != nullptr;
}

// Each call decides for all removable kinds, not just the named one. Removing calibration and then
// overlays gives the calibration entry the suspend call the second time.
void RemoveInfoOfType(Image& image, uint32_t type) {
  if (type > QZ_INFO_OVERLAYS) throw QZ_ERROR_UNSUPPORTED_OCULON_INFO_TYPE;
  for (const InfoKind kind : kRemovableKinds) {
    ImageExtraInfo611* entry = FindExtraInfoEntry(image, ClassIdOfKind(kind));
    if (!entry) continue;
    if (type == QZ_INFO_ALL || type == static_cast<uint32_t>(kind)) {
      entry->ForceDisposeOnImageWrite();
    } else {
      entry->SuspendDisposeOnImageWrite();
    }
  }
}

// Calls `use(interface)` for each object that has IImageExtraInfo2, in chain order.
template <class Use>
void ForEachContentObject(const Image& image, Use&& use) {
  ForEachEntry(image, [&](ImageExtraInfo611& entry) {
    ComPtr<IImageExtraInfo2> content;
    if (entry.object && !Failed(entry.object->QueryInterface(IID_IImageExtraInfo2, content.OutVoid()))) {
      use(entry, *content.get());
    }
  });
}

// The query must follow the drop, as it decides the fate of the entry: 0 left marks the whole
// object, while any remaining flag, say 2, keeps it.
void DropContent(Image& image, uint32_t flags) {
  ForEachContentObject(image, [&](ImageExtraInfo611& entry, IImageExtraInfo2& content) {
    ThrowIfFailedResult(content.DropFlaggedContent(flags));
    uint32_t left = 0;
    ThrowIfFailedResult(content.QueryContentFlags(&left));
    if (left == 0) {
      entry.ForceDisposeOnImageWrite();
    } else {
      entry.SuspendDisposeOnImageWrite();
    }
  });
}

bool IsInfoPresent(const Image& image, int32_t type) {
  // Answered before the range check, whose lower end is the first single kind.
  if (type == int32_t{QZ_INFO_ALL}) {
    return std::ranges::any_of(kRemovableKinds, [&](InfoKind kind) { return HasKind(image, kind); });
  }
  if (type < int32_t{QZ_INFO_PATTERN_MATCHING} || type > int32_t{QZ_INFO_OVERLAYS})
    throw QZ_ERROR_UNSUPPORTED_OCULON_INFO_TYPE;
  return HasKind(image, static_cast<InfoKind>(type));
}

}  // namespace
}  // namespace qz

using namespace qz;

// The right side of the assignment is evaluated first, so a null image or class ID leaves the
// output unwritten. A class that is not found stores null and still succeeds.
int32_t FindExtraInfo(Image* image, const GUID* classId, ImageExtraInfo** entry) {
  return Guarded([&] { Required(entry) = FindExtraInfoEntry(Required(image), Required(classId)); });
}

int32_t GetExtraInfo(Image* image, const GUID* classId, IImageExtraInfo** object) {
  return Guarded([&] {
    IImageExtraInfo*& result = Required(object);
    // Cleared before the other arguments are checked, so the caller finds null after a failure
    // too.
    result = nullptr;
    if (const ImageExtraInfo611* entry = FindExtraInfoEntry(Required(image), Required(classId))) {
      result = ComPtr<IImageExtraInfo>::Share(entry->object).Detach();
    }
  });
}

int32_t SetExtraInfo(Image* image, const GUID* classId, IImageExtraInfo* object) {
  return Guarded([&] { ThrowIfFailed(ImageExtraInfo611::SetExtraInfo(image, Required(classId), object)); });
}

void ForceDisposeOnImageWrite(Image* image, const GUID* classId) {
  // Required yields references, which selects the overload that takes them instead of this export
  // again.
  Guarded([&] { ForceDisposeOnImageWrite(Required(image), Required(classId)); });
}

void SuspendDisposeOnImageWrite(Image* image, const GUID* classId) {
  Guarded([&] { SuspendDisposeOnImageWrite(Required(image), Required(classId)); });
}

int32_t RemoveOculonInfo(Image* image, uint32_t type) {
  return Guarded([&] { RemoveInfoOfType(Required(image), type); });
}

int32_t RemoveOculonInfo2(Image* image, uint32_t flags) {
  return Guarded([&] { DropContent(Required(image), flags); });
}

int32_t IsOculonInfoPresent(Image* image, int32_t type, int32_t* present) {
  return Guarded([&] {
    int32_t& result = Required(present);
    // An unsupported type throws before the assignment, so `present` then keeps its old value.
    result = IsInfoPresent(Required(image), type);
  });
}

int32_t GetAllOculonInfoTypes(Image* image, uint32_t* flags) {
  return Guarded([&] {
    uint32_t& result = Required(flags);
    ForEachContentObject(Required(image), [&](ImageExtraInfo611&, IImageExtraInfo2& content) {
      ThrowIfFailedResult(content.QueryContentFlags(&result));
    });
  });
}

bool IsModeVersionAtLeast(IImageExtraInfo* object, int32_t version) {
  uint32_t newest = 0;
  // A null object or a failed query counts as too old. The comparison is signed, so a version word
  // of 2^31 or more is negative.
  return object && !Failed(object->GetVersion(&newest, 0)) && static_cast<int32_t>(newest) >= version;
}

bool IsIntVersionAtLeast(int32_t a, int32_t b) { return a >= b; }
