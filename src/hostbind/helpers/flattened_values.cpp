#include "hostbind/helpers/flattened_values.h"

#include <cstring>
#include <optional>

#include "core/array.h"
#include "core/guard.h"
#include "core/image/image_locks.h"
#include "core/memory.h"
#include "core/process_table.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/sessions/sessions.h"
#include "qzocore/flatten.h"
#include "qzocore/host.h"

namespace qz {
namespace {

// By the address of the caller's host value.
using FlattenedValues = Map<uint64_t, OwnedArray1D>;

constinit ProcessTable<FlattenedValues> flattenedValues;

uint64_t KeyOf(const QzHostImage& value) { return reinterpret_cast<uintptr_t>(&value); }

// Flattens with the flatten settings, holding the image shared but no table: a thread that holds the image
// may be disposing of another one meanwhile, which takes the tables' locks.
OwnedArray1D Flatten(const QzHostImage& value) {
  Image& image = Resolved(&value);
  int32_t compression = 0;
  uint32_t flattenType = 0;
  uint32_t quality = 0;
  ThrowIfFailed(FlattenImageCompression(&compression, &flattenType, &quality, 0));
  if (compression == QZ_COMPRESSION_BIN) compression = QZ_COMPRESSION_NONE;
  OwnedArray1D bytes;
  const auto locks = LockedImages(Shared(&image));
  ThrowIfFailed(FlattenImageToArray1D_v3(&image, bytes.get(), QZ_SETTINGS_EXPLICIT, compression, flattenType,
                                         quality, 1, 0, QZ_FLATTEN_FORM_CURRENT));
  return bytes;
}

// The size call: the bytes are made afresh each time, since another image may have this value's address by
// now, and wait for the fetch.
uint32_t KeepFlattened(const QzHostImage& value) {
  OwnedArray1D bytes = Flatten(value);
  const uint32_t count = ArraySize(*bytes);
  flattenedValues.With(
      [&](FlattenedValues& table) { table.insert_or_assign(KeyOf(value), std::move(bytes)); });
  return count;
}

void Fetch(const QzHostImage& value, uint8_t* destination, uint32_t* size) {
  std::optional<OwnedArray1D> kept = flattenedValues.IfPresent([&](FlattenedValues& table) {
    std::optional<OwnedArray1D> found;
    if (const auto entry = table.find(KeyOf(value)); entry != table.end()) {
      found.emplace(std::move(entry->second));
      table.erase(entry);
    }
    return found;
  });
  const OwnedArray1D bytes = kept ? std::move(*kept) : Flatten(value);
  const uint32_t count = ArraySize(*bytes);
  StoreIfWanted(size, count);
  if (count != 0) std::memcpy(destination, ArrayData(*bytes), count);
}

}  // namespace

void ReleaseFlattenedValues() noexcept { flattenedValues.Release(); }

}  // namespace qz

using namespace qz;

int32_t Priv_FlattenImage(QzHostImage* value, uint8_t* bytes, uint32_t* size) {
  return Guarded([&] {
    const QzHostImage& from = Required(value);
    if (from.cookie == 0) return StoreIfWanted(size, 0u);
    if (!bytes) return StoreIfWanted(size, KeepFlattened(from));
    Fetch(from, bytes, size);
  });
}

int32_t Priv_UnflattenImage(QzHostImage* value, const uint8_t* bytes, uint32_t length) {
  return Guarded([&] {
    if (length == 0) return;
    if (length == UINT32_MAX) throw QZ_ERROR_MEMORY;
    QzHostImage& into = Required(value);
    Image* image = ResolveHostImage(into).image;
    const Array1D_struct array{const_cast<uint8_t*>(NonNull(bytes)), length, 0, length};
    ThrowIfFailed(UnflattenImageFromArray1D(&image, &array));

    // The session's name is a counted string the host only reads, reached as a handle would be.
    const char* name = image && image->name ? image->name : "";
    const size_t nameLength = std::strlen(name);
    const auto count = CheckedCast<int32_t>(nameLength, QZ_ERROR_MEMORY);
    const Block<uint8_t> block = AllocateBlock<uint8_t>(sizeof count + nameLength);
    uint8_t* counted = block.get();
    std::memcpy(counted, &count, sizeof count);
    std::memcpy(counted + sizeof count, name, nameLength);
    PX_RegisterPXImage(&into, &counted, image);
  });
}
