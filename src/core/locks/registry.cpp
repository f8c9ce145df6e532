/*
 * Keeps a slot table of registered objects under one process-wide lock and runs their destruction.
 * Look-ups copy a shared pointer to the entry under that lock, so an entry can leave the table
 * while another thread still uses it. To destroy an object, `Doom` picks one thread, which retires
 * the entry's lock, takes the entry out of the table and calls the callback.
 */
#include "core/locks/registry.h"

#include <algorithm>
#include <unordered_map>

#include "core/guard.h"
#include "core/process_table.h"

namespace qz {
namespace {

// Entries lie in slots, whose order is the order of scans; a new entry takes the first free slot. An index by
// address keeps look-ups independent of the number of objects.
class ThreadSafeObjectRegistry {
 public:
  void Add(RegistryEntryPtr entry) {
    // With slots A, null, C and `firstFree_` 1, the new entry takes slot 1; the one after it finds
    // nothing free from 2 on and appends slot 3.
    const auto slot = std::find(slots_.begin() + firstFree_, slots_.end(), nullptr) - slots_.begin();
    if (slot == std::ssize(slots_)) slots_.emplace_back();
    // Indexed before the slot is filled: if this allocation throws, the slot is merely still free
    // and `firstFree_` still holds.
    index_.emplace(entry->object, slot);
    slots_[slot] = std::move(entry);
    firstFree_ = slot + 1;
  }

  // `entry` must be in the table, as the walk has no check for the end. The caller needs its own
  // pointer to it, because clearing the slot drops the table's.
  void Remove(const RegistryEntry& entry) {
    auto indexed = index_.equal_range(entry.object).first;
    while (slots_[indexed->second].get() != &entry) ++indexed;
    slots_[indexed->second] = nullptr;
    firstFree_ = std::min(firstFree_, indexed->second);
    index_.erase(indexed);
  }

  // The entry of `object` in the first slot, of those that `accept` accepts.
  RegistryEntryPtr Find(const void* object, const auto& accept) const {
    // The size stands for no match. One address may have several entries, so the lowest accepted
    // slot is kept.
    size_t first = slots_.size();
    for (auto [indexed, end] = index_.equal_range(object); indexed != end; ++indexed) {
      if (indexed->second < first && accept(*slots_[indexed->second])) first = indexed->second;
    }
    return first < slots_.size() ? slots_[first] : nullptr;
  }

  // The next entry of the type `tag` from `slot` on, which is left behind that entry.
  RegistryEntryPtr Next(ThreadSafeObjectTag tag, size_t& slot) const {
    while (slot < slots_.size()) {
      const RegistryEntryPtr& entry = slots_[slot++];
      if (entry && (!tag || entry->tag == tag)) return entry;
    }
    return nullptr;
  }

 private:
  Vector<RegistryEntryPtr> slots_;
  size_t firstFree_ = 0;  // no slot before it is free
  std::unordered_multimap<const void*, size_t, std::hash<const void*>, std::equal_to<>,
                          Allocator<std::pair<const void* const, size_t>>>
      index_;
};

constinit ProcessTable<ThreadSafeObjectRegistry> registry;

// `accept` runs under the table's lock, which is not recursive, so it must not call the registry.
RegistryEntryPtr Find(const void* object, const auto& accept) {
  return registry.IfPresent(
      [&](const ThreadSafeObjectRegistry& table) { return table.Find(object, accept); });
}

RegistryEntryPtr Next(ThreadSafeObjectTag tag, size_t& slot) {
  return registry.IfPresent([&](const ThreadSafeObjectRegistry& table) { return table.Next(tag, slot); });
}

// True for the one thread that gets to destroy the object.
bool Doom(RegistryEntry& entry) {
  // Waits for a scan that is looking at the object. The mutex is recursive, so a scan's callback
  // that destroys the object it is shown does not block on itself here.
  const std::scoped_lock examination(entry.examination);
  return !entry.doomed.exchange(true);
}

void DestroyDoomed(RegistryEntry& entry) {
  // The entry stays in the table until its lock is retired, so that `FindHeldEntry` still finds it
  // for a holder. The callback runs outside the table's lock and may use the registry itself.
  entry.lock.Retire();
  registry.IfPresent([&](ThreadSafeObjectRegistry& table) { table.Remove(entry); });
  entry.callback.Destroy();
}

}  // namespace

void RegisterObject(void* object, IThreadSafeObject& callback, ThreadSafeObjectTag tag,
                    Registration registration) {
  auto entry = std::allocate_shared<RegistryEntry>(Allocator<RegistryEntry>(), object, callback, tag);
  if (registration == Registration::kHeldExclusively)
    std::ignore = entry->lock.Acquire(Hold::kExclusive, Wait::kYes);
  registry.With([&](ThreadSafeObjectRegistry& table) { table.Add(std::move(entry)); });
}

RegistryEntryPtr FindEntry(const void* object) {
  return Find(object, [](const RegistryEntry& entry) { return !entry.doomed; });
}

RegistryEntryPtr FindHeldEntry(const void* object) {
  return Find(object, [](RegistryEntry& entry) { return entry.lock.IsHeldByThisThread(); });
}

bool IsRegistered(const void* object, ThreadSafeObjectTag tag) {
  return Find(object, [&](const RegistryEntry& entry) { return !entry.doomed && entry.tag == tag; }) !=
         nullptr;
}

void* FindObject(ThreadSafeObjectTag tag, const std::function<bool(void*)>& accept) {
  for (size_t slot = 0; const RegistryEntryPtr entry = Next(tag, slot);) {
    // The table's lock is free by now, so `accept` may call the registry. The entry may have been
    // doomed since `Next`, hence the check under this lock.
    const std::scoped_lock examination(entry->examination);
    if (!entry->doomed && accept(entry->object)) return entry->object;
  }
  return nullptr;
}

void DestroyObject(const void* object) {
  const RegistryEntryPtr entry = FindEntry(object);
  if (entry && Doom(*entry)) DestroyDoomed(*entry);
}

void DestroyAllObjects(ThreadSafeObjectTag tag) {
  // The victims are chosen first, so that objects made while this waits for a holder are spared.
  Vector<RegistryEntryPtr> victims;
  for (size_t slot = 0; RegistryEntryPtr entry = Next(tag, slot);) victims.push_back(std::move(entry));
  // Collecting may run out of memory, so nothing is doomed until it is done. Entries that another
  // thread has already doomed are dropped here.
  std::erase_if(victims, [](const RegistryEntryPtr& entry) { return !Doom(*entry); });
  for (const RegistryEntryPtr& entry : victims) StatusOf([&] { DestroyDoomed(*entry); });
}

void ReleaseObjectRegistry() { registry.Release(); }

}  // namespace qz

using namespace qz;

int32_t AddThreadSafeObject(void* object, IThreadSafeObject* callback, ThreadSafeObjectTag tag) {
  return Guarded([&] { RegisterObject(NonNull(object), Required(callback), tag, Registration::kUnlocked); });
}

int32_t DestroyThreadSafeObject(void* object) {
  return Guarded([&] { DestroyObject(object); });
}

int32_t DestroyAllThreadSafeObjects(ThreadSafeObjectTag tag) {
  return Guarded([&] { DestroyAllObjects(tag); });
}

void* CallbackThreadSafeObject(ThreadSafeObjectTag tag, IThreadSafeObjectCallback* callback) {
  // `callback` is checked when there is an object to show it; without one the result is null
  // whatever was passed.
  return GuardedOr(nullptr,
                   [&] { return FindObject(tag, [&](void* object) { return Required(callback)(object); }); });
}

int32_t IsThreadSafeObject(void* object, ThreadSafeObjectTag tag) { return IsRegistered(object, tag); }
