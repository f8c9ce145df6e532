/*
 * Keeps a process-wide map from class id to class factory and creates objects through it. Start-up
 * fills a holder with a factory, registers that factory in the map under
 * CLSID_ClassFactoryRegistrar and obtains the registrar from it. QZOculonCreateInstance asks the
 * holder's registrar for a factory, which makes the object; registering and revoking reach the
 * registrar by the same path. A mutex guards the map and an atomic pointer publishes the holder,
 * so CreateClassFactoryRegistry must succeed before the other operations can.
 */
#include <mutex>

#include "core/com/class_factory.h"
#include "core/guard.h"

namespace qz {
namespace {

// Ordered as the class ids' numbers: Data1, Data2, Data3, then Data4 byte by byte.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    return std::lexicographical_compare(a.Data4, a.Data4 + 8, b.Data4, b.Data4 + 8);
  }
};

// A class id whose second registration is accepted, leaving the first in place.
constexpr GUID kTolerantClassId = {
    0x7A4FF77E, 0x6531, 0x4B31, {0xAB, 0x67, 0x54, 0x3A, 0xD0, 0xB0, 0x4F, 0x7C}};

struct DuplicateClassId {};

// A new factory object, as its interface `interfaceId` with one reference. Throws a failure as its status.
template <class Factory, class... Arguments>
IUnknown* CreateCachedObject(const GUID& interfaceId, Arguments... arguments) {
  CQZComObjectCached<Factory>* factory;
  if (const HRESULT made = CQZComObjectCached<Factory>::Create(&factory, arguments...); Failed(made)) {
    throw made == E_OUTOFMEMORY ? QZ_ERROR_OUT_OF_MEMORY : static_cast<KPLIBError_enum>(made);
  }
  void* result;
  if (const HRESULT queried = factory->QueryInterface(interfaceId, &result); Failed(queried)) {
    // The count is still 0 after a failed query, so a Release would take it to -1 and never
    // destroy the factory; it is deleted directly.
    delete factory;
    throw static_cast<KPLIBError_enum>(queried);
  }
  return static_cast<IUnknown*>(result);
}

class QZOculonFactoryRegistry;
using ClassMap = Map<GUID, QZOculonFactoryRegistry*, GuidLess>;

// The map exists only while some class is registered. Registrations come and go at the loading and
// unloading of modules; look-ups may come from any thread.
struct ClassMapHolder : Allocated {
  ClassMap map;
};

// Not recursive: code that runs under it, a factory's AddRef or Release included, must not call
// back into the registrar.
constinit std::mutex classMapMutex;
constinit ClassMapHolder* classMap = nullptr;

// One registration: it holds a reference to its factory, and the class map owns it.
class QZOculonFactoryRegistry : public Allocated {
 public:
  // Call with the map's lock held. Throws DuplicateClassId.
  QZOculonFactoryRegistry(const GUID& classId, IClassFactory* factory) : key_(classId), factory_(factory) {
    if (!classMap) classMap = new ClassMapHolder;
    bool added;
    try {
      added = classMap->map.try_emplace(key_, this).second;
    } catch (...) {
      DropEmptyMap();
      throw;
    }
    // The entry under this key belongs to another registration. Throwing from the constructor
    // skips the destructor, which would otherwise erase that entry, and the failed new expression
    // frees this object's memory.
    if (!added) throw DuplicateClassId{};
    // Taken last, when the constructor can no longer throw, so a failed registration leaves no
    // reference behind.
    factory_->AddRef();
  }
  QZOculonFactoryRegistry(const QZOculonFactoryRegistry&) = delete;
  QZOculonFactoryRegistry& operator=(const QZOculonFactoryRegistry&) = delete;

  // Call with the map's lock held.
  ~QZOculonFactoryRegistry() {
    factory_->Release();
    classMap->map.erase(key_);
    DropEmptyMap();
  }

  IClassFactory* factory() const { return factory_; }

 private:
  static void DropEmptyMap() {
    if (classMap->map.empty()) {
      delete classMap;
      classMap = nullptr;
    }
  }

  GUID key_;
  IClassFactory* factory_;
};

// Call with the map's lock held, and use the result only under that same hold, since a revocation
// deletes it.
QZOculonFactoryRegistry* FindRegistration(const GUID& classId) {
  if (!classMap) return nullptr;
  const auto found = classMap->map.find(classId);
  return found == classMap->map.end() ? nullptr : found->second;
}

struct CClassFactoryRegistrar : CQZOculonComObjectBase<CClassFactoryRegistrar, CLSID_ClassFactoryRegistrar>,
                                IClassFactoryRegistrar {
  virtual ~CClassFactoryRegistrar() = default;

  HRESULT RegisterClassFactory(const GUID& classId, IClassFactory* factory) override {
    if (!factory) return E_POINTER;
    const std::scoped_lock lock(classMapMutex);
    try {
      // The result is not kept because the constructor has already stored the object in the map.
      new QZOculonFactoryRegistry(classId, factory);
      return S_OK;
    } catch (DuplicateClassId) {
      return classId == kTolerantClassId ? S_OK : E_FAIL;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT GetClassObject(const GUID& classId, IClassFactory** factory) override {
    if (!factory) return E_POINTER;
    const std::scoped_lock lock(classMapMutex);
    // The caller's reference is taken under the lock; once it is free, another thread could revoke
    // the class and release the last reference before the AddRef.
    const QZOculonFactoryRegistry* registration = FindRegistration(classId);
    *factory = registration ? registration->factory() : nullptr;
    if (!*factory) return CLASS_E_CLASSNOTAVAILABLE;
    (*factory)->AddRef();
    return S_OK;
  }

  HRESULT RevokeClassFactory(const GUID& classId) override {
    const std::scoped_lock lock(classMapMutex);
    const QZOculonFactoryRegistry* registration = FindRegistration(classId);
    if (!registration) return CLASS_E_CLASSNOTAVAILABLE;
    // The destructor does the whole revocation. A reference handed out by GetClassObject keeps the
    // factory alive beyond it.
    delete registration;
    return S_OK;
  }

  static std::span<const InterfaceEntry<CClassFactoryRegistrar>> InterfaceMap() {
    static constexpr InterfaceEntry<CClassFactoryRegistrar> map[] = {
        Implements<CClassFactoryRegistrar, IClassFactoryRegistrar>(IID_IClassFactoryRegistrar)};
    return map;
  }
};

// The factory of the registrar, which hands out the one registrar that it embeds.
struct CQZOculonSingletonClassFactory : CQZOculonClassFactory {
  // The null create function is never called, as CreateInstance is overridden.
  CQZOculonSingletonClassFactory() : CQZOculonClassFactory(nullptr) {}

  HRESULT CreateInstance(IUnknown* outer, const GUID& interfaceId, void** result) override {
    if (!result) return E_POINTER;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (status_ != S_OK) return status_;
    return registrar_.QueryInterface(interfaceId, result);
  }

 private:
  // Its AddRef and Release do nothing, so a registrar pointer is valid only as long as this
  // factory lives, however many references were taken.
  CQZComObjectGlobal<CClassFactoryRegistrar> registrar_;
  HRESULT status_ = S_OK;
};

struct FactoryRegistrarHolder : Allocated {
  IClassFactory* factory = nullptr;
  IClassFactoryRegistrar* registrar = nullptr;
  int32_t status = QZ_OK;
  // Set only after the holder's own registration succeeded, so ReleaseHolder does not delete one
  // that was there before it.
  bool registered = false;  // the factory under CLSID_ClassFactoryRegistrar
};

constinit std::atomic<FactoryRegistrarHolder*> theHolder{nullptr};

KPLIBError_enum StatusOfResult(HRESULT result) {
  return result == E_OUTOFMEMORY ? QZ_ERROR_OUT_OF_MEMORY : QZ_ERROR_SYSTEM;
}

// Takes a holder at any stage of filling. FillHolder leaves the factory with the count 2, its own
// reference and the registration's. Deleting the registration makes it 1 and the last Release 0,
// which also destroys the embedded registrar, so the registrar has to be released before the
// factory.
void ReleaseHolder(FactoryRegistrarHolder* holder) noexcept {
  if (holder->registered) {
    const std::scoped_lock lock(classMapMutex);
    delete FindRegistration(CLSID_ClassFactoryRegistrar);
  }
  if (holder->registrar) holder->registrar->Release();
  if (holder->factory) holder->factory->Release();
  delete holder;
}

// Makes the holder's factory, registration and registrar, in that order.
void FillHolder(FactoryRegistrarHolder& holder) {
  holder.factory =
      static_cast<IClassFactory*>(CreateCachedObject<CQZOculonSingletonClassFactory>(IID_IClassFactory));
  {
    const std::scoped_lock lock(classMapMutex);
    try {
      new QZOculonFactoryRegistry(CLSID_ClassFactoryRegistrar, holder.factory);
    } catch (DuplicateClassId) {
      throw QZ_ERROR_SYSTEM;
    }
  }
  holder.registered = true;
  if (const HRESULT made = holder.factory->CreateInstance(nullptr, IID_IClassFactoryRegistrar,
                                                          reinterpret_cast<void**>(&holder.registrar));
      Failed(made)) {
    throw StatusOfResult(made);
  }
}

// Runs `use` on the registrar, obtained through the public entry point, so before start-up it
// returns CLASS_E_CLASSNOTAVAILABLE without calling `use`. An exception that leaves `use` ends the
// process, because this function is noexcept.
HRESULT WithRegistrar(auto use) noexcept {
  ComPtr<IClassFactoryRegistrar> registrar;
  const HRESULT found = QZOculonCreateInstance(&CLSID_ClassFactoryRegistrar, nullptr,
                                               &IID_IClassFactoryRegistrar, registrar.OutVoid());
  return Failed(found) ? found : use(*registrar.get());
}

}  // namespace

bool HasClassMap() noexcept {
  const std::scoped_lock lock(classMapMutex);
  return classMap != nullptr;
}

IUnknown* CreateCachedClassFactory(CreateFunction create, const GUID& interfaceId) {
  return CreateCachedObject<CQZOculonClassFactory>(interfaceId, create);
}

KPLIBError_enum CreateClassFactoryRegistry() noexcept {
  if (theHolder.load()) return QZ_OK;
  FactoryRegistrarHolder* holder = nullptr;
  const int32_t status = StatusOf([&] {
    holder = new FactoryRegistrarHolder;
    FillHolder(*holder);
  });
  if (status != QZ_OK) {
    if (holder) ReleaseHolder(holder);
    return static_cast<KPLIBError_enum>(status);
  }
  // Published only when filled, because QZOculonCreateInstance uses the registrar pointer without
  // testing it.
  theHolder.store(holder);
  return QZ_OK;
}

void DestroyClassFactoryRegistry() noexcept {
  if (FactoryRegistrarHolder* holder = theHolder.exchange(nullptr)) ReleaseHolder(holder);
}

HRESULT RegisterClassFactory(const GUID& classId, CreateFunction create) noexcept {
  return WithRegistrar([&](IClassFactoryRegistrar& registrar) -> HRESULT {
    try {
      // Starts with the count 1. A successful registration makes it 2 and the end of the scope 1
      // again; after a refused one the scope's end destroys the factory.
      ComPtr<IClassFactory> factory(
          static_cast<IClassFactory*>(CreateCachedClassFactory(create, IID_IClassFactory)));
      return registrar.RegisterClassFactory(classId, factory.get());
    } catch (KPLIBError_enum result) {
      return result;
    }
  });
}

HRESULT RevokeClassFactory(const GUID& classId) noexcept {
  return WithRegistrar(
      [&](IClassFactoryRegistrar& registrar) { return registrar.RevokeClassFactory(classId); });
}

}  // namespace qz

using namespace qz;

HRESULT QZOculonCreateInstance(const GUID* classId, IUnknown* outer, const GUID* interfaceId, void** object) {
  if (object) *object = nullptr;
  if (!classId || !interfaceId) return E_POINTER;
  const FactoryRegistrarHolder* holder = theHolder.load();
  if (!holder) return CLASS_E_CLASSNOTAVAILABLE;
  if (holder->status < 0) return holder->status;
  IClassFactory* factory;
  if (const HRESULT found = holder->registrar->GetClassObject(*classId, &factory); Failed(found))
    return found;
  // The map's lock is free again by now, so the factory may itself create objects or register
  // classes. The reference from GetClassObject keeps it alive through the call even if its class
  // is revoked.
  const HRESULT created = factory->CreateInstance(outer, *interfaceId, object);
  factory->Release();
  return Failed(created) ? created : S_OK;
}

int32_t CoInitializeIfNecessary(void) { return QZ_OK; }
