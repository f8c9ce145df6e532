// The door between the exports, which return a status, and the inside, which throws it.
#pragma once

#include <atomic>
#include <type_traits>

#include "qzocore/status.h"

namespace qz {

// Set when loading the library failed; every guarded export then refuses to work.
inline constinit std::atomic<bool> attachFailed{false};

// The status of the exception that is being handled. Call it only inside a catch block.
KPLIBError_enum StatusOfCurrentException() noexcept;

// Runs `work`, which returns nothing or a status, and turns what it throws into a status.
template <class Work>
int32_t StatusOf(Work&& work) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
      work();
      return QZ_OK;
    } else {
      return work();
    }
  } catch (...) {
    return StatusOfCurrentException();
  }
}

// The body of an export that returns a status.
template <class Work>
int32_t Guarded(Work&& work) noexcept {
  return attachFailed.load(std::memory_order_relaxed) ? QZ_ERROR_NOT_INITIALIZED : StatusOf(work);
}

// The body of an export that returns something else, and `onFailure` if `work` throws.
template <class Work>
std::invoke_result_t<Work> GuardedOr(std::invoke_result_t<Work> onFailure, Work&& work) noexcept {
  auto result = onFailure;
  Guarded([&] { result = work(); });
  return result;
}

inline void ThrowIfFailed(int32_t status) {
  if (status != QZ_OK) throw static_cast<KPLIBError_enum>(status);
}

// An argument that must not be null.
template <class T>
T& Required(T* pointer, KPLIBError_enum error = QZ_ERROR_NULL_POINTER) {
  if (!pointer) throw error;
  return *pointer;
}

// The same for an argument that stays a pointer: a string, a buffer, a function.
template <class T>
T* NonNull(T* pointer, KPLIBError_enum error = QZ_ERROR_NULL_POINTER) {
  if (!pointer) throw error;
  return pointer;
}

// Stores `value` through an output that may be null.
template <class T, class Value>
void StoreIfWanted(T* output, const Value& value) {
  if (output) *output = value;
}

}  // namespace qz
