// The class factories, and the process's registrar of them.
#pragma once

#include "core/com/object.h"

namespace qz {

// Makes an object of one class: (outer, interface id, result).
using CreateFunction = HRESULT (*)(IUnknown* outer, const GUID& interfaceId, void** result);

struct CQZOculonClassFactory : IClassFactory, virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS> {
  explicit CQZOculonClassFactory(CreateFunction create) : create_(create) {}
  virtual ~CQZOculonClassFactory() = default;

  HRESULT CreateInstance(IUnknown* outer, const GUID& interfaceId, void** result) override {
    return create_(outer, interfaceId, result);
  }
  HRESULT LockServer(int32_t) override { return E_NOTIMPL; }

  static std::span<const InterfaceEntry<CQZOculonClassFactory>> InterfaceMap() {
    static constexpr InterfaceEntry<CQZOculonClassFactory> map[] = {
        Implements<CQZOculonClassFactory, IClassFactory>(IID_IClassFactory)};
    return map;
  }

 private:
  CreateFunction create_;
};

// A new factory around `create`, as its interface `interfaceId` with one reference. Throws a failing result.
IUnknown* CreateCachedClassFactory(CreateFunction create, const GUID& interfaceId);

// Start-up: makes the registrar, which `QZOculonCreateInstance` then finds under CLSID_ClassFactoryRegistrar.
KPLIBError_enum CreateClassFactoryRegistry() noexcept;

// Shut-down: releases the registrar. Registrations that modules left behind stay.
void DestroyClassFactoryRegistry() noexcept;

// Registers, or revokes, a factory for `create` under `classId` with the process's registrar.
HRESULT RegisterClassFactory(const GUID& classId, CreateFunction create) noexcept;
HRESULT RevokeClassFactory(const GUID& classId) noexcept;

}  // namespace qz

namespace qz {

// Whether the process-wide class map exists, which it does only while some class is registered.
bool HasClassMap() noexcept;

}  // namespace qz
