// The library's own error table, for tests that look texts up.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors/registry.h"
#include "qzocore/errors.h"
#include "qzocore/memory.h"

namespace qz::test {

// Registers the library's errors as loading does, unless they are registered already.
inline void UseLibraryErrors() {
  uint32_t valid = 0;
  IsValidErrorCode(QZ_ERROR_SYSTEM, &valid);
  if (valid) return;
  CreateErrorRegistry();
  RegisterLibraryErrors();
}

inline bool IsValid(uint32_t code) {
  uint32_t valid = 2;
  return IsValidErrorCode(code, &valid) == QZ_OK && valid == 1;
}

// The message of `code` as `LookupStrings` gives it.
inline std::string Message(uint32_t code) {
  char message[2048];
  if (LookupStrings(code, 0, nullptr, 0, message, sizeof message) != QZ_OK) return "(failed)";
  return message;
}

// The text of `code` as `GetErrorText` gives it.
inline std::string ErrorText(uint32_t code) {
  char* text = nullptr;
  if (GetErrorText(code, &text) != QZ_OK) return "(failed)";
  std::string result = text;
  DisposeMemory(text);
  return result;
}

}  // namespace qz::test
