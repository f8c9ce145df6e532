// The process-wide registry of error ranges: which module's strings answer for which codes.
#pragma once

#include <cstdint>
#include <optional>

#include "qzocore/errors.h"

namespace qz {

// Loading makes the registry, then registers the library's own table last; unloading undoes both in
// reverse. Before `CreateErrorRegistry` and after `DestroyErrorRegistry` every code but 0 is unknown and
// nothing can be registered.
void CreateErrorRegistry();
void DestroyErrorRegistry() noexcept;
void RegisterLibraryErrors();
void UnregisterLibraryErrors() noexcept;

// Registers every range of `table` or, throwing, none: QZ_ERROR_SYSTEM for a conflict or a table without a
// module, QZ_ERROR_NOT_INITIALIZED without a registry.
void RegisterErrorTable(const ErrorRangeTable& table);

// Removes the ranges that `table`'s module registered under the first codes of `table`'s ranges.
void UnregisterErrorTable(const ErrorRangeTable& table) noexcept;

// Where the message of a registered code is.
struct ModuleString {
  const QzStringTable* module;
  uint32_t id;
};

std::optional<ModuleString> FindErrorMessage(uint32_t code);

}  // namespace qz
