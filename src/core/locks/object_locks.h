// Locking a set of registered objects for a scope:
//
//   const ObjectLocks locks{Shared(source), Exclusive(destination, PublicImageTag)};
#pragma once

#include <array>
#include <concepts>
#include <span>

#include "qzocore/locks.h"

namespace qz {

// A null object is skipped, and a null tag accepts any registered type.
inline LockObjectsArray Shared(const void* object, ThreadSafeObjectTag tag = nullptr) {
  return {const_cast<void*>(object), 0, tag, 0};
}

inline LockObjectsArray Exclusive(void* object, ThreadSafeObjectTag tag = nullptr) {
  return {object, 1, tag, 0};
}

// Takes every hold, or throws and holds nothing.
void LockSet(std::span<LockObjectsArray> set);

// Releases everything whatever happens, and returns the first failure of a hook.
int32_t UnlockSet(std::span<const LockObjectsArray> set) noexcept;

template <size_t N, void (*Lock)(std::span<LockObjectsArray>) = LockSet>
class [[nodiscard]] ObjectLocks {
 public:
  explicit ObjectLocks(std::same_as<LockObjectsArray> auto... elements) : set_{elements...} { Lock(set_); }
  ObjectLocks(const ObjectLocks&) = delete;
  ObjectLocks& operator=(const ObjectLocks&) = delete;
  ~ObjectLocks() { UnlockSet(set_); }

 private:
  std::array<LockObjectsArray, N> set_;
};

template <class... Elements>
ObjectLocks(Elements...) -> ObjectLocks<sizeof...(Elements)>;

}  // namespace qz
