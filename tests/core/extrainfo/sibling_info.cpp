// A module that is built apart from the library, against its public headers alone, and registers its own
// class of extra information when asked to: what the calibration and template modules do.
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "qzocore/extra_info.hpp"
#include "qzocore/qzocore.h"
#include "sibling_info.h"

namespace {

constexpr GUID kSiblingClass = {0x3C0FFEE5, 0x51B1, 0x4A6E, {0x8D, 0x21, 0x0A, 0x17, 0x5E, 0x93, 0xC4, 0x2B}};
// `GetVersion` reports this number and `Load` refuses any other, so changing it makes data saved
// before unreadable here.
constexpr uint32_t kVersion = 0x20001;
constexpr uint32_t kContentFlag = 0x400;

// Counted by constructor and destructor, so a caller outside the module can see through
// `SiblingInfoCount` whether an object is left over.
std::atomic<int32_t> liveObjects{0};

class SiblingInfo final : public IImageExtraInfo, public IImageExtraInfo2 {
 public:
  SiblingInfo() { ++liveObjects; }
  ~SiblingInfo() { --liveObjects; }

  // Clears `*object` before looking at the id, so a refused interface leaves null. Success adds a
  // reference that the caller has to release.
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (interfaceId == IID_IUnknown || interfaceId == IID_IImageExtraInfo) {
      *object = static_cast<IImageExtraInfo*>(this);
    } else if (interfaceId == IID_IImageExtraInfo2) {
      *object = static_cast<IImageExtraInfo2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    // Kept in a local because the member is gone after the delete.
    const uint32_t count = --count_;
    if (count == 0) delete this;
    return count;
  }

  HRESULT GetDisposeOnImageWrite(VARIANT_BOOL* dispose) override {
    *dispose = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetVersion(uint32_t* version, int32_t) override {
    *version = kVersion;
    return S_OK;
  }
  // Reads what `Save` writes: a 4-byte length, then the text without a terminator. The text `ab`
  // takes 6 bytes, and `*end` is set behind them so the caller can go on from there. The version
  // is checked before any byte is read.
  HRESULT Load(Image*, const uint8_t* data, uint32_t version, const uint8_t** end) override {
    if (version != kVersion) return E_FAIL;
    uint32_t length;
    // Copied bytewise because the data need not be aligned for a uint32_t.
    std::memcpy(&length, data, sizeof length);
    text.assign(reinterpret_cast<const char*>(data + sizeof length), length);
    *end = data + sizeof length + length;
    return S_OK;
  }
  // The caller provides the room, as many bytes as `GetSize` gives, so the two have to change
  // together.
  HRESULT Save(Image*, uint8_t* data, uint8_t** end) override {
    const auto length = static_cast<uint32_t>(text.size());
    std::memcpy(data, &length, sizeof length);
    std::memcpy(data + sizeof length, text.data(), length);
    *end = data + sizeof length + length;
    return S_OK;
  }
  HRESULT GetSize(uint32_t* size, uint32_t) override {
    *size = static_cast<uint32_t>(sizeof(uint32_t) + text.size());
    return S_OK;
  }
  HRESULT GetPersistGroup(VARIANT_BOOL* second) override {
    *second = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Clone(IImageExtraInfo** copy) override {
    auto* clone = new (std::nothrow) SiblingInfo;
    if (!clone) return E_OUTOFMEMORY;
    clone->text = text;
    // The clone starts with a count of 0 and gets its first reference here, which belongs to the
    // caller. Its owner stays null until `SetOwnerImage`.
    return clone->QueryInterface(IID_IImageExtraInfo, reinterpret_cast<void**>(copy));
  }
  HRESULT SetOwnerImage(Image* image) override {
    owner = image;
    return S_OK;
  }
  HRESULT QueryContentFlags(uint32_t* flags) override {
    // Adds its bit and leaves the others, so one word can collect the flags of several objects. An
    // empty text counts as no content, which is the state `DropFlaggedContent` brings about.
    if (!text.empty()) *flags |= kContentFlag;
    return S_OK;
  }
  HRESULT DropFlaggedContent(uint32_t flags) override {
    if (flags & kContentFlag) text.clear();
    return S_OK;
  }

  std::string text;
  Image* owner = nullptr;

 private:
  std::atomic<uint32_t> count_{0};
};

class SiblingFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(interfaceId == IID_IUnknown || interfaceId == IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override {
    const uint32_t count = --count_;
    if (count == 0) delete this;
    return count;
  }

  HRESULT CreateInstance(IUnknown* outer, const GUID& interfaceId, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* info = new (std::nothrow) SiblingInfo;
    if (!info) return E_OUTOFMEMORY;
    const HRESULT result = info->QueryInterface(interfaceId, object);
    // A refused interface has taken no reference, so the count is still 0. `Release` would take it
    // to 0xFFFFFFFF and not delete the object.
    if (result < 0) delete info;
    return result;
  }
  HRESULT LockServer(int32_t) override { return E_NOTIMPL; }

 private:
  std::atomic<uint32_t> count_{0};
};

// Callers tell failure by a null pointer, and have to release what they get.
IClassFactoryRegistrar* Registrar() {
  void* registrar = nullptr;
  QZOculonCreateInstance(&CLSID_ClassFactoryRegistrar, nullptr, &IID_IClassFactoryRegistrar, &registrar);
  return static_cast<IClassFactoryRegistrar*>(registrar);
}

// The cast is unchecked, so the object must be a `SiblingInfo` made by this module.
SiblingInfo& InfoOf(IImageExtraInfo* object) { return *static_cast<SiblingInfo*>(object); }

}  // namespace

extern "C" {

QZ_API HRESULT SiblingInfoRegister(void) {
  IClassFactoryRegistrar* registrar = Registrar();
  if (!registrar) return E_FAIL;
  auto* factory = new (std::nothrow) SiblingFactory;
  HRESULT result = E_OUTOFMEMORY;
  if (factory) {
    // Holds the factory during the registration. After the release below it lives on through
    // references taken elsewhere, or is deleted if there are none.
    factory->AddRef();
    result = registrar->RegisterClassFactory(kSiblingClass, factory);
    factory->Release();
  }
  registrar->Release();
  return result;
}

QZ_API HRESULT SiblingInfoRevoke(void) {
  IClassFactoryRegistrar* registrar = Registrar();
  if (!registrar) return E_FAIL;
  const HRESULT result = registrar->RevokeClassFactory(kSiblingClass);
  registrar->Release();
  return result;
}

QZ_API const GUID* SiblingInfoClass(void) { return &kSiblingClass; }
QZ_API int32_t SiblingInfoCount(void) { return liveObjects; }
QZ_API void SiblingInfoSetText(IImageExtraInfo* object, const char* text) { InfoOf(object).text = text; }
// The pointer belongs to the object's string; setting the text, dropping the content or destroying
// the object ends its use.
QZ_API const char* SiblingInfoText(IImageExtraInfo* object) { return InfoOf(object).text.c_str(); }
QZ_API Image* SiblingInfoOwner(IImageExtraInfo* object) { return InfoOf(object).owner; }

}  // extern "C"
