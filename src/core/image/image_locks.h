// Locking images, public or private, for a scope:
//
//   const auto locks = LockedImages(Shared(source), Exclusive(destination));
#pragma once

#include "core/locks/object_locks.h"

namespace qz {

// As `LockSet`, but anything that is no image is QZ_ERROR_NOT_AN_IMAGE.
void LockImageSet(std::span<LockObjectsArray> set);

auto LockedImages(std::same_as<LockObjectsArray> auto... elements) {
  return ObjectLocks<sizeof...(elements), LockImageSet>(elements...);
}

}  // namespace qz
