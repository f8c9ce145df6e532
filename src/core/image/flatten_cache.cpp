/*
 * Keeps flattened bytes in one process-wide table, keyed by image address and variant. Taking an
 * entry removes it, so stored bytes can be fetched once.
 */
#include "core/image/flatten_cache.h"

#include "core/process_table.h"

namespace qz {
namespace {

using FlattenKey = std::pair<const Image*, FlattenVariant>;
using FlattenTable = Map<FlattenKey, OwnedArray1D>;

constinit ProcessTable<FlattenTable> flattenTable;

}  // namespace

void CacheFlattenedImage(const Image* image, FlattenVariant variant, OwnedArray1D bytes) {
  flattenTable.With([&](FlattenTable& table) { table[{image, variant}] = std::move(bytes); });
}

std::optional<OwnedArray1D> TakeFlattenedImage(const Image* image, FlattenVariant variant) {
  return flattenTable.IfPresent([&](FlattenTable& table) -> std::optional<OwnedArray1D> {
    auto cached = table.extract(FlattenKey{image, variant});
    if (!cached) return std::nullopt;
    return std::move(cached.mapped());
  });
}

void ForgetFlattenedImage(const Image* image) noexcept {
  // The returned arrays are dropped at once, which frees their bytes. The key is a bare address,
  // so entries left behind could be taken for a later image there.
  TakeFlattenedImage(image, FlattenVariant::kRemoteSettings);
  TakeFlattenedImage(image, FlattenVariant::kFlattenSettings);
}

void ReleaseFlattenCache() { flattenTable.Release(); }

}  // namespace qz
