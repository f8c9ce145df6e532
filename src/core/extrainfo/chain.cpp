#include "core/extrainfo/chain.h"

#include <memory>

#include "core/com/object.h"
#include "core/guard.h"

namespace qz {
namespace {

ImageExtraInfo60& Marks(ImageExtraInfo& entry) {
  // Entries of every kind derive from the entry with marks.
  return static_cast<ImageExtraInfo60&>(entry);
}

// Tells the object of `classId`, or an older entry of `kind`, the image that now holds it.
void Reattach(Image& image, const GUID& classId, InfoKind kind) {
  if (const ImageExtraInfo611* entry = FindExtraInfoEntry(image, classId); entry && entry->object) {
    // The extra reference keeps the object alive while its entry releases and stores it again.
    const auto object = ComPtr<IImageExtraInfo>::Share(entry->object);
    ThrowIfFailed(ImageExtraInfo611::SetExtraInfo(&image, classId, object.get()));
    return;
  }
  for (ImageExtraInfo* entry = image.extraInfo; entry; entry = entry->next) {
    if (entry->GetKind() == static_cast<int32_t>(kind) && Marks(*entry).GetFormatVersion() >= 0x61000) {
      Marks(*entry).AttachTo(&image);
      return;
    }
  }
}

}  // namespace

const GUID& ClassIdOfKind(InfoKind kind) {
  static constexpr const GUID* kKindTable[] = {&CLSID_BrowserExtraInfo, &CLSID_PatternMatchingExtraInfo,
                                               &CLSID_CalibrationExtraInfo, &CLSID_ImOverlayExtraInfo};
  return *kKindTable[static_cast<int>(kind)];
}

void DeleteExtraInfo(Image& image) noexcept { delete std::exchange(image.extraInfo, nullptr); }

void DisposeMarkedExtraInfo(Image& image) {
  ImageExtraInfo** link = &image.extraInfo;
  while (ImageExtraInfo* entry = *link) {
    if (Marks(*entry).TakeDisposeOnImageWrite()) {
      *link = std::exchange(entry->next, nullptr);
      delete entry;
    } else {
      link = &entry->next;
    }
  }
}

void CopyExtraInfo(const Image& source, Image& destination) {
  if (&source == &destination) return;
  DeleteExtraInfo(destination);
  if (source.extraInfo) destination.extraInfo = source.extraInfo->CloneInto(&destination);
}

void SwapExtraInfo(Image& a, Image& b) {
  if (&a == &b) return;
  std::swap(a.extraInfo, b.extraInfo);
  Reattach(a, CLSID_ImOverlayExtraInfo, InfoKind::kOverlays);
  Reattach(b, CLSID_ImOverlayExtraInfo, InfoKind::kOverlays);
  Reattach(a, CLSID_BrowserExtraInfo, InfoKind::kBrowser);
  Reattach(b, CLSID_BrowserExtraInfo, InfoKind::kBrowser);
}

void SuspendExtraInfoDisposal(Image& image) {
  for (ImageExtraInfo* entry = image.extraInfo; entry; entry = entry->next) {
    Marks(*entry).SuspendDisposeOnImageWrite();
  }
}

void MarkGeometryInfoForDisposal(Image& image) {
  ForceDisposeByKind(image, InfoKind::kCalibration);
  ForceDisposeByKind(image, InfoKind::kOverlays);
  ForceDisposeOnImageWrite(image, CLSID_CalibrationExtraInfo);
  ForceDisposeOnImageWrite(image, CLSID_CalibrationExtraInfo2);
  ForceDisposeOnImageWrite(image, CLSID_ImOverlayExtraInfo);
}

ImageExtraInfo611* FindExtraInfoEntry(const Image& image, const GUID& classId) {
  ImageExtraInfo611* found = nullptr;
  ForEachEntry(image, [&](ImageExtraInfo611& entry) {
    if (!found && entry.classId == classId) found = &entry;
  });
  return found;
}

ImageExtraInfo60* FindExtraInfoByKind(const Image& image, InfoKind kind) {
  if (ImageExtraInfo611* entry = FindExtraInfoEntry(image, ClassIdOfKind(kind))) return entry;
  for (ImageExtraInfo* entry = image.extraInfo; entry; entry = entry->next) {
    if (entry->GetKind() == static_cast<int32_t>(kind)) return &Marks(*entry);
  }
  return nullptr;
}

void ForceDisposeByKind(Image& image, InfoKind kind) {
  if (ImageExtraInfo60* entry = FindExtraInfoByKind(image, kind)) entry->ForceDisposeOnImageWrite();
}

void ForceDisposeOnImageWrite(Image& image, const GUID& classId) {
  if (ImageExtraInfo611* entry = FindExtraInfoEntry(image, classId)) entry->ForceDisposeOnImageWrite();
}

void SuspendDisposeOnImageWrite(Image& image, const GUID& classId) {
  if (ImageExtraInfo611* entry = FindExtraInfoEntry(image, classId)) entry->SuspendDisposeOnImageWrite();
}

ImageExtraInfo611* GetOrCreateExtraInfoEntry(Image& image, const GUID& classId) {
  if (ImageExtraInfo611* entry = FindExtraInfoEntry(image, classId)) return entry;
  try {
    std::unique_ptr<ImageExtraInfo611> entry(new ImageExtraInfo611(classId));
    ThrowIfFailedResult(entry->object->SetOwnerImage(&image));
    entry->next = std::exchange(image.extraInfo, entry.get());
    return entry.release();
  } catch (KPLIBError_enum error) {
    if (error == QZ_ERROR_OUT_OF_MEMORY || error == E_OUTOFMEMORY) throw QZ_ERROR_OUT_OF_MEMORY;
    return nullptr;  // a class that this process cannot make
  }
}

void LoadPatternMatchingInfo(Image& image, const uint8_t* data) {
  if (!data) return;
  ImageExtraInfo611* entry = GetOrCreateExtraInfoEntry(image, CLSID_PatternMatchingExtraInfo);
  if (!entry) return;
  entry->ForceDisposeOnImageWrite();
  entry->Load(&image, data, 0x50005);
  entry->SuspendDisposeOnImageWrite();
}

}  // namespace qz
