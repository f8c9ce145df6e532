// An image's chain of extra information: what the image does with it, and what the serial forms need.
#pragma once

#include "qzocore/extra_info.hpp"
#include "qzocore/image.h"

namespace qz {

// The kinds by which older entries were known; the kind table names their classes.
enum class InfoKind { kBrowser = 0, kPatternMatching = 1, kCalibration = 2, kOverlays = 3 };

// The class id of a kind.
const GUID& ClassIdOfKind(InfoKind kind);

// The version of the entries of this library, whose kind is this.
inline constexpr int32_t kClassIdEntryKind = 5;

void DeleteExtraInfo(Image& image) noexcept;

// Removes the entries that are marked for disposal at the next write, when that write ends.
void DisposeMarkedExtraInfo(Image& image);

// Replaces the chain of `destination` by a copy of the chain of `source`.
void CopyExtraInfo(const Image& source, Image& destination);

// Exchanges the chains, and attaches each entry to its new image.
void SwapExtraInfo(Image& a, Image& b);

// Takes the mark for disposal off every entry.
void SuspendExtraInfoDisposal(Image& image);

// Marks calibration and overlays for disposal: they do not fit pixels of another size.
void MarkGeometryInfoForDisposal(Image& image);

// The entry of this library for `classId`, or null.
ImageExtraInfo611* FindExtraInfoEntry(const Image& image, const GUID& classId);

// The entry of the kind's class, or else the first entry of any class whose kind number is the kind's.
ImageExtraInfo60* FindExtraInfoByKind(const Image& image, InfoKind kind);

void ForceDisposeByKind(Image& image, InfoKind kind);
void ForceDisposeOnImageWrite(Image& image, const GUID& classId);
void SuspendDisposeOnImageWrite(Image& image, const GUID& classId);

// The entry of `classId`, made at the head of the chain if there is none. A class that cannot be made gives
// null; lack of memory is thrown as QZ_ERROR_OUT_OF_MEMORY.
ImageExtraInfo611* GetOrCreateExtraInfoEntry(Image& image, const GUID& classId);

// Calls `visit(entry)` for each entry of this library, in chain order.
template <class Visit>
void ForEachEntry(const Image& image, Visit&& visit) {
  for (ImageExtraInfo* entry = image.extraInfo; entry; entry = entry->next) {
    if (entry->GetKind() == kClassIdEntryKind) visit(*static_cast<ImageExtraInfo611*>(entry));
  }
}

// For the template reader of the file layer: loads the pattern-matching information of an old file.
void LoadPatternMatchingInfo(Image& image, const uint8_t* data);

}  // namespace qz
