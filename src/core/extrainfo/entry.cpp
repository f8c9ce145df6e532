// The entries of an image's chain.
#include <memory>
#include <utility>

#include "core/com/object.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"

using namespace qz;

namespace {

bool DisposesByDefault(IImageExtraInfo& object) {
  VARIANT_BOOL dispose = VARIANT_FALSE;
  ThrowIfFailedResult(object.GetDisposeOnImageWrite(&dispose));
  return dispose == VARIANT_TRUE;
}

ComPtr<IImageExtraInfo> CloneOf(IImageExtraInfo& object) {
  ComPtr<IImageExtraInfo> copy;
  ThrowIfFailedResult(object.Clone(copy.Out()));
  if (!copy) throw QZ_ERROR_SYSTEM;
  return copy;
}

}  // namespace

ImageExtraInfo::~ImageExtraInfo() {
  // The rest of the chain goes one entry at a time, however long it is.
  ImageExtraInfo* rest = std::exchange(next, nullptr);
  while (ImageExtraInfo* entry = rest) {
    rest = std::exchange(entry->next, nullptr);
    delete entry;
  }
}

void* ImageExtraInfo::operator new(size_t size) { return Allocate(size); }

void ImageExtraInfo::operator delete(void* block) { DisposeMemory(block); }

void ImageExtraInfo::CloneRestInto(ImageExtraInfo& copy, Image* target) const {
  copy.next = next ? next->CloneInto(target) : nullptr;
}

ImageExtraInfo611::ImageExtraInfo611(const GUID& classId) : classId(classId) {
  ComPtr<IImageExtraInfo> made;
  ThrowIfFailedResult(QZOculonCreateInstance(&classId, nullptr, &IID_IImageExtraInfo, made.OutVoid()));
  if (!made) throw QZ_ERROR_SYSTEM;
  disposeMark = defaultMark = DisposesByDefault(*made.get());
  object = made.Detach();
}

ImageExtraInfo611::ImageExtraInfo611(const GUID& classId, IImageExtraInfo* object) : classId(classId) {
  disposeMark = defaultMark = DisposesByDefault(Required(object));
  object->AddRef();
  this->object = object;
}

ImageExtraInfo611::ImageExtraInfo611(const ImageExtraInfo611& other)
    : ImageExtraInfo60(), classId(other.classId) {
  ComPtr<IImageExtraInfo> copy = CloneOf(*other.object);
  disposeMark = defaultMark = DisposesByDefault(*copy.get());
  object = copy.Detach();
}

void ImageExtraInfo611::Assign(const ImageExtraInfo611& other) {
  // The clone comes first: the other entry may hold the very object that is released here.
  ComPtr<IImageExtraInfo> copy = CloneOf(*other.object);
  const bool dispose = DisposesByDefault(*copy.get());
  ComPtr<IImageExtraInfo> old(std::exchange(object, copy.Detach()));
  classId = other.classId;
  disposeMark = defaultMark = dispose;
}

ImageExtraInfo611::~ImageExtraInfo611() {
  if (object) object->Release();
}

ImageExtraInfo* ImageExtraInfo611::CloneInto(Image* target) const {
  // The target's chain is empty while it is copied into (`CopyExtraInfo`), so every entry is a new one.
  std::unique_ptr<ImageExtraInfo611> copy(new ImageExtraInfo611(*this));
  CloneRestInto(*copy, target);
  ThrowIfFailedResult(copy->object->SetOwnerImage(target));
  return copy.release();
}

uint32_t ImageExtraInfo611::GetSavedSize() { return GetSize(2); }

uint8_t* ImageExtraInfo611::Save(Image* image, uint8_t* data) {
  uint8_t* end = data;
  ThrowIfFailedResult(object->Save(image, data, &end));
  return end;
}

const uint8_t* ImageExtraInfo611::Load(Image* image, const uint8_t* data, uint32_t version) {
  const uint8_t* end = data;
  ThrowIfFailedResult(object->Load(image, data, version, &end));
  return end;
}

bool ImageExtraInfo611::IsSecondGroup() {
  VARIANT_BOOL second = VARIANT_FALSE;
  return !Failed(object->GetPersistGroup(&second)) && second == VARIANT_TRUE;
}

uint32_t ImageExtraInfo611::GetVersion(int32_t mode) {
  uint32_t version = 0;
  ThrowIfFailedResult(object->GetVersion(&version, mode));
  return version;
}

uint32_t ImageExtraInfo611::GetSize(uint32_t mode) {
  uint32_t size = 0;
  ThrowIfFailedResult(object->GetSize(&size, mode));
  return size;
}

KPLIBError_enum ImageExtraInfo611::SetExtraInfo(Image* image, const GUID& classId, IImageExtraInfo* object) {
  return static_cast<KPLIBError_enum>(StatusOf([&] {
    Required(image);
    ThrowIfFailedResult(Required(object).SetOwnerImage(image));
    if (ImageExtraInfo611* entry = FindExtraInfoEntry(*image, classId)) {
      object->AddRef();  // first: the entry may hold this very object
      std::exchange(entry->object, object)->Release();
    } else {
      auto* added = new ImageExtraInfo611(classId, object);
      added->next = std::exchange(image->extraInfo, added);
    }
  }));
}
