/*
 * Remembers a dispose procedure and its argument for registered objects, in one process-wide
 * table. DisposeObject takes the object's entry out and calls its procedure, or passes the object
 * to DisposeMemory if it has none.
 */
#include "core/dispose_procs.h"

#include <algorithm>

#include "core/guard.h"
#include "core/memory.h"
#include "core/process_table.h"

namespace qz {
namespace {

struct DisposeEntry {
  const void* object = nullptr;  // null marks a free entry
  void* argument = nullptr;
  DisposeProc procedure = nullptr;
};

using DisposeTable = Vector<DisposeEntry>;

constinit ProcessTable<DisposeTable> disposeTable;

DisposeEntry* FindEntry(DisposeTable& table, const void* object) {
  const auto entry = std::ranges::find(table, object, &DisposeEntry::object);
  return entry == table.end() ? nullptr : &*entry;
}

}  // namespace

void ReleaseDisposeProcs() { disposeTable.Release(); }

}  // namespace qz

using namespace qz;

int32_t RegisterDisposeProc(void* object, void* argument, DisposeProc procedure) {
  return Guarded([&] {
    const DisposeEntry entry{NonNull(object), argument, NonNull(procedure)};
    disposeTable.With([&](DisposeTable& table) {
      // A search for null finds an entry freed by DisposeObject, so the table grows only when
      // there is none. An object registered twice gets two entries, and the earlier in the table
      // answers first.
      DisposeEntry* free = FindEntry(table, nullptr);
      (free ? *free : table.emplace_back()) = entry;
    });
  });
}

DisposeProc FindDisposeProc(const void* object) {
  return disposeTable.IfPresent([&](DisposeTable& table) {
    const DisposeEntry* entry = FindEntry(table, object);
    return entry ? entry->procedure : nullptr;
  });
}

int32_t DisposeObject(void* object) {
  return Guarded([&] {
    // The entry is freed before the procedure runs, so one registration leads to one call.
    const DisposeEntry taken = disposeTable.IfPresent([&](DisposeTable& table) {
      DisposeEntry* entry = FindEntry(table, object);
      return entry ? std::exchange(*entry, {}) : DisposeEntry{};
    });
    return taken.procedure ? taken.procedure(object, taken.argument) : DisposeMemory(object);
  });
}
