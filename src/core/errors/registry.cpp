#include "core/errors/registry.h"

#include <iterator>
#include <optional>
#include <span>

#include "core/errors/library_strings.h"
#include "core/memory.h"
#include "core/process_table.h"

namespace qz {
namespace {

struct RangeSource {
  int32_t lastCode;
  int32_t baseCode;
  uint32_t baseStringId;
  const QzStringTable* module;
};

// A longer range may begin on a registered range of one code, which it shares only that code with: the
// longer one answers, and the one beneath answers again once the longer one is unregistered.
struct RegisteredRange : RangeSource {
  std::optional<RangeSource> beneath;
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
      const RangeSource source{range.lastCode, range.baseCode, range.baseStringId, table.module};
      const auto [at, inserted] = updated.try_emplace(range.firstCode, RegisteredRange{source, std::nullopt});
      // Without a conflict, a taken first code is a range of one code on either side. One code that is
      // already covered is dropped, and the range registered first keeps answering for it.
      if (inserted || range.lastCode <= at->second.lastCode) continue;
      at->second = RegisteredRange{source, static_cast<const RangeSource&>(at->second)};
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
      if (found == current.end()) continue;
      RegisteredRange& registered = found->second;
      if (registered.module == table.module) {
        if (registered.beneath) {
          registered = RegisteredRange{*registered.beneath, std::nullopt};
        } else {
          current.erase(found);
        }
      } else if (registered.beneath && registered.beneath->module == table.module) {
        registered.beneath.reset();
      }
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
