// Reference-counted objects with interfaces found through a map.
//
// A class derives from `CQZOculonComObjectBase<Class, classId>` and from its interfaces, declares its
// interface map and a virtual destructor, and is always made as `CQZComObject<Class>`:
//
//   static std::span<const InterfaceEntry<Thing>> InterfaceMap() {
//     static constexpr InterfaceEntry<Thing> map[] = {Implements<Thing,
//     IImageExtraInfo>(IID_IImageExtraInfo)}; return map;
//   }
#pragma once

#include <atomic>
#include <new>
#include <span>
#include <utility>

#include "core/memory.h"
#include "qzocore/com.hpp"

namespace qz {

inline bool Failed(HRESULT result) { return result < 0; }

// The one count of an object, however many interfaces it has: classes derive from it virtually.
struct CQZComObjectRootBase {
  std::atomic<int32_t> count{0};

  uint32_t InternalAddRef() { return static_cast<uint32_t>(count.fetch_add(1) + 1); }
  uint32_t InternalRelease() { return static_cast<uint32_t>(count.fetch_sub(1) - 1); }
};

// Interlocked counts, and no lock besides.
struct CQZComMultiThreadModelNoCS {};

template <class ThreadModel>
struct CQZComObjectRootEx : CQZComObjectRootBase {};

template <class Class, const GUID& classId>
struct CQZOculonComObjectBase : virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS> {
  static constexpr const GUID& kClassId = classId;
};

// One line of an interface map: the interface id, and the way from the object to that interface.
template <class Class>
struct InterfaceEntry {
  const GUID* interfaceId;
  IUnknown* (*get)(Class& object);
};

template <class Class, class Interface>
constexpr InterfaceEntry<Class> Implements(const GUID& interfaceId) {
  return {&interfaceId, [](Class& object) -> IUnknown* { return static_cast<Interface*>(&object); }};
}

// The query of every most-derived object: IUnknown is the first interface of the map.
template <class Class>
HRESULT QueryInterfaceByMap(Class& object, const GUID& interfaceId, void** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  const auto map = Class::InterfaceMap();  // perhaps the map of a base class
  for (const auto& entry : map) {
    if (*entry.interfaceId == interfaceId || (interfaceId == IID_IUnknown && &entry == &map.front())) {
      IUnknown* found = entry.get(object);
      found->AddRef();
      *result = found;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

// The most-derived class of an ordinary object. Its memory is the library's.
template <class Class>
class CQZComObject final : public Class, public Allocated {
 public:
  using Class::Class;

  HRESULT QueryInterface(const GUID& interfaceId, void** result) override {
    return QueryInterfaceByMap<Class>(*this, interfaceId, result);
  }
  uint32_t AddRef() override { return this->InternalAddRef(); }
  uint32_t Release() override {
    const uint32_t count = this->InternalRelease();
    if (count == 0) {
      // References taken and dropped while the object is destroyed must not destroy it again.
      this->count.exchange(1);
      delete this;
    }
    return count;
  }

  // Makes an object with the count 0, or stores null and returns E_OUTOFMEMORY.
  template <class... Arguments>
  static HRESULT Create(CQZComObject** object, Arguments&&... arguments) noexcept {
    *object = nullptr;
    try {
      *object = new CQZComObject(std::forward<Arguments>(arguments)...);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
};

// A class's create function: the new object's interface `interfaceId`, with the first reference.
template <class Class>
HRESULT CreateInstanceOf(IUnknown* outer, const GUID& interfaceId, void** result) noexcept {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CQZComObject<Class>* object;
  if (const HRESULT created = CQZComObject<Class>::Create(&object); Failed(created)) return created;
  const HRESULT queried = object->QueryInterface(interfaceId, result);
  if (Failed(queried)) delete object;
  return queried;
}

// The most-derived class of the class factories. They are released as ordinary objects.
template <class Class>
using CQZComObjectCached = CQZComObject<Class>;

// An object that lives as long as whatever embeds it: counting does nothing.
template <class Class>
class CQZComObjectGlobal final : public Class {
 public:
  HRESULT QueryInterface(const GUID& interfaceId, void** result) override {
    return QueryInterfaceByMap<Class>(*this, interfaceId, result);
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
};

// Holds one reference, and gives it up when its scope ends.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference that the caller owns.
  explicit ComPtr(Interface* pointer) : pointer_(pointer) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(other.Detach()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      pointer_ = other.Detach();
    }
    return *this;
  }
  ~ComPtr() { Reset(); }

  static ComPtr Share(Interface* pointer) {
    if (pointer) pointer->AddRef();
    return ComPtr(pointer);
  }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For an operation that stores a new reference.
  Interface** Out() {
    Reset();
    return &pointer_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  Interface* Detach() { return std::exchange(pointer_, nullptr); }
  void Reset() {
    if (Interface* pointer = std::exchange(pointer_, nullptr)) pointer->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

// Raises a failing result as the status that it is.
inline void ThrowIfFailedResult(HRESULT result) {
  if (Failed(result)) throw static_cast<KPLIBError_enum>(result);
}

}  // namespace qz
