#pragma once

#include <memory>

#include "core/locks/registry.h"
#include "core/memory.h"

namespace qz {

// A `T` that can be registered. Callers hold the address of the `T`; a pointer that is no such object is
// reported as `kNotAnObject`.
template <class T, KPLIBError_enum kNotAnObject>
class ThreadSafeObject : public IThreadSafeObject, public T, public Allocated {
 public:
  using Payload = T;
  using T::T;

  static KPLIBError_enum Tag() { return kNotAnObject; }

  void OnReadLock() override {}
  void OnWriteLock() override {}
  void OnReadUnlock() override {}
  void OnWriteUnlock() override {}
  void Destroy() override { delete this; }
};

// Hands a finished object to the registry, which owns it until `DestroyObject`.
template <class Object>
typename Object::Payload* Register(std::unique_ptr<Object> object, ThreadSafeObjectTag tag = Object::Tag,
                                   Registration registration = Registration::kUnlocked) {
  typename Object::Payload* payload = object.get();
  RegisterObject(payload, *object, tag, registration);
  std::ignore = object.release();
  return payload;
}

}  // namespace qz
