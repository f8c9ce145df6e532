/*
 * Serves a flattened image in two calls, the size first and the bytes second. Both calls choose
 * the image in the same way, through a process-wide table of control objects, and use the image
 * with the variant as the cache key. The fetch does not depend on the cache: without an entry it
 * flattens the image anew.
 */
#include "serial/flatten_table.h"

#include <cstring>

#include "core/guard.h"
#include "core/image/flatten_cache.h"
#include "core/image/image_locks.h"
#include "core/process_table.h"
#include "qzocore/flatten.h"
#include "serial/flatten.h"

namespace qz {
namespace {

using ControlKey = std::pair<int32_t, int32_t>;
using ControlTable = Map<ControlKey, QzImageControl*>;

// Holds plain pointers: neither replacing nor clearing an entry deletes the control object.
constinit ProcessTable<ControlTable> controlTable;

// What a fetch writes when it cannot hand the bytes out.
constexpr uint32_t kFetchFailedMarker = 0x10000;

struct Flattening {
  Image* image;
  bool privateImage;
};

// The caller's image stands if a key is 0, or if the entry is missing, null or inactive. An active
// control may still yield a null image, which `LockAndFlatten` rejects.
Flattening ChooseImage(Image* image, int32_t key1, int32_t key2) {
  if (key1 == 0 || key2 == 0) return {image, false};
  return controlTable.IfPresent([&](ControlTable& table) -> Flattening {
    const auto entry = table.find({key1, key2});
    if (entry == table.end() || !entry->second) return {image, false};
    QzImageControl* control = entry->second;
    if (!control->operations->IsActive(control)) return {image, false};
    return {control->operations->GetImageToFlatten(control), true};
  });
}

// Must split the values as `LockAndFlatten` does when it picks the settings source, or bytes would
// be cached under the wrong variant.
FlattenVariant VariantOf(uint32_t variant) {
  return variant != 0 ? FlattenVariant::kFlattenSettings : FlattenVariant::kRemoteSettings;
}

// Flattens the image in its current form under a shared hold, and hands the bytes to `use` before the hold
// ends.
template <class Use>
void LockAndFlatten(const Flattening& flattening, uint32_t variant, Use&& use) {
  if (!flattening.image) throw QZ_ERROR_NOT_AN_IMAGE;
  const auto locks = LockedImages(Shared(flattening.image));
  OwnedArray1D bytes;
  RecordRequest request;
  request.source = variant != 0 ? QZ_SETTINGS_FLATTEN : QZ_SETTINGS_REMOTE;
  request.privateImage = flattening.privateImage ? 1 : 0;
  AppendFlattened(*bytes, *flattening.image, request, QZ_FLATTEN_NEWEST);
  use(std::move(bytes));
}

void FetchInto(const Flattening& flattening, uint32_t variant, int32_t capacity, uint8_t* buffer) {
  std::optional<OwnedArray1D> bytes = TakeFlattenedImage(flattening.image, VariantOf(variant));
  if (!bytes) {
    // The status is dropped on purpose of the flow below: after a failure `bytes` is still empty,
    // and the marker is written.
    StatusOf(
        [&] { LockAndFlatten(flattening, variant, [&](OwnedArray1D made) { bytes = std::move(made); }); });
  }
  const uint32_t count = bytes ? ArraySize(**bytes) : 0;
  // The capacity is positive here, so the cast loses nothing. With 300 bytes for a capacity of 200
  // the marker is written; a capacity of 3 leaves the buffer untouched.
  if (!bytes || count > static_cast<uint32_t>(capacity)) {
    if (capacity >= 4) std::memcpy(buffer, &kFetchFailedMarker, sizeof kFetchFailedMarker);
    return;
  }
  if (count != 0) std::memcpy(buffer, ArrayData(**bytes), count);
}

}  // namespace

int32_t FlattenImageIntoTable(Image* image, int32_t* size, uint8_t* buffer, uint32_t variant, int32_t key1,
                              int32_t key2) noexcept {
  return StatusOf([&] {
    int32_t& requested = Required(size);
    if (requested < 0) throw QZ_ERROR_INVALID_PARAMETER;
    const Flattening flattening = ChooseImage(image, key1, key2);
    if (requested == 0) {
      // The bytes enter the table while the image is held, so that no entry outlives its image.
      LockAndFlatten(flattening, variant, [&](OwnedArray1D bytes) {
        // Read before the bytes are moved into the cache.
        const uint32_t count = ArraySize(*bytes);
        CacheFlattenedImage(flattening.image, VariantOf(variant), std::move(bytes));
        // The size goes out through a signed field, hence the clamp.
        requested = static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX));
      });
      return;
    }
    FetchInto(flattening, variant, requested, NonNull(buffer));
  });
}

}  // namespace qz

using namespace qz;

int32_t RemoveImageFromFlattenTable(const Image* image) {
  ForgetFlattenedImage(image);
  return QZ_OK;
}

// A null control may be stored; `ChooseImage` then treats the keys as having no entry. Entries
// with a key of 0 are never looked up.
void ReplaceImageControlEntry(int32_t key1, int32_t key2, QzImageControl* control) {
  StatusOf([&] { controlTable.With([&](ControlTable& table) { table[{key1, key2}] = control; }); });
}

void ClearImageControlTable() {
  controlTable.IfPresent([](ControlTable& table) {
    table.clear();
    return 0;
  });
}

void qz::ReleaseImageControlTable() noexcept { controlTable.Release(); }
