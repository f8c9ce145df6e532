#include "core/errors/registry.h"

#include <iterator>
#include <span>

#include "core/errors/library_strings.h"
#include "core/memory.h"
#include "core/process_table.h"

namespace qz {
namespace {

struct RegisteredRange {
  int32_t lastCode;
  int32_t baseCode;
  uint32_t baseStringId;
  const QzStringTable* module;
};

// Keyed by first code, in signed order.
using RangeMap = Map<int32_t, RegisteredRange>;

constinit ProcessTable<RangeMap> registry;

std::span<const ErrorRange> RangesOf(const ErrorRangeTable& table) {
  if (!table.entries && table.count != 0) throw QZ_ERROR_SYSTEM;
  return {table.entries, table.count};
}

// Ranges that share only an end code do not conflict.
bool Conflicts(const RangeMap& ranges, const ErrorRange& range) {
  for (const auto& [firstCode, registered] : ranges) {
    if (range.firstCode < registered.lastCode && range.lastCode > firstCode) return true;
  }
  return false;
}

}  // namespace

void CreateErrorRegistry() {
  registry.With([](RangeMap&) {});
}

void DestroyErrorRegistry() noexcept { registry.Release(); }

void RegisterLibraryErrors() { RegisterErrorTable(kLibraryErrorTable); }

void UnregisterLibraryErrors() noexcept { UnregisterErrorTable(kLibraryErrorTable); }

void RegisterErrorTable(const ErrorRangeTable& table) {
  if (!table.module) throw QZ_ERROR_SYSTEM;
  const auto ranges = RangesOf(table);
  const bool registered = registry.IfPresent([&](RangeMap& current) {
    // The table goes in whole or not at all: it is entered into a copy, which replaces the registry only
    // once every range has found its place.
    RangeMap updated = current;
    for (const ErrorRange& range : ranges) {
      if (Conflicts(updated, range)) throw QZ_ERROR_SYSTEM;
      // A range whose first code is taken is dropped: the range registered first keeps answering.
      updated.try_emplace(range.firstCode,
                          RegisteredRange{range.lastCode, range.baseCode, range.baseStringId, table.module});
    }
    current.swap(updated);
    return true;
  });
  if (!registered) throw QZ_ERROR_NOT_INITIALIZED;
}

void UnregisterErrorTable(const ErrorRangeTable& table) noexcept {
  if (!table.entries) return;
  registry.IfPresent([&](RangeMap& current) {
    for (const ErrorRange& range : std::span(table.entries, table.count)) {
      const auto found = current.find(range.firstCode);
      if (found != current.end() && found->second.module == table.module) current.erase(found);
    }
  });
}

std::optional<ModuleString> FindErrorMessage(uint32_t code) {
  const auto signedCode = static_cast<int32_t>(code);
  return registry.IfPresent([&](const RangeMap& current) -> std::optional<ModuleString> {
    auto next = current.upper_bound(signedCode);
    if (next == current.begin()) return std::nullopt;
    const RegisteredRange& range = std::prev(next)->second;
    if (signedCode > range.lastCode) return std::nullopt;
    return ModuleString{range.module, range.baseStringId + (code - static_cast<uint32_t>(range.baseCode))};
  });
}

}  // namespace qz
