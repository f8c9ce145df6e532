/*
 * Registers tables of error codes and turns codes into text. LookupStrings draws on the registered
 * tables, while GetErrorText reads only the library's own strings; both fall back to the
 * unknown-error string.
 */
#include "core/errors/library_strings.h"
#include "core/errors/registry.h"
#include "core/guard.h"
#include "core/memory.h"
#include "platform/string_table.h"

namespace {

// `GetErrorText` gives at most 126 characters.
constexpr size_t kErrorTextCapacity = 127;

}  // namespace

uint32_t RegisterErrorCodes(const ErrorRangeTable* table) {
  return qz::GuardedOr(0u, [&] {
    qz::RegisterErrorTable(qz::Required(table));
    return 1u;
  });
}

void UnregisterErrorCodes(const ErrorRangeTable* table) {
  if (table) qz::UnregisterErrorTable(*table);
}

int32_t LookupStrings(uint32_t code, uint32_t captionId, char* caption, uint32_t captionCapacity,
                      char* message, uint32_t messageCapacity) {
  return qz::Guarded([&] {
    const QzStringTable* own = &qz::kLibraryStrings;
    // Success has a message but no caption: the caption buffer stays as it was.
    if (code == QZ_OK) {
      if (message) qz::LoadModuleString(own, qz::kNoErrorId, message, messageCapacity);
      return;
    }
    const auto source = qz::FindErrorMessage(code);
    const bool loaded =
        message && source && qz::LoadModuleString(source->module, source->id, message, messageCapacity);
    // Reached for an unregistered code, and also when the registered module fails to give its
    // string, in which case the caption comes from the library as well.
    if (message && !loaded) qz::LoadModuleString(own, qz::kUnknownErrorId, message, messageCapacity);
    // The caption comes from the module that gave the message.
    if (caption && captionId != 0)
      qz::LoadModuleString(loaded ? source->module : own, captionId, caption, captionCapacity);
  });
}

int32_t IsValidErrorCode(uint32_t code, uint32_t* valid) {
  return qz::Guarded([&] { qz::Required(valid) = code == QZ_OK || qz::FindErrorMessage(code).has_value(); });
}

int32_t GetErrorText(uint32_t code, char** text) {
  return qz::Guarded([&] {
    char*& result = qz::Required(text);
    // Cleared first so that a later failure leaves null; on success the caller owns the copy.
    result = nullptr;
    char buffer[kErrorTextCapacity];
    if (!qz::LoadModuleString(&qz::kLibraryStrings, qz::MessageId(code), buffer, sizeof buffer)) {
      qz::LoadModuleString(&qz::kLibraryStrings, qz::kUnknownErrorId, buffer, sizeof buffer);
    }
    result = qz::DuplicateString(buffer).release();
  });
}

const QzStringTable* GetCoreModuleHandle() { return &qz::kLibraryStrings; }
