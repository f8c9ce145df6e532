/*
 * Carries pixels in a record without coding them. Compress points the record at the source image's
 * own memory, so nothing is copied and the image must outlive the record's use. Check compares the
 * geometry with the byte count, and Decompress relies on that: it copies LineCount lines without
 * looking at pixelDataSize again. Bytes are reversed only when the record names a sender that is
 * not little-endian.
 */
#include <algorithm>
#include <cstring>

#include "core/image/layout.h"
#include "core/image/pixel_types.h"
#include "sbk/byte_swap.h"
#include "sbk/checked.h"
#include "serial/compressor_kinds.h"
#include "serial/record.h"

namespace qz {
namespace {

// The bytes that are reversed together when the sender's byte order is not ours.
int SwapUnit(ImageType type) {
  // The unit is a channel, not a pixel, so that the order of the channels within a pixel stays as
  // it is.
  switch (type) {
    case QZ_IMAGE_I16:
    case QZ_IMAGE_U16:
    case QZ_IMAGE_RGBU64:
      return 2;
    case QZ_IMAGE_SGL:
    case QZ_IMAGE_COMPLEX:
      return 4;
    default:
      return 1;
  }
}

template <class Unit>
void CopySwapped(const uint8_t* from, uint8_t* to, size_t bytes) {
  for (size_t i = 0; i + sizeof(Unit) <= bytes; i += sizeof(Unit)) {
    Unit unit;
    // Copying through a local keeps this valid for buffers that are not aligned for Unit.
    std::memcpy(&unit, from + i, sizeof unit);
    unit = ByteSwap(unit);
    std::memcpy(to + i, &unit, sizeof unit);
  }
}

void CopyUnits(const uint8_t* from, uint8_t* to, size_t bytes, int swapUnit) {
  switch (swapUnit) {
    case 2:
      return CopySwapped<uint16_t>(from, to, bytes);
    case 4:
      return CopySwapped<uint32_t>(from, to, bytes);
    default:
      std::memcpy(to, from, bytes);
  }
}

uint64_t LineCount(const RemoteImageRecord& record) {
  // Border lines count above and below: height 3 with border 1 gives 5.
  return static_cast<uint64_t>(record.height) + 2 * static_cast<uint64_t>(record.border);
}

uint64_t LineBytes(const RemoteImageRecord& record) {
  return static_cast<uint64_t>(record.lineWidth) * BytesPerPixel(static_cast<ImageType>(record.pixelType));
}

}  // namespace

void NoCompression::Compress(RemoteImageRecord& record, int32_t, const Image& source) const {
  record.pixelDataSize = LinesSize(ShapeOf(source), source.lineWidth);
  record.pixelData = PixelAddress(source, -source.border, -source.border);
}

void NoCompression::Check(const RemoteImageRecord& record, int32_t) const {
  // CheckRecord has refused negative sizes, so this also refuses a negative lineWidth before
  // LineBytes makes it unsigned.
  if (record.lineWidth < int64_t{record.width} + 2 * int64_t{record.border})
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  // A product past 64 bits saturates instead of wrapping to a small number that would pass.
  if (SaturatingMul(LineCount(record), LineBytes(record)) > record.pixelDataSize)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
}

void NoCompression::Decompress(Image& destination, const RemoteImageRecord& record, int32_t version) const {
  const uint32_t senderOrder = Has(version, QZ_REMOTE_RECORD_V92) ? record.senderByteOrder : kLittleEndian;
  const int swapUnit = senderOrder == kLittleEndian ? 1 : SwapUnit(destination.pixelType);
  const auto* from = static_cast<const uint8_t*>(record.pixelData);
  auto* to = static_cast<uint8_t*>(PixelAddress(destination, -destination.border, -destination.border));
  // A record of the destination itself already lies where it would be copied to.
  if (from == to) return;
  const uint64_t lines = LineCount(record);
  const uint64_t fromLine = LineBytes(record);
  const uint64_t toLine = static_cast<uint64_t>(destination.lineWidth) * BytesPerPixel(destination.pixelType);
  if (fromLine == toLine) return CopyUnits(from, to, lines * fromLine, swapUnit);
  // Lines of different length share only their shorter part; the rest of a longer destination line
  // stays untouched.
  const uint64_t common = std::min(fromLine, toLine);
  for (uint64_t line = 0; line < lines; ++line)
    CopyUnits(from + line * fromLine, to + line * toLine, common, swapUnit);
}

void NoCompression::Parameters(uint32_t* quality, bool) { ReportFullQuality(quality); }

}  // namespace qz
