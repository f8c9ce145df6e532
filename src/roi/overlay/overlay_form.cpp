/*
 * Saves, sizes and loads overlay groups. Grouped forms go through a single routine,
 * `ExchangeOverlayForm`, whose exchange object decides whether a field is counted, written or
 * read, so the three directions cannot drift apart in layout. It walks groups, then items, and
 * each item exchanges its own fields after its kind. Data older than the grouped form has a
 * separate reader that puts its items into one group. Saving takes two passes over unchanged
 * groups: `OverlayFormSize` for the room, then `SaveOverlayForm`.
 */
#include "roi/overlay/overlay_form.h"

#include <algorithm>
#include <optional>

#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/metafile_item.h"
#include "roi/overlay/shape_item.h"
#include "roi/overlay/text_item.h"

namespace qz {
namespace {

using Oculon::PropertyExchange;

// Gives the exchange its version back when a record is done.
class VersionRestore {
 public:
  explicit VersionRestore(PropertyExchange& exchange) : exchange_(exchange), outer_(exchange.version) {}
  VersionRestore(const VersionRestore&) = delete;
  VersionRestore& operator=(const VersionRestore&) = delete;
  ~VersionRestore() { exchange_.version = outer_; }

 private:
  PropertyExchange& exchange_;
  int32_t outer_;
};

// The sizes are 64-bit in memory but 32-bit in the form; a larger one is refused rather than cut.
// When loading, the result is only a start value that the read replaces.
uint32_t SavedCount(size_t count) {
  if (count > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  return static_cast<uint32_t>(count);
}

// A count or length read from the data, of elements at least `size` bytes each, that the bytes left can hold.
void CheckStored(const PropertyExchange& exchange, uint32_t count, uint64_t size) {
  const uint64_t left = exchange.BytesLeft();
  // This runs before memory is reserved or a loop is started on the count. With 10 bytes left, 11
  // elements of 1 byte are refused and 10 pass; when the bytes left are unknown, only the
  // INT32_MAX limit holds.
  if (count > INT32_MAX || (left != PropertyExchange::kUnknownSize && count * size > left))
    throw QZ_ERROR_DATA_CORRUPTED;
}

void ExchangeItem(PropertyExchange& exchange, std::vector<std::unique_ptr<OverlayItem>>& items,
                  size_t index) {
  std::unique_ptr<OverlayItem> loaded;
  // Either branch handles the kind word first: the factory reads it when loading, and the other
  // branch writes it. An unknown kind ends the load, because the form stores no item length by
  // which to skip it.
  if (exchange.IsLoading()) {
    loaded = OverlayItemFactory(exchange);
    if (!loaded) throw QZ_ERROR_DATA_CORRUPTED;
  } else {
    uint32_t kind = static_cast<uint32_t>(items[index]->GetKind());
    exchange.Exchange32(&kind);
  }
  OverlayItem& item = loaded ? *loaded : *items[index];
  {
    // A version that the item sets while it is exchanged ends with this block, so the next item
    // starts from the form's own.
    const VersionRestore restore(exchange);
    item.Serialize(exchange);
  }
  // A loaded item joins the list only once it is complete, and at the end: `index` is not used,
  // since absent items before it leave no gap.
  if (loaded) items.push_back(std::move(loaded));
}

void ExchangeGroup(PropertyExchange& exchange, OverlayGroup& group) {
  const bool loading = exchange.IsLoading();
  uint32_t items = SavedCount(group.items.size());
  // When loading, this first count is read only to step past it; line order in the form requires
  // it, and the second count replaces it below.
  exchange.Exchange32(&items);
  uint32_t length = SavedCount(group.name.size());
  exchange.Exchange32(&length);
  if (loading) {
    CheckStored(exchange, length, 1);
    // The name must have its full length before the bytes are read into it.
    group.name.resize(length);
  }
  exchange.ExchangeBytes(group.name.data(), length);
  OverlayGroupProperties& properties = group.properties;
  // The stored order starts with shift, while the struct starts with scale; changing this list
  // would swap behaviours in existing data.
  for (uint32_t* behavior :
       {&properties.shift, &properties.scale, &properties.rotation, &properties.symmetry})
    exchange.Exchange32(behavior);
  exchange.Exchange32(&items);
  // Every item takes at least its presence byte, hence the element size of 1.
  if (loading) CheckStored(exchange, items, 1);
  for (uint32_t i = 0; i < items; ++i) {
    uint8_t present = 1;
    exchange.Exchange8(&present);
    if (present) ExchangeItem(exchange, group.items, i);
  }
}

std::unique_ptr<OverlayItem> LoadLegacyItem(ByteReader& reader, uint32_t kind, uint32_t version) {
  switch (static_cast<OverlayItemKind>(kind)) {
    case OverlayItemKind::kShape:
      return LoadLegacyShapeItem(reader);
    case OverlayItemKind::kText:
      return LoadLegacyTextItem(reader, version);
    case OverlayItemKind::kBitmap:
      return LoadLegacyBitmapItem(reader);
    case OverlayItemKind::kMetafile:
      return LoadLegacyMetafileItem(reader);
  }
  return nullptr;
}

void LoadLegacyForm(ByteReader& reader, OverlayGroups& groups, uint32_t version) {
  reader.Read<uint32_t>();
  const auto count = reader.Read<int32_t>();
  // A count of 0 or less gives no groups at all, not an empty group.
  if (count <= 0) return;
  // Each item has at least its 4-byte kind, so a count of 5 needs 20 bytes.
  reader.Require(static_cast<uint64_t>(count), 4);
  for (int32_t i = 0; i < count; ++i) {
    // An unknown kind is only its word: the next word is taken as the next item's kind.
    if (auto item = LoadLegacyItem(reader, reader.Read<uint32_t>(), version))
      AddItemToGroup(groups, {}, std::move(item));
  }
}

}  // namespace

int32_t OverlayFormVersion(const OverlayGroups& groups) {
  for (const OverlayGroup& group : groups) {
    for (const auto& item : group.items) {
      if (item->GetKind() == OverlayItemKind::kShape &&
          static_cast<const OverlayShapeItem&>(*item).style().scaledCoordinates)
        return kOverlayScaledVersion;
    }
  }
  return kOverlayGroupedVersion;
}

void ExchangeOverlayForm(PropertyExchange& exchange, OverlayGroups& groups, int32_t version) {
  // Declared before `scope` and so destroyed after it: the caller's version is put back last, even
  // on a throw.
  const VersionRestore restore(exchange);
  std::optional<Oculon::ExchangeVersionScope> scope;
  // Only this branch has a version word. A version in between, such as 0x95000, is handled as the
  // plain grouped form.
  if (version >= kOverlayScaledVersion) {
    scope.emplace(kOverlayScaledVersion, QZ_ERROR_OVERLAY_TOO_NEW, exchange);
  } else {
    exchange.version = 0;
  }
  const bool loading = exchange.IsLoading();
  uint32_t count = SavedCount(groups.size());
  exchange.Exchange32(&count);
  exchange.Exchange32(&count);
  if (loading) {
    groups.clear();
    CheckStored(exchange, count, 1);
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t present = 1;
    exchange.Exchange8(&present);
    if (!present) continue;
    if (!loading) {
      ExchangeGroup(exchange, groups[i]);
      continue;
    }
    // The group is filled outside the list, so an exception midway leaves no half-read group in
    // it.
    OverlayGroup group;
    ExchangeGroup(exchange, group);
    groups.push_back(std::move(group));
  }
}

uint32_t OverlayFormSize(OverlayGroups& groups) {
  Oculon::PropertyExchangeGetSize sizing;
  // No groups take 8 bytes, the two counts. One group with a 2-byte name and no items takes 8 + 1
  // + 30 = 39.
  ExchangeOverlayForm(sizing, groups, OverlayFormVersion(groups));
  if (sizing.count > INT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  return static_cast<uint32_t>(sizing.count);
}

uint8_t* SaveOverlayForm(OverlayGroups& groups, uint8_t* out, uint64_t room) {
  Oculon::StrPropertyExchangeSave exchange(out, room);
  ExchangeOverlayForm(exchange, groups, OverlayFormVersion(groups));
  return exchange.cursor;
}

const uint8_t* LoadOverlayForm(OverlayGroups& groups, ByteSpan data, uint32_t version, Image* owner) {
  groups.clear();
  const uint8_t* end = nullptr;
  try {
    if (version < static_cast<uint32_t>(kOverlayGroupedVersion)) {
      ByteReader reader(data);
      LoadLegacyForm(reader, groups, version);
      end = data.data() + reader.position();
    } else {
      Oculon::StrPropertyExchangeLoad exchange(data.data(), data.size());
      // The cap keeps a version of 0x80000000 or more from turning negative, which would select
      // the form without a version word.
      ExchangeOverlayForm(exchange, groups, static_cast<int32_t>(std::min<uint32_t>(version, INT32_MAX)));
      end = exchange.cursor;
    }
  } catch (...) {
    groups.clear();
    throw;
  }
  for (OverlayGroup& group : groups) {
    for (auto& item : group.items) item->target = owner;
  }
  return end;
}

}  // namespace qz
