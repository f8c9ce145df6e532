/*
 * Translates between a remote image record and the flattened byte forms. The first four bytes hold
 * the version, which selects either the current form, described by one field visitor, or an older
 * one, described by a table of offsets. `SizesOf` gives the room that `WriteForm` needs, so it
 * must be called first with the same record and name. On the way back `ReadFlattened` checks the
 * sizes and fills a record whose pixel, overlay and property pointers lead into the input, so the
 * input must outlive the record's use. Only the name is copied.
 */
#include "serial/flattened_forms.h"

#include <array>
#include <cstring>

#include "core/image/pixel_types.h"
#include "sbk/checked.h"
#include "serial/record.h"

namespace qz {
namespace {

// The current form's header, in the order of its fields; `VisitFields` is its one statement.
struct CurrentHeader {
  uint32_t version;
  uint32_t flattenType;
  uint64_t imageAddress;
  // Tested apart from the leading version word: the reader refuses a header whose value here is
  // above the current form.
  uint32_t headerVersion;
  // Tells the reader where the payload starts, so a longer header can be skipped over.
  uint64_t headerSize;
  uint64_t payloadSize;
  uint32_t pixelType;
  int64_t width;
  int64_t height;
  int64_t border;
  uint32_t bitDepth;
  int64_t offsetX;
  int64_t offsetY;
  int64_t lineWidth;
  uint32_t compression;
  uint64_t hostCookie;
  uint64_t sourceImageAddress;
  uint64_t machineId;
  // The 32-bit id widened with its sign: 0xFFFFFFFF is stored as -1, passes the reader's range
  // check for int32_t and turns back into 0xFFFFFFFF.
  int64_t processId;
  uint32_t uniqueName;
  uint32_t overlayFormat;
  uint32_t senderByteOrder;
  uint32_t privateImage;
  // Without a terminator; the reader adds one.
  uint32_t nameLength;
  uint64_t pixelDataSize;
  uint64_t overlaySize;
  uint64_t propertyBlobSize;
};

// Sizing, writing and reading all walk this list, so its order is the byte order of the form.
// Fields are visited one by one because the struct has padding that the bytes lack: `headerSize`
// lies at byte 20 of the form, but at 24 in a struct that aligns 64-bit fields to 8.
template <class Header, class Visit>
constexpr void VisitFields(Header& h, Visit&& visit) {
  visit(h.version), visit(h.flattenType), visit(h.imageAddress), visit(h.headerVersion), visit(h.headerSize);
  visit(h.payloadSize), visit(h.pixelType), visit(h.width), visit(h.height), visit(h.border),
      visit(h.bitDepth);
  visit(h.offsetX), visit(h.offsetY), visit(h.lineWidth), visit(h.compression), visit(h.hostCookie);
  visit(h.sourceImageAddress), visit(h.machineId), visit(h.processId), visit(h.uniqueName);
  visit(h.overlayFormat), visit(h.senderByteOrder), visit(h.privateImage), visit(h.nameLength);
  visit(h.pixelDataSize), visit(h.overlaySize), visit(h.propertyBlobSize);
}

// 11 fields of 4 bytes and 16 of 8 give 44 + 128 = 172.
constexpr uint64_t kCurrentHeaderSize = [] {
  CurrentHeader header{};
  uint64_t size = 0;
  VisitFields(header, [&](const auto& field) { size += sizeof field; });
  return size;
}();
// Stops a build in which a changed field would alter the size of the stored form.
static_assert(kCurrentHeaderSize == 172);

// By reference, the current form is its version, the flatten type and the address.
constexpr uint64_t kByReferenceSize = 16;

// The older forms, column by column: 0x90002, 0x90001, 0x90000, 0x80000, 0x70100, 0x70000.
constexpr std::array<uint32_t, 6> kOldForms = {0x90002, 0x90001, 0x90000, 0x80000, 0x70100, 0x70000};
// Each size is the end of the form's last header field, the overlay size: 104 + 4 = 108 for
// 0x90002.
constexpr std::array<uint64_t, 6> kOldHeaderSizes = {108, 84, 80, 76, 60, 48};
// By reference, the forms from 0x80000 stop after these bytes.
constexpr std::array<uint64_t, 6> kOldByReferenceSizes = {20, 12, 12, 12, 0, 0};

// Indexes both the rows of `kOldLayout` and `OldValues`, so a new entry needs its row at the same
// position.
enum OldField {
  kFlattenType,
  // The two reserved fields are never given a value, so they are written as 0; on reading they are
  // ignored.
  kReservedA,
  kImageAddress,
  kHostCookie,
  kSourceImageAddress,
  kOverlayFormat,
  kSenderByteOrder,
  kPrivateImage,
  kPropertyBlobSize,
  kBitDepth,
  kReservedB,
  kNameLength,
  kLegacyAddress,
  kPixelType,
  kWidth,
  kHeight,
  kBorder,
  kOffsetX,
  kOffsetY,
  kLineWidth,
  kCompression,
  kPixelDataSize,
  kOverlaySize,
  kOldFieldCount,
};

// One row per field, with one offset per form in the column order of `kOldForms`.
struct OldFieldLayout {
  int width;                       // 4 or 8 bytes
  std::array<int16_t, 6> offsets;  // -1 where the form lacks the field
};

// clang-format off
constexpr OldFieldLayout kOldLayout[kOldFieldCount] = {
    /* flatten type         */ {4, {4, 4, 4, 4, -1, -1}},
    /* reserved             */ {4, {8, 8, 8, 8, -1, -1}},
    /* image address        */ {8, {12, -1, -1, -1, -1, -1}},
    /* host cookie          */ {8, {20, -1, -1, -1, -1, -1}},
    /* source image address */ {8, {28, -1, -1, -1, -1, -1}},
    /* overlay-format flag  */ {4, {36, 12, -1, -1, -1, -1}},
    /* sender byte order    */ {4, {40, 16, 12, -1, -1, -1}},
    /* private-image flag   */ {4, {44, 20, 16, 12, -1, -1}},
    /* property blob size   */ {4, {48, 24, 20, 16, -1, -1}},
    /* bit depth            */ {4, {52, 28, 24, 20, 4, -1}},
    /* reserved             */ {4, {56, 32, 28, 24, 8, -1}},
    /* name length          */ {4, {60, 36, 32, 28, 12, -1}},
    /* legacy address word  */ {4, {64, 40, 36, 32, 16, 4}},
    /* pixel type           */ {4, {68, 44, 40, 36, 20, 8}},
    /* width                */ {4, {72, 48, 44, 40, 24, 12}},
    /* height               */ {4, {76, 52, 48, 44, 28, 16}},
    /* border               */ {4, {80, 56, 52, 48, 32, 20}},
    /* x offset             */ {4, {84, 60, 56, 52, 36, 24}},
    /* y offset             */ {4, {88, 64, 60, 56, 40, 28}},
    /* line width           */ {4, {92, 68, 64, 60, 44, 32}},
    /* compression type     */ {4, {96, 72, 68, 64, 48, 36}},
    /* pixel-data size      */ {4, {100, 76, 72, 68, 52, 40}},
    /* overlay size         */ {4, {104, 80, 76, 72, 56, 44}},
};
// clang-format on

using OldValues = std::array<uint64_t, kOldFieldCount>;

// Returns -1 for an unknown version. `SizesOf` and `WriteOldForm` index with the result untested,
// so their version must have passed `IsWritableForm`.
int OldColumn(uint32_t version) {
  for (size_t column = 0; column < kOldForms.size(); ++column) {
    if (kOldForms[column] == version) return static_cast<int>(column);
  }
  return -1;
}

// The same boundary decides whether a form has a flatten type, and so whether it can be by
// reference.
bool CarriesBlob(uint32_t version) { return version >= 0x80000; }

// Copies the pixel data; uncompressed lines have their padding, which is uninitialised, written as zeros.
uint8_t* WritePixelData(uint8_t* out, const RemoteImageRecord& record) {
  if (record.pixelDataSize == 0 || !record.pixelData) return out;
  const auto* from = static_cast<const uint8_t*>(record.pixelData);
  // Compressed data has no lines and is copied in one piece.
  if (record.compressionType != QZ_COMPRESSION_NONE) {
    std::memcpy(out, from, record.pixelDataSize);
    return out + record.pixelDataSize;
  }
  // For 4-byte pixels, width 5, border 1 and line width 8, a line uses (5 + 2) * 4 = 28 of 32
  // bytes, and 4 zeros follow. The line width must be at least the width plus both borders, or the
  // unsigned difference in the `memset` wraps around.
  const uint64_t bytesPerPixel = BytesPerPixel(static_cast<ImageType>(record.pixelType));
  const uint64_t lineBytes = uint64_t(record.lineWidth) * bytesPerPixel;
  const uint64_t usedBytes = (uint64_t(record.width) + 2 * uint64_t(record.border)) * bytesPerPixel;
  const uint64_t lines = uint64_t(record.height) + 2 * uint64_t(record.border);
  for (uint64_t line = 0; line < lines; ++line) {
    std::memcpy(out, from + line * lineBytes, usedBytes);
    std::memset(out + usedBytes, 0, lineBytes - usedBytes);
    // Here the output moves on by whole lines, not by `pixelDataSize`. The two must agree, since
    // `SizesOf` reserves room by the latter.
    out += lineBytes;
  }
  return out;
}

// The position advances by `size` in any case, so that later parts land where the header's sizes
// place them.
uint8_t* WriteBytes(uint8_t* out, const void* data, uint64_t size) {
  if (size != 0 && data) std::memcpy(out, data, size);
  return out + size;
}

// Copies bytes instead of storing through a pointer, because fields may be misaligned: 0x90002 has
// an 8-byte field at offset 12.
template <class T>
void Put(uint8_t* out, uint64_t offset, T value) {
  std::memcpy(out + offset, &value, sizeof value);
}

uint64_t NameLength(const Image& image) { return image.name ? std::strlen(image.name) : 0; }

// Writes the header and then the name, pixels, overlay and property blob, in the order in which
// `ReadCurrentForm` takes them. Returns the number of bytes written.
uint64_t WriteCurrentForm(uint8_t* out, const RemoteImageRecord& record, const Image& image) {
  const auto address = reinterpret_cast<uintptr_t>(record.imageAddress);
  // These 16 bytes are the whole form by reference. Otherwise the visitor below starts at `out`
  // again and writes the same three values over them.
  Put<uint32_t>(out, 0, QZ_FLATTEN_FORM_CURRENT);
  Put<uint32_t>(out, 4, record.flattenType);
  Put<uint64_t>(out, 8, address);
  if (record.flattenType == QZ_FLATTEN_BY_REFERENCE) return kByReferenceSize;

  const uint64_t nameLength = NameLength(image);
  CurrentHeader header = {
      .version = QZ_FLATTEN_FORM_CURRENT,
      .flattenType = record.flattenType,
      .imageAddress = address,
      .headerVersion = QZ_FLATTEN_FORM_CURRENT,
      .headerSize = kCurrentHeaderSize,
      .payloadSize = SizesOf(QZ_FLATTEN_FORM_CURRENT, record, nameLength).payload,
      .pixelType = static_cast<uint32_t>(record.pixelType),
      .width = record.width,
      .height = record.height,
      .border = record.border,
      .bitDepth = record.bitDepth,
      .offsetX = record.offsetX,
      .offsetY = record.offsetY,
      .lineWidth = record.lineWidth,
      .compression = static_cast<uint32_t>(record.compressionType),
      .hostCookie = image.hostCookie,
      .sourceImageAddress = record.sourceImageAddress,
      .machineId = record.machineId,
      .processId = static_cast<int32_t>(record.processId),
      .uniqueName = record.uniqueName,
      .overlayFormat = record.overlayFormat,
      .senderByteOrder = record.senderByteOrder,
      .privateImage = record.privateImage,
      .nameLength = static_cast<uint32_t>(nameLength),
      .pixelDataSize = record.pixelDataSize,
      .overlaySize = record.overlaySize,
      .propertyBlobSize = record.propertyBlobSize,
  };
  uint8_t* at = out;
  VisitFields(header, [&](const auto& field) {
    std::memcpy(at, &field, sizeof field);
    at += sizeof field;
  });
  at = WriteBytes(at, image.name, nameLength);
  at = WritePixelData(at, record);
  at = WriteBytes(at, record.overlayData, record.overlaySize);
  at = WriteBytes(at, record.propertyBlob, record.propertyBlobSize);
  return static_cast<uint64_t>(at - out);
}

// Collects the values for all forms first; the version's column then decides which of them are
// stored, and where. `version` must be a known old form.
uint64_t WriteOldForm(uint8_t* out, uint32_t version, const RemoteImageRecord& record, const Image& image) {
  const int column = OldColumn(version);
  const uint64_t nameLength = NameLength(image);
  OldValues values{};
  values[kFlattenType] = record.flattenType;
  values[kImageAddress] = reinterpret_cast<uintptr_t>(record.imageAddress);
  values[kHostCookie] = image.hostCookie;
  values[kSourceImageAddress] = record.sourceImageAddress;
  values[kOverlayFormat] = record.overlayFormat;
  values[kSenderByteOrder] = record.senderByteOrder;
  values[kPrivateImage] = record.privateImage;
  values[kPropertyBlobSize] = record.propertyBlobSize;
  values[kBitDepth] = record.bitDepth;
  values[kNameLength] = nameLength;
  values[kLegacyAddress] = record.legacyAddress;
  values[kPixelType] = static_cast<uint32_t>(record.pixelType);
  values[kWidth] = static_cast<uint32_t>(record.width);
  values[kHeight] = static_cast<uint32_t>(record.height);
  values[kBorder] = static_cast<uint32_t>(record.border);
  // Signed values travel as 32-bit patterns: an offset of -3 is stored as 0xFFFFFFFD, and the cast
  // in `ReadOldForm` makes it -3 again.
  values[kOffsetX] = static_cast<uint32_t>(record.offsetX);
  values[kOffsetY] = static_cast<uint32_t>(record.offsetY);
  values[kLineWidth] = static_cast<uint32_t>(record.lineWidth);
  values[kCompression] = static_cast<uint32_t>(record.compressionType);
  values[kPixelDataSize] = record.pixelDataSize;
  values[kOverlaySize] = record.overlaySize;

  // Form 0x70100 has no flatten type to announce this, so it gets its full header in any case.
  const bool byReference = CarriesBlob(version) && record.flattenType == QZ_FLATTEN_BY_REFERENCE;
  const uint64_t headerEnd = byReference ? kOldByReferenceSizes[column] : kOldHeaderSizes[column];
  Put<uint32_t>(out, 0, version);
  for (int field = 0; field < kOldFieldCount; ++field) {
    const OldFieldLayout& layout = kOldLayout[field];
    const int offset = layout.offsets[column];
    // Skips fields that the form lacks and, by reference, those past the shortened header. For
    // 0x90002 that keeps offsets 4, 8 and 12, and the 8-byte address at 12 ends exactly at 20.
    if (offset < 0 || uint64_t(offset) >= headerEnd) continue;
    layout.width == 8 ? Put<uint64_t>(out, offset, values[field])
                      : Put<uint32_t>(out, offset, static_cast<uint32_t>(values[field]));
  }
  if (byReference) return headerEnd;
  // The older forms put the name behind the overlay, where the current form has it first.
  uint8_t* at = out + headerEnd;
  at = WritePixelData(at, record);
  at = WriteBytes(at, record.overlayData, record.overlaySize);
  at = WriteBytes(at, image.name, nameLength);
  if (CarriesBlob(version)) at = WriteBytes(at, record.propertyBlob, record.propertyBlobSize);
  return static_cast<uint64_t>(at - out);
}

// An empty name stays an empty vector, without a lone terminator, so it can be told from a name
// with text.
Vector<char> TerminatedName(ByteSpan name) {
  if (name.empty()) return {};
  Vector<char> copy(name.begin(), name.end());
  copy.push_back(0);
  return copy;
}

// An empty part becomes null instead of a pointer to where it would have begun.
const void* PayloadPointer(ByteSpan bytes) { return bytes.empty() ? nullptr : bytes.data(); }

// Reads the short by-reference start first, since such input may end after 16 bytes; only then is
// the full header demanded.
ReadForm ReadCurrentForm(ByteSpan bytes) {
  ReadForm form;
  RemoteImageRecord& record = form.record;
  ByteReader reader(bytes, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  reader.Require(kByReferenceSize);
  // Skips the version word, which `ReadFlattened` has already looked at.
  reader.Skip(4);
  record.flattenType = reader.Read<uint32_t>();
  record.imageAddress = reinterpret_cast<void*>(reader.Read<uint64_t>());
  if (record.flattenType == QZ_FLATTEN_BY_REFERENCE) {
    // This form names no process: the address is honoured if it is an image here.
    const ProcessIdentity identity = ThisProcess();
    record.machineId = identity.machineId;
    record.processId = identity.processId;
    return form;
  }

  // The full header includes the 16 bytes just read, so reading starts over.
  reader.Seek(0);
  reader.Require(kCurrentHeaderSize);
  CurrentHeader header{};
  VisitFields(header, [&](auto& field) { field = reader.Read<std::remove_reference_t<decltype(field)>>(); });
  if (header.headerVersion > QZ_FLATTEN_FORM_CURRENT) throw QZ_ERROR_DATA_TOO_NEW;
  // The sum saturates, so sizes near 2^64 cannot wrap to a small total. Input longer than the
  // total is accepted, unlike in the older forms.
  if (SaturatingAdd(header.headerSize, header.payloadSize) > bytes.size())
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;

  record.pixelType = static_cast<int32_t>(header.pixelType);
  // The form has 64 bits where the record has 32. A plain cast would turn a width of 0x100000000
  // into 0; the checked one throws.
  record.width = CheckedCast<int32_t>(header.width, QZ_ERROR_MEMORY);
  record.height = CheckedCast<int32_t>(header.height, QZ_ERROR_MEMORY);
  record.border = CheckedCast<int32_t>(header.border, QZ_ERROR_MEMORY);
  record.offsetX = CheckedCast<int32_t>(header.offsetX, QZ_ERROR_MEMORY);
  record.offsetY = CheckedCast<int32_t>(header.offsetY, QZ_ERROR_MEMORY);
  record.lineWidth = CheckedCast<int32_t>(header.lineWidth, QZ_ERROR_MEMORY);
  record.processId = static_cast<uint32_t>(CheckedCast<int32_t>(header.processId, QZ_ERROR_MEMORY));
  record.pixelDataSize = CheckedCast<uint32_t>(header.pixelDataSize, QZ_ERROR_MEMORY);
  record.overlaySize = CheckedCast<uint32_t>(header.overlaySize, QZ_ERROR_MEMORY);
  record.propertyBlobSize = CheckedCast<uint32_t>(header.propertyBlobSize, QZ_ERROR_MEMORY);
  record.bitDepth = header.bitDepth;
  record.compressionType = static_cast<int32_t>(header.compression);
  record.sourceImageAddress = header.sourceImageAddress;
  record.machineId = header.machineId;
  record.uniqueName = header.uniqueName;
  record.overlayFormat = header.overlayFormat;
  record.senderByteOrder = header.senderByteOrder;
  record.privateImage = header.privateImage;
  // A shorter header would place the payload inside the fields just read; a longer one is fine.
  if (header.headerSize < kCurrentHeaderSize) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;

  // An address and a cookie mean something only to the process that wrote them.
  const ProcessIdentity identity = ThisProcess();
  form.hostCookie = header.hostCookie;
  // Both ids must match, because a process id says nothing about a process on another machine.
  if (record.machineId != identity.machineId || record.processId != identity.processId) {
    record.imageAddress = nullptr;
    form.hostCookie = 0;
  }

  // With the earlier test of header plus payload against the input, this keeps each part inside
  // the bytes. A payload larger than its parts is allowed.
  const uint64_t parts =
      SaturatingAdd(record.pixelDataSize, header.nameLength, record.overlaySize, record.propertyBlobSize);
  if (header.payloadSize < parts) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  // Starts at the stated header size, not at 172, to pass over extra header fields.
  reader.Seek(header.headerSize);
  form.name = TerminatedName(reader.Take(header.nameLength));
  // The cast only fits the record's pointer type; the bytes still belong to the caller.
  record.pixelData = const_cast<void*>(PayloadPointer(reader.Take(record.pixelDataSize)));
  record.overlayData = const_cast<void*>(PayloadPointer(reader.Take(record.overlaySize)));
  record.propertyBlob = const_cast<void*>(PayloadPointer(reader.Take(record.propertyBlobSize)));
  return form;
}

// Reads the fields through the version's column of the layout table. The name is copied, while the
// other parts stay in the input.
ReadForm ReadOldForm(ByteSpan bytes, uint32_t version) {
  ReadForm form;
  RemoteImageRecord& record = form.record;
  const int column = OldColumn(version);
  if (column < 0) throw QZ_ERROR_INITIALIZATION;
  ByteReader reader(bytes, QZ_ERROR_INITIALIZATION);
  if (CarriesBlob(version)) {
    // Version, flatten type and reserved word: the shortest by-reference size among these forms.
    reader.Require(12);
    reader.Seek(4);
    record.flattenType = reader.Read<uint32_t>();
    // Older forms carry no address that could be honoured.
    if (record.flattenType == QZ_FLATTEN_BY_REFERENCE) return form;
  }
  // The header's size counts from the version word.
  reader.Seek(0);
  reader.Require(kOldHeaderSizes[column]);
  OldValues values{};
  for (int field = 0; field < kOldFieldCount; ++field) {
    const OldFieldLayout& layout = kOldLayout[field];
    // A field that the form lacks keeps the value 0.
    if (layout.offsets[column] < 0) continue;
    reader.Seek(static_cast<uint64_t>(layout.offsets[column]));
    values[field] = layout.width == 8 ? reader.Read<uint64_t>() : reader.Read<uint32_t>();
  }
  // Forms without the byte-order word were written by little-endian machines.
  if (kOldLayout[kSenderByteOrder].offsets[column] < 0) values[kSenderByteOrder] = kLittleEndian;
  // The sum must match the input exactly, so trailing bytes are refused. A 0x70100 image with 100
  // pixel bytes, a 5-byte name and no overlay has 60 + 100 + 5 = 165.
  const uint64_t total = SaturatingAdd(kOldHeaderSizes[column], values[kPixelDataSize],
                                       values[kPropertyBlobSize], values[kOverlaySize], values[kNameLength]);
  if (total != bytes.size()) throw QZ_ERROR_INITIALIZATION;

  record.flattenType = static_cast<uint32_t>(values[kFlattenType]);
  record.sourceImageAddress = values[kSourceImageAddress];
  record.overlayFormat = static_cast<uint32_t>(values[kOverlayFormat]);
  record.senderByteOrder = static_cast<uint32_t>(values[kSenderByteOrder]);
  record.privateImage = static_cast<uint32_t>(values[kPrivateImage]);
  record.propertyBlobSize = static_cast<uint32_t>(values[kPropertyBlobSize]);
  record.bitDepth = static_cast<uint32_t>(values[kBitDepth]);
  record.legacyAddress = static_cast<uint32_t>(values[kLegacyAddress]);
  record.pixelType = static_cast<int32_t>(values[kPixelType]);
  record.width = static_cast<int32_t>(values[kWidth]);
  record.height = static_cast<int32_t>(values[kHeight]);
  record.border = static_cast<int32_t>(values[kBorder]);
  record.offsetX = static_cast<int32_t>(values[kOffsetX]);
  record.offsetY = static_cast<int32_t>(values[kOffsetY]);
  record.lineWidth = static_cast<int32_t>(values[kLineWidth]);
  record.compressionType = static_cast<int32_t>(values[kCompression]);
  record.pixelDataSize = static_cast<uint32_t>(values[kPixelDataSize]);
  record.overlaySize = static_cast<uint32_t>(values[kOverlaySize]);

  // Takes the parts in the order in which `WriteOldForm` lays them down; each `Take` starts where
  // the one before ended.
  reader.Seek(kOldHeaderSizes[column]);
  record.pixelData = const_cast<void*>(PayloadPointer(reader.Take(record.pixelDataSize)));
  record.overlayData = const_cast<void*>(PayloadPointer(reader.Take(record.overlaySize)));
  form.name = TerminatedName(reader.Take(values[kNameLength]));
  record.propertyBlob = const_cast<void*>(PayloadPointer(reader.Take(record.propertyBlobSize)));
  return form;
}

}  // namespace

// Form 0x70000 can still be read, but is no longer offered for writing.
bool IsWritableForm(uint32_t version) {
  return version == QZ_FLATTEN_FORM_CURRENT || (OldColumn(version) >= 0 && version != QZ_FLATTEN_FORM_70000);
}

// Ignores the flatten type, so by reference the result is more than gets written. For 0x90000 with
// 100 pixel bytes, a 5-byte name and a 10-byte blob it is 80 and 115. The version must be
// writable.
FormSizes SizesOf(uint32_t version, const RemoteImageRecord& record, uint64_t nameLength) {
  const uint64_t header =
      version == QZ_FLATTEN_FORM_CURRENT ? kCurrentHeaderSize : kOldHeaderSizes[OldColumn(version)];
  const uint64_t blob = CarriesBlob(version) ? record.propertyBlobSize : 0;
  return {header, SaturatingAdd(blob, record.overlaySize, record.pixelDataSize, nameLength)};
}

// `out` needs room for both numbers of `SizesOf`. The return value is the count of bytes actually
// written.
uint64_t WriteForm(uint8_t* out, uint32_t version, const RemoteImageRecord& record, const Image& image) {
  return version == QZ_FLATTEN_FORM_CURRENT ? WriteCurrentForm(out, record, image)
                                            : WriteOldForm(out, version, record, image);
}

ReadForm ReadFlattened(ByteSpan bytes) {
  if (bytes.size() < 4) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  uint32_t version;
  // Copied out because the input need not be aligned for a 32-bit read.
  std::memcpy(&version, bytes.data(), sizeof version);
  // The signed comparison sends a version with its top bit set to the old reader, which finds no
  // column for it and throws. Versions above the current one go to the current reader, which
  // judges by the header's own version field.
  if (static_cast<int32_t>(version) >= static_cast<int32_t>(QZ_FLATTEN_FORM_CURRENT))
    return ReadCurrentForm(bytes);
  return ReadOldForm(bytes, version);
}

}  // namespace qz
