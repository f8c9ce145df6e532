/*
 * Checks the RIFF framing at fixed offsets, loads the whole header list into memory and walks its
 * chunks there, filling one AviHeaders from the first video and the first text stream that have a
 * format. Within a stream list the header chunk has to precede the format chunk, because its type
 * decides how the format is read. The parsing code reports damage by throwing a status, which
 * ReadAviHeaders turns into kDamaged.
 */
#include "media/avi_headers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/byte_reader.h"
#include "media/avi_layout.h"

namespace qz::media {
namespace {

// Headers larger than this are not headers.
constexpr uint32_t kLargestHeaderList = 1u << 24;

}  // namespace

bool ReadFileAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (size) {
    // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped; 0 means
    // the file ended early.
    const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

namespace {

bool IsGreyRamp(ByteReader palette, uint32_t entries) {
  if (entries != 256) return false;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t entry = palette.Read<uint32_t>();  // blue, green, red, reserved
    // Blue, green and red must all equal the index, so entry 5 must be 0x050505; the reserved byte
    // is masked out.
    if ((entry & 0xFFFFFFu) != i * 0x010101u) return false;
  }
  return true;
}

void ReadVideoFormat(ByteReader format, AviHeaders& headers) {
  const auto bitmap = format.Read<BitmapHeader>();
  // INT32_MIN has no positive counterpart, so it is refused before the negation below, which turns
  // a height of -480 into 480.
  if (bitmap.size < sizeof(BitmapHeader) || bitmap.width <= 0 || bitmap.height == 0 ||
      bitmap.height == INT32_MIN) {
    throw QZ_ERROR_DATA_CORRUPTED;
  }
  headers.width = static_cast<uint32_t>(bitmap.width);
  headers.height = static_cast<uint32_t>(bitmap.height < 0 ? -bitmap.height : bitmap.height);
  headers.bitCount = bitmap.bitCount;
  headers.compression = bitmap.compression;
  if (bitmap.bitCount == 8 && bitmap.compression == 0) {
    const uint32_t entries = bitmap.coloursUsed ? bitmap.coloursUsed : 256;
    // The palette starts after the size that the header itself states, which may exceed the
    // struct.
    format.Skip(bitmap.size - sizeof(BitmapHeader));
    if (format.remaining() >= uint64_t{entries} * 4)
      headers.greyPalette = IsGreyRamp(format.TakeReader(entries * 4ull), entries);
  }
}

void ReadTextFormat(ByteSpan format, AviHeaders& headers) {
  ByteReader reader(format);
  if (format.size() < 8) {
    headers.textVersion = kOldTextVersion;
    headers.textSampleSize = 0;
    return;
  }
  headers.textVersion = reader.Read<uint32_t>();
  headers.textSampleSize = reader.Read<uint32_t>();
}

// The entries of an "indx" chunk, or none when it is not an index of indexes.
// A damaged one is left out: the other indexes of the file may still be read.
std::vector<SuperIndexEntry> ReadSuperIndex(ByteReader chunk) {
  if (chunk.remaining() < sizeof(SuperIndexHeader)) return {};
  const auto header = chunk.Read<SuperIndexHeader>();
  // The entry size is counted in 32-bit units. Dividing the remaining bytes keeps a huge entry
  // count from overflowing the check, and bounds the allocation below by what the chunk holds.
  if (header.type != kIndexOfIndexes || header.longsPerEntry != sizeof(SuperIndexEntry) / 4 ||
      chunk.remaining() / sizeof(SuperIndexEntry) < header.entriesInUse) {
    return {};
  }
  std::vector<SuperIndexEntry> entries(header.entriesInUse);
  for (SuperIndexEntry& entry : entries) entry = chunk.Read<SuperIndexEntry>();
  return entries;
}

void ReadStreamList(ByteReader list, int32_t index, AviHeaders& headers) {
  StreamHeader stream{};
  bool haveStream = false;
  std::vector<SuperIndexEntry> superIndex;
  while (list.remaining() >= sizeof(ChunkHeader)) {
    const auto chunk = list.Read<ChunkHeader>();
    const ByteSpan body = list.Take(chunk.size);
    // The size leaves out the pad byte: a body of 5 bytes takes up 6. The last chunk may lack its
    // pad.
    if (chunk.size & 1 && !list.atEnd()) list.Skip(1);
    if (chunk.id == kStreamHeader) {
      ByteReader reader(body);
      stream = reader.Read<StreamHeader>();
      haveStream = true;
    } else if (chunk.id == kStreamFormat && haveStream) {
      if (stream.type == kVideoType && headers.videoStream < 0) {
        headers.videoStream = index;
        headers.handler = stream.handler;
        headers.scale = stream.scale;
        headers.rate = stream.rate;
        headers.frameCount = stream.length;
        ReadVideoFormat(ByteReader(body), headers);
      } else if (stream.type == kTextType && headers.textStream < 0) {
        headers.textStream = index;
        ReadTextFormat(body, headers);
      }
    } else if (chunk.id == kSuperIndex) {
      superIndex = ReadSuperIndex(ByteReader(body));
    }
  }
  // The index is handed over only here, so its chunk may come before or after the format chunk
  // that selects the stream.
  if (headers.videoStream == index) headers.videoIndexes = std::move(superIndex);
  if (headers.textStream == index) headers.textIndexes = std::move(superIndex);
}

void ParseHeaderList(ByteReader list, AviHeaders& headers) {
  int32_t streams = 0;
  while (list.remaining() >= sizeof(ChunkHeader)) {
    const auto chunk = list.Read<ChunkHeader>();
    ByteReader body = list.TakeReader(chunk.size);
    if (chunk.size & 1 && !list.atEnd()) list.Skip(1);
    if (chunk.id != kList || body.remaining() < 4) continue;
    // Every stream list takes a number, whatever its type, since chunk ids name streams by their
    // place.
    if (body.Read<uint32_t>() == kStreamList) ReadStreamList(body, streams++, headers);
  }
  if (headers.videoStream < 0 || headers.scale == 0 || headers.rate == 0) throw QZ_ERROR_DATA_CORRUPTED;
}

}  // namespace

MovieResult ReadAviHeaders(int fd, AviHeaders& headers) {
  headers = AviHeaders{};
  struct stat info {};
  if (fstat(fd, &info) != 0) return MovieResult::kFailed;
  const auto fileSize = static_cast<uint64_t>(info.st_size);
  uint32_t riff[3];
  if (!ReadFileAt(fd, 0, riff, sizeof riff) || riff[0] != kRiff || riff[2] != kAvi)
    return MovieResult::kNotAvi;
  ChunkHeader list{};
  uint32_t listType = 0;
  // The list header lies at 12, its type at 20 and the contents at 24. The size counts the 4-byte
  // type, so anything below 4 would wrap the subtraction that sizes the buffer.
  if (!ReadFileAt(fd, 12, &list, sizeof list) || !ReadFileAt(fd, 20, &listType, sizeof listType) ||
      list.id != kList || listType != kHeaderList || list.size < 4 || list.size > kLargestHeaderList ||
      20 + uint64_t{list.size} > fileSize) {
    return MovieResult::kDamaged;
  }
  std::vector<uint8_t> bytes(list.size - 4);
  if (!ReadFileAt(fd, 24, bytes.data(), bytes.size())) return MovieResult::kDamaged;
  try {
    ParseHeaderList(ByteReader(bytes), headers);
  } catch (KPLIBError_enum) {
    return MovieResult::kDamaged;
  }
  return MovieResult::kOk;
}

}  // namespace qz::media
