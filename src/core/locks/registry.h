// The process-wide registry of objects that callers pass around by pointer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/locks/object_lock_record.h"
#include "qzocore/thread_safe_object.hpp"

namespace qz {

struct RegistryEntry {
  RegistryEntry(void* object, IThreadSafeObject& callback, ThreadSafeObjectTag tag)
      : object(object), callback(callback), tag(tag) {}

  void* const object;
  IThreadSafeObject& callback;
  const ThreadSafeObjectTag tag;
  ObjectLockRecord lock;

  // Once set, scans and new locks pass the entry over. Its holders can still find it, to let go.
  std::atomic<bool> doomed{false};
  // Held while a scan looks at the object, and to doom it.
  std::recursive_mutex examination;
};

// An entry outlives its object for as long as a thread waits for its lock.
using RegistryEntryPtr = std::shared_ptr<RegistryEntry>;

enum class Registration { kUnlocked, kHeldExclusively };

// With `kHeldExclusively` the calling thread holds the object before any other can see it; no hook is called.
void RegisterObject(void* object, IThreadSafeObject& callback, ThreadSafeObjectTag tag,
                    Registration registration);

// The first live entry of `object`, or null.
RegistryEntryPtr FindEntry(const void* object);

// The first entry of `object` that the calling thread holds, live or doomed, or null.
RegistryEntryPtr FindHeldEntry(const void* object);

bool IsRegistered(const void* object, ThreadSafeObjectTag tag);

// The first object of the type `tag` (of any type, if it is null) that `accept` accepts, in registry order.
void* FindObject(ThreadSafeObjectTag tag, const std::function<bool(void* object)>& accept);

void DestroyObject(const void* object);
void DestroyAllObjects(ThreadSafeObjectTag tag);

// Forgets every object without destroying it, when the library unloads.
void ReleaseObjectRegistry();

}  // namespace qz
