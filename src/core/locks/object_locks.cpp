#include "core/locks/object_locks.h"

#include "core/guard.h"
#include "core/locks/registry.h"
#include "sbk/scope_exit.h"

namespace qz {
namespace {

[[noreturn]] void ThrowNotFound(const LockObjectsArray& element) {
  throw element.tag ? element.tag() : QZ_ERROR_NOT_AN_OBJECT;
}

// The tag is filled in only once the whole set is held: an object destroyed while this waits for it is then
// reported as the caller asked for it, not as the type that it had.
bool Acquire(const LockObjectsArray& element, Wait wait) {
  if (!element.object) return true;
  const RegistryEntryPtr entry = FindEntry(element.object);
  if (!entry || (element.tag && element.tag != entry->tag)) ThrowNotFound(element);
  return entry->lock.Acquire(element.exclusive ? Hold::kExclusive : Hold::kShared, wait);
}

void Release(const LockObjectsArray& element) {
  if (const RegistryEntryPtr entry = FindHeldEntry(element.object)) entry->lock.Release();
}

using Hook = void (IThreadSafeObject::*)();

void CallHook(const LockObjectsArray& element, Hook ifExclusive, Hook ifShared) {
  if (const RegistryEntryPtr entry = FindHeldEntry(element.object)) {
    (entry->callback.*(element.exclusive ? ifExclusive : ifShared))();
  }
}

// Once the whole set is held, each element learns the type of its object, and the object hears of its hold.
void CompleteHold(LockObjectsArray& element) {
  if (const RegistryEntryPtr entry = FindHeldEntry(element.object)) {
    element.tag = entry->tag;
    const Hook hook = element.exclusive ? &IThreadSafeObject::OnWriteLock : &IThreadSafeObject::OnReadLock;
    (entry->callback.*hook)();
  }
}

std::span<LockObjectsArray> SetOf(LockObjectsArray* array, uint64_t count) {
  return {count > 0 ? NonNull(array) : array, count};
}

}  // namespace

// The set is taken as a ring. At a busy element everything is given back, and the next round starts by
// waiting for that element; so no thread ever waits while it holds part of its set.
void LockSet(std::span<LockObjectsArray> set) {
  size_t start = 0;
  size_t held = 0;
  const auto releaseHeld = [&] {
    while (held > 0) Release(set[(start + --held) % set.size()]);
  };
  ScopeExit onFailure(releaseHeld);

  for (; held < set.size(); ++held) {
    const size_t index = (start + held) % set.size();
    if (Acquire(set[index], Wait::kNo)) continue;
    releaseHeld();
    start = index;
    if (!Acquire(set[index], Wait::kYes)) ThrowNotFound(set[index]);
  }
  for (LockObjectsArray& element : set) CompleteHold(element);
  onFailure.Dismiss();
}

int32_t UnlockSet(std::span<const LockObjectsArray> set) noexcept {
  int32_t firstFailure = QZ_OK;
  for (const LockObjectsArray& element : set) {
    const int32_t status = StatusOf(
        [&] { CallHook(element, &IThreadSafeObject::OnWriteUnlock, &IThreadSafeObject::OnReadUnlock); });
    if (firstFailure == QZ_OK) firstFailure = status;
  }
  for (auto element = set.rbegin(); element != set.rend(); ++element) Release(*element);
  return firstFailure;
}

}  // namespace qz

using namespace qz;

int32_t AllocateLockObjectsArray(LockObjectsArray** array, uint64_t count) {
  return Guarded([&] {
    LockObjectsArray*& result = Required(array);
    result = AllocateBlock<LockObjectsArray>(count).release();
  });
}

int32_t DisposeLockObjectsArray(LockObjectsArray* array) { return DisposeMemory(array); }

int32_t LockObjects(LockObjectsArray* array, uint64_t count) {
  return Guarded([&] { LockSet(SetOf(array, count)); });
}

int32_t UnlockObjects(LockObjectsArray* array, uint64_t count) {
  return Guarded([&] { return UnlockSet(SetOf(array, count)); });
}
