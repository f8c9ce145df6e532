/*
 * Saves an image's extra info entries into blobs, one for each of two groups, and loads them back.
 * A blob is a version, then a header and a payload per non-empty entry, then a header that marks
 * the end. Saving takes two passes: SizeExtraInfoBlob plans the sizes and WriteExtraInfoBlob
 * writes to that plan, so the entries must not change in between. Loading also accepts an older
 * version with shorter headers, and finds or creates the entry for a record whose class it knows.
 */
#include "core/extrainfo/blobs.h"

#include "core/com/object.h"
#include "core/extrainfo/chain.h"
#include "core/extrainfo/property_exchange.h"
#include "core/guard.h"

namespace qz {
namespace {

constexpr uint32_t kBlobVersion = 0x61010;
constexpr uint32_t kOldBlobVersion = 0x60000;
constexpr uint32_t kClassIdRecord = 4;
constexpr uint32_t kEndMark = 0xFFFFFFFF;
constexpr uint32_t kVersionSize = 4;
// Four bytes each for payload version, kind and size, and 16 for the class id: 12 + 16 = 28.
// Headers of the old version lack the class id and take 12.
constexpr uint32_t kRecordHeaderSize = 28;
constexpr GUID kNoClass = {};

struct RecordHeader {
  // The defaults together form the end mark, so a default header is what closes a blob.
  uint32_t payloadVersion = kEndMark;
  uint32_t kind = kClassIdRecord;
  uint32_t size = kEndMark;
  GUID classId = kNoClass;

  bool IsEnd() const {
    return payloadVersion == kEndMark && kind == kClassIdRecord && size == kEndMark && classId == kNoClass;
  }
};

// The header's one statement, for writing.
void ExchangeHeader(RecordHeader& header, Oculon::PropertyExchange& exchange) {
  exchange.Exchange32(&header.payloadVersion);
  exchange.Exchange32(&header.kind);
  exchange.Exchange32(&header.size);
  exchange.Exchange32(&header.classId.Data1);
  exchange.Exchange16(&header.classId.Data2);
  exchange.Exchange16(&header.classId.Data3);
  for (uint8_t& byte : header.classId.Data4) exchange.Exchange8(&byte);
}

uint8_t* WriteHeader(RecordHeader header, uint8_t* out) {
  Oculon::StrPropertyExchangeSave exchange(out, kRecordHeaderSize);
  ExchangeHeader(header, exchange);
  return exchange.cursor;
}

// The class that the kind of an old record names; others are skipped by their size.
const GUID* ClassOfOldKind(uint32_t kind) {
  switch (kind) {
    case 1:
      return &CLSID_PatternMatchingExtraInfo;
    case 2:
      return &CLSID_CalibrationExtraInfo;
    case 3:
      return &CLSID_ImOverlayExtraInfo;
    case 4:
      return &kNoClass;
    default:
      return nullptr;
  }
}

struct ReadRecord {
  RecordHeader header;
  GUID classId;
  bool known;  // false: skip it
};

ReadRecord ReadHeader(ByteReader& reader, uint32_t blobVersion) {
  ReadRecord record{};
  record.header.payloadVersion = reader.Read<uint32_t>();
  record.header.kind = reader.Read<uint32_t>();
  record.header.size = reader.Read<uint32_t>();
  // The header's class id keeps its empty default for old records, so IsEnd recognises their end
  // mark from the three numbers alone.
  if (blobVersion == kOldBlobVersion) {
    const GUID* named = ClassOfOldKind(record.header.kind);
    record.known = named != nullptr;
    if (named) record.classId = *named;
  } else {
    record.header.classId.Data1 = reader.Read<uint32_t>();
    record.header.classId.Data2 = reader.Read<uint16_t>();
    record.header.classId.Data3 = reader.Read<uint16_t>();
    for (uint8_t& byte : record.header.classId.Data4) byte = reader.Read<uint8_t>();
    record.classId = record.header.classId;
    record.known = true;
  }
  return record;
}

template <class Visit>
void ForEachEntryOf(Image& image, PersistGroup group, Visit&& visit) {
  ForEachEntry(image, [&](ImageExtraInfo611& entry) {
    if (entry.IsSecondGroup() == (group == PersistGroup::kSecond)) visit(entry);
  });
}

// The object's load, bounded by its record where the object allows.
const uint8_t* LoadPayload(Image& image, ImageExtraInfo611& entry, ByteSpan payload, uint32_t version) {
  ComPtr<IBoundedExtraInfoLoad> bounded;
  // Objects without the bounded interface get no length; the caller checks the end that either way
  // of loading returns.
  if (Failed(entry.object->QueryInterface(IID_IBoundedExtraInfoLoad, bounded.OutVoid()))) {
    return entry.Load(&image, payload.data(), version);
  }
  const uint8_t* end = payload.data();
  ThrowIfFailedResult(bounded->LoadBounded(&image, payload.data(), payload.size(), version, &end));
  return end;
}

}  // namespace

BlobPlan SizeExtraInfoBlob(Image& image, PersistGroup group, uint32_t mode) {
  BlobPlan plan;
  uint64_t total = 0;
  ForEachEntryOf(image, group, [&](ImageExtraInfo611& entry) {
    const uint32_t size = entry.GetSize(mode);
    // Empty entries are planned too, because WriteExtraInfoBlob matches sizes to entries by
    // position.
    plan.sizes.push_back(size);
    if (size != 0) total = SaturatingAdd(total, kRecordHeaderSize, size);
  });
  // With nothing to save there is no blob at all, not one with only a version and an end mark.
  // Otherwise one entry of 100 bytes gives 28 + 100 = 128, plus 4 and 28, so 160.
  if (total == 0) return plan;
  plan.size = CheckedCast<uint32_t>(SaturatingAdd(total, kVersionSize, kRecordHeaderSize),
                                    QZ_ERROR_CONTAINER_LIMIT_INT32);
  if (plan.size > INT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  return plan;
}

uint8_t* WriteExtraInfoBlob(Image& image, PersistGroup group, const BlobPlan& plan, uint8_t* out) {
  if (plan.size == 0) return out;
  uint8_t* position = out;
  {
    Oculon::StrPropertyExchangeSave exchange(position, kVersionSize);
    uint32_t version = kBlobVersion;
    exchange.Exchange32(&version);
    position = exchange.cursor;
  }
  size_t next = 0;
  ForEachEntryOf(image, group, [&](ImageExtraInfo611& entry) {
    const uint32_t size = plan.sizes.at(next++);
    if (size == 0) return;
    RecordHeader header{entry.GetVersion(1), kClassIdRecord, size, entry.classId};
    position = WriteHeader(header, position);
    uint8_t* end = entry.Save(&image, position);
    // The header ahead already states the size, so an object must write exactly the number of
    // bytes it announced.
    if (end != position + size) throw QZ_ERROR_SYSTEM;
    position = end;
  });
  return WriteHeader(RecordHeader{}, position);
}

Block<uint8_t> SaveExtraInfoBlob(Image& image, PersistGroup group, uint32_t* size) {
  *size = 0;
  const BlobPlan plan = SizeExtraInfoBlob(image, group, 1);
  if (plan.size == 0) return nullptr;
  Block<uint8_t> blob = AllocateBlock<uint8_t>(plan.size);
  if (WriteExtraInfoBlob(image, group, plan, blob.get()) != blob.get() + plan.size) throw QZ_ERROR_SYSTEM;
  *size = plan.size;
  return blob;
}

void SaveExtraInfoBlobs(Image& image, uint8_t** first, uint32_t* firstSize, uint8_t** second,
                        uint32_t* secondSize) {
  *first = *second = nullptr;
  *firstSize = *secondSize = 0;
  // Both blobs stay owned here until both exist, so a failure in the second frees the first and
  // leaves the two result pointers null.
  Block<uint8_t> firstBlob = SaveExtraInfoBlob(image, PersistGroup::kFirst, firstSize);
  Block<uint8_t> secondBlob = SaveExtraInfoBlob(image, PersistGroup::kSecond, secondSize);
  *first = firstBlob.release();
  *second = secondBlob.release();
}

const uint8_t* LoadExtraInfoBlob(Image& image, ByteSpan blob) {
  ByteReader reader(blob, QZ_ERROR_CANNOT_READ_OCULON_INFO);
  const uint32_t version = reader.Read<uint32_t>();
  if (version != kBlobVersion && version != kOldBlobVersion) throw QZ_ERROR_CANNOT_READ_OCULON_INFO;
  for (ReadRecord record = ReadHeader(reader, version); !record.header.IsEnd();
       record = ReadHeader(reader, version)) {
    // Clamped first, as a span cannot give more bytes than it has: a size of 100 with 60 left
    // gives 60 here, and the next test throws.
    const ByteSpan payload = reader.rest().first(std::min<size_t>(record.header.size, reader.remaining()));
    if (payload.size() < record.header.size) throw QZ_ERROR_CANNOT_READ_OCULON_INFO;
    ImageExtraInfo611* entry = record.known ? GetOrCreateExtraInfoEntry(image, record.classId) : nullptr;
    if (!entry) {
      reader.Skip(payload.size());
      continue;
    }
    entry->ForceDisposeOnImageWrite();
    const uint8_t* end = LoadPayload(image, *entry, payload, record.header.payloadVersion);
    // An object may stop short of its payload's end but not outside the payload.
    if (end < payload.data() || end > payload.data() + payload.size()) throw QZ_ERROR_CANNOT_READ_OCULON_INFO;
    entry->SuspendDisposeOnImageWrite();
    // The record's size, not what the object read, says where the next record starts.
    reader.Skip(payload.size());
  }
  // Points just past the end mark; bytes after it are not examined.
  return blob.data() + reader.position();
}

int32_t LoadExtraInfoBlobs(Image& image, const uint8_t* first, uint32_t firstSize, const uint8_t* second,
                           uint32_t secondSize) noexcept {
  return StatusOf([&] {
    // A blob of size 0 is skipped, and its pointer may then be null. Entries loaded from the first
    // blob stay if the second one fails.
    if (firstSize != 0) LoadExtraInfoBlob(image, ByteSpan(NonNull(first), firstSize));
    if (secondSize != 0) LoadExtraInfoBlob(image, ByteSpan(NonNull(second), secondSize));
  });
}

}  // namespace qz
