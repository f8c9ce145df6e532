/// The interfaces of the object model, for modules that implement or register classes.
///
/// An object is reference-counted: `AddRef` and `Release` return the new count, and the last `Release`
/// destroys it. Interfaces are never deleted through their own type.
#pragma once

#include "qzocore/com.h"

inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IClassFactoryRegistrar = {
    0xF6277CB1, 0x656B, 0x4526, {0x54, 0x81, 0x83, 0x1B, 0x75, 0x9B, 0x83, 0x1B}};
inline constexpr GUID CLSID_ClassFactoryRegistrar = {
    0x89783C56, 0x7707, 0x4134, {0x25, 0xBE, 0x07, 0x84, 0x00, 0xB4, 0x07, 0x84}};

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

struct IUnknown {
  /// Stores the interface `interfaceId` of the object, with a reference, or null and E_NOINTERFACE.
  /// A null `object` is E_POINTER.
  virtual HRESULT QueryInterface(const GUID& interfaceId, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

/// Makes the objects of one class.
struct IClassFactory : IUnknown {
  /// As `QZOculonCreateInstance`, for this factory's class.
  virtual HRESULT CreateInstance(IUnknown* outer, const GUID& interfaceId, void** object) = 0;
  /// E_NOTIMPL.
  virtual HRESULT LockServer(int32_t lock) = 0;

 protected:
  ~IClassFactory() = default;
};

/// The process's registry of class factories, which `QZOculonCreateInstance` searches. A module registers its
/// classes when it loads and revokes them before it unloads.
struct IClassFactoryRegistrar : IUnknown {
  /// Keeps a reference to `factory` under `classId`. A class id that is registered already is E_FAIL, and the
  /// first registration stays. A null factory is E_POINTER.
  virtual HRESULT RegisterClassFactory(const GUID& classId, IClassFactory* factory) = 0;
  /// Stores the factory with a reference, or null and CLASS_E_CLASSNOTAVAILABLE.
  virtual HRESULT GetClassObject(const GUID& classId, IClassFactory** factory) = 0;
  /// Drops the registration; an unknown class id is CLASS_E_CLASSNOTAVAILABLE.
  virtual HRESULT RevokeClassFactory(const GUID& classId) = 0;

 protected:
  ~IClassFactoryRegistrar() = default;
};
