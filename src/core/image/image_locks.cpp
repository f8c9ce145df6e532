/*
 * Locks and unlocks sets of objects that have to be images. The exports take either ready lock
 * elements or two parallel arrays, which are first turned into elements. Both ways of locking end
 * in `LockImageSet`, which locks the set as general objects and then looks at the tags.
 */
#include "core/image/image_locks.h"

#include <algorithm>

#include "core/guard.h"
#include "core/image/lifecycle.h"

namespace qz {
namespace {

bool IsImageOrNothing(const LockObjectsArray& element) {
  return !element.object || element.tag == PublicImageTag || element.tag == PrivateImageTag;
}

size_t ElementCount(int32_t count) { return CheckedCast<size_t>(count, QZ_ERROR_OUT_OF_MEMORY); }

// Calls `use` with the set that two parallel arrays describe. The usual few images need no allocation, so
// lack of memory cannot keep them locked.
int32_t WithImageSet(Image** images, const uint32_t* exclusive, int32_t count, const auto& use) {
  return Guarded([&] {
    const size_t size = ElementCount(count);
    std::array<LockObjectsArray, 8> few;
    // Stays empty for up to 8 images, and the set then lies in `few`; for 9, it holds all 9.
    Vector<LockObjectsArray> many(size > few.size() ? size : 0);
    const std::span set(many.empty() ? few.data() : many.data(), size);
    for (size_t i = 0; i < size; ++i) set[i] = {NonNull(images)[i], NonNull(exclusive)[i], nullptr, 0};
    return use(set);
  });
}

}  // namespace

void LockImageSet(std::span<LockObjectsArray> set) {
  const int32_t status = StatusOf([&] { LockSet(set); });
  ThrowIfFailed(status == QZ_ERROR_NOT_AN_OBJECT ? QZ_ERROR_NOT_AN_IMAGE : status);
  if (!std::ranges::all_of(set, IsImageOrNothing)) {
    // By now the whole set is locked, and the caller of a failed call will not unlock it.
    UnlockSet(set);
    throw QZ_ERROR_NOT_AN_IMAGE;
  }
}

}  // namespace qz

using namespace qz;

int32_t LockImages(LockObjectsArray* array, int32_t count) {
  // A null array is accepted when there is nothing to lock.
  return Guarded([&] { LockImageSet({count > 0 ? NonNull(array) : array, ElementCount(count)}); });
}

int32_t UnlockImages(LockObjectsArray* array, int32_t count) {
  return Guarded([&] { return UnlockObjects(array, ElementCount(count)); });
}

int32_t LockImage(Image** images, const uint32_t* exclusive, int32_t count) {
  return WithImageSet(images, exclusive, count, LockImageSet);
}

int32_t UnlockImage(Image** images, const uint32_t* exclusive, int32_t count) {
  return WithImageSet(images, exclusive, count, UnlockSet);
}
