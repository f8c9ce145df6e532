/*
 * Reads and writes the library's private PNG chunks and the text chunks, next to a PNG codec that
 * handles the rest. ReadPngPrivateChunks walks the chunks up to the first IDAT, checks the CRC of
 * those it wants and passes their data to TakeChunk, which sorts it into PngPrivateChunks. Private
 * chunks carry a signature, and one without it is ignored. The write functions build the same
 * layouts and hand them to a callback, so a change to a layout must be made on both sides.
 */
#include "fileio/png/png_chunks.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <tuple>

#include "core/byte_reader.h"
#include "core/byte_writer.h"

namespace qz {
namespace {

constexpr char kSignature[] = "QZQUOR";
constexpr size_t kSignatureSize = 6;
// Four bytes of payload length, then the six of the signature; the zlib stream follows.
constexpr size_t kBlobPrefixSize = 10;
constexpr size_t kPhysSize = 9;
constexpr uint32_t kLargestChunk = 0x7FFFFFFF;
// Deflate gives at most this many bytes for each byte of its stream.
constexpr uint64_t kDeflateMaxRatio = 1032;
// Compressed text longer than this is not taken, as the PNG codec does.
constexpr size_t kLargestText = 8000000;
constexpr int kBlobLevels[kPngBlobKinds] = {9, 5, 5};
// Indexed by blob kind, like kBlobLevels, so both must keep the order of the kinds.
constexpr const char* kBlobTypes[kPngBlobKinds] = {"pmTI", "qzEI", "qzEi"};

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool HasSignature(ByteSpan data, size_t at) {
  return data.size() >= at + kSignatureSize && std::memcmp(data.data() + at, kSignature, kSignatureSize) == 0;
}

// A zlib inflater over `stream`, ended with its scope. Lack of memory is not damage: a chunk is not dropped
// for it.
class Inflater {
 public:
  explicit Inflater(ByteSpan stream) {
    z_.zalloc = zcalloc;
    z_.zfree = zcfree;
    const int result = inflateInit(&z_);
    if (result == Z_MEM_ERROR) throw QZ_ERROR_OUT_OF_MEMORY;
    if (result != Z_OK) throw QZ_ERROR_FILE_IO;
    z_.next_in = const_cast<uint8_t*>(stream.data());
    z_.avail_in = static_cast<uInt>(stream.size());
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() { inflateEnd(&z_); }

  // Inflates into `out` and returns zlib's result and the bytes written.
  std::pair<int, size_t> Inflate(uint8_t* out, size_t size, int flush) {
    // Only the output is set anew; the input position stays in z_, so repeated calls continue the
    // stream.
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(size);
    const int result = inflate(&z_, flush);
    if (result == Z_MEM_ERROR) throw QZ_ERROR_OUT_OF_MEMORY;
    return {result, size - z_.avail_out};
  }
  bool inputLeft() const { return z_.avail_in != 0; }

 private:
  z_stream z_{};
};

// Inflates a zlib stream into `out`; false unless the stream ends and gives exactly `out.size()` bytes.
bool InflateExactly(ByteSpan stream, std::span<uint8_t> out) {
  Inflater inflater(stream);
  // One call must finish the job: a longer stream runs out of room before Z_STREAM_END, a shorter
  // one fails the size test.
  const auto [result, written] = inflater.Inflate(out.data(), out.size(), Z_FINISH);
  return result == Z_STREAM_END && written == out.size();
}

// Whether a zlib stream ends and gives exactly `size` bytes, found without room for them.
bool InflatesTo(ByteSpan stream, uint64_t size) {
  Inflater inflater(stream);
  uint8_t scratch[16384];
  for (uint64_t total = 0;;) {
    const auto [result, written] = inflater.Inflate(scratch, sizeof scratch, Z_NO_FLUSH);
    total += written;
    // Stops as soon as too much has come out. For size 20000, the first round gives 16384 bytes
    // and the second 3616 with Z_STREAM_END, which makes the total match.
    if (total > size) return false;
    if (result == Z_STREAM_END) return total == size;
    if (result != Z_OK) return false;
  }
}

// Inflates a stream of at most `limit` bytes; none when it is longer or damaged.
std::optional<ByteString> InflateText(ByteSpan stream, size_t limit) {
  Inflater inflater(stream);
  ByteString text;
  int result = Z_OK;
  while (result == Z_OK && text.size() <= limit) {
    const size_t done = text.size();
    // The room doubles from 4096 bytes but ends at limit + 1. That one extra byte is what tells a
    // text over the limit from one that just fits.
    text.resize(std::min(limit + 1, std::max<size_t>(done * 2, 4096)));
    size_t written;
    std::tie(result, written) =
        inflater.Inflate(reinterpret_cast<uint8_t*>(text.data() + done), text.size() - done, Z_NO_FLUSH);
    text.resize(done + written);
    if (result == Z_BUF_ERROR && !inflater.inputLeft()) break;
  }
  if (result != Z_STREAM_END || text.size() > limit) return std::nullopt;
  return text;
}

float BigEndianFloat(ByteReader& reader) { return std::bit_cast<float>(reader.ReadBigEndian<uint32_t>()); }

void TakeBlob(ByteSpan data, bool keep, PngBlob& blob) {
  // Once a block is present, later ones of its kind are ignored. The signature sits at 4, after
  // the length.
  if (blob.present() || data.size() < kBlobPrefixSize || !HasSignature(data, 4)) return;
  ByteReader reader(data);
  const uint32_t size = reader.ReadBigEndian<uint32_t>();
  // The claimed size is held against the stream: 100 bytes can give at most 103200, so a claim of
  // 200000 is dropped before any allocation.
  const ByteSpan stream = data.subspan(kBlobPrefixSize);
  // A length that the stream cannot give is not allocated for.
  if (size == 0 || size > kLargestChunk || size > kDeflateMaxRatio * stream.size()) return;
  // A payload that is not to be kept is still checked, and only its size is recorded; no data is
  // stored.
  if (!keep) {
    try {
      if (InflatesTo(stream, size)) blob.size = size;
    } catch (KPLIBError_enum) {
      // No memory even to check it: the chunk is dropped, and the read goes on.
    }
    return;
  }
  Block<uint8_t> payload = AllocateBlock<uint8_t>(size);
  if (!InflateExactly(stream, std::span(payload.get(), size))) return;
  // Taken before the move, which empties payload. A failed inflate has returned already, leaving
  // blob untouched.
  blob.data = payload.get();
  blob.owned = std::move(payload);
  blob.size = size;
}

void TakeText(ByteSpan data, bool compressed, Vector<PngText>& texts) {
  const auto* begin = reinterpret_cast<const char*>(data.data());
  const auto* zero = static_cast<const char*>(std::memchr(begin, 0, data.size()));
  if (!zero || zero == begin) return;
  const size_t keySize = static_cast<size_t>(zero - begin);
  ByteString key(begin, keySize);
  if (!compressed) {
    // For Title, a zero and Hello, the 11 bytes less a key of 5 and the terminator leave a value
    // of 5.
    texts.push_back({std::move(key), ByteString(zero + 1, data.size() - keySize - 1)});
    return;
  }
  // The key's terminator, then the compression method, which is always 0.
  if (data.size() < keySize + 2 || data[keySize + 1] != 0) return;
  if (auto text = InflateText(data.subspan(keySize + 2), kLargestText))
    texts.push_back({std::move(key), std::move(*text)});
}

void TakeChunk(const uint8_t* type, ByteSpan data, bool& sawPhys, const PngBlobsReturned& returned,
               PngPrivateChunks& chunks) {
  ByteReader reader(data);
  if (IsType(type, "pHYs")) {
    // Only a resolution that the PNG codec takes too.
    if (data.size() == kPhysSize) sawPhys = true;
  } else if (IsType(type, "unIt")) {
    // The steps count only beside the resolution of a pHYs chunk.
    if (chunks.unit || !sawPhys || data.size() != 15 || !HasSignature(data, 9)) return;
    // Layout: four bytes for x, four for y, one for the unit, then the signature at 9, 15 in all.
    const float x = BigEndianFloat(reader);
    const float y = BigEndianFloat(reader);
    chunks.unit = PngUnit{x, y, reader.Read<uint8_t>()};
  } else if (IsType(type, "scAl")) {
    if (chunks.offset || data.size() != 8 || !HasSignature(data, 2)) return;
    // The two bytes are a two's complement number: FF FE reads as -2.
    chunks.offset = static_cast<int16_t>(reader.ReadBigEndian<uint16_t>());
  } else if (IsType(type, "usBd")) {
    if (chunks.significantBits || data.size() != 10 || !HasSignature(data, 4)) return;
    chunks.significantBits = reader.ReadBigEndian<uint32_t>();
  } else if (IsType(type, "tEXt") || IsType(type, "zTXt")) {
    TakeText(data, IsType(type, "zTXt"), chunks.texts);
  } else {
    for (int kind = 0; kind < kPngBlobKinds; ++kind) {
      if (IsType(type, kBlobTypes[kind])) TakeBlob(data, returned[kind], chunks.blobs[kind]);
    }
  }
}

bool IsPrivateType(const uint8_t* type) {
  for (const char* name : {"unIt", "scAl", "usBd", "pmTI", "qzEI", "qzEi"}) {
    if (IsType(type, name)) return true;
  }
  return false;
}

bool IsTakenType(const uint8_t* type) {
  return IsPrivateType(type) || IsType(type, "tEXt") || IsType(type, "zTXt") || IsType(type, "pHYs");
}

}  // namespace

bool PngPrivateChunks::AnyValue() const {
  // Texts are not counted here.
  return unit || offset || significantBits || blobs[0].present() || blobs[1].present() || blobs[2].present();
}

void ReadPngPrivateChunks(FILE* file, uint64_t fileSize, const PngBlobsReturned& returned,
                          PngPrivateChunks& chunks) {
  bool first = true;
  bool sawPhys = false;
  Vector<uint8_t> data;
  for (;;) {
    uint8_t header[8];
    // Expects the file to stand at the first chunk, just past the PNG signature; the position is
    // not restored on return.
    const off_t at = ftello(file);
    if (at < 0 || std::fread(header, 1, sizeof header, file) != sizeof header) return;
    const uint32_t length = ByteReader(ByteSpan(header, 4)).ReadBigEndian<uint32_t>();
    const uint8_t* type = header + 4;
    // Bytes left after the header, held at 0 instead of wrapping. With a 100-byte file and a
    // header at 80, 12 remain, so a chunk of 8 bytes plus its CRC just fits.
    const uint64_t rest = fileSize - std::min<uint64_t>(fileSize, static_cast<uint64_t>(at) + sizeof header);
    // What the codec itself will find damaged is left to it.
    if (length > kLargestChunk || uint64_t{length} + 4 > rest || IsType(type, "IDAT")) return;
    // IHDR must come first. A private chunk in its place is an error, while anything else ends the
    // walk quietly.
    if (first && !IsType(type, "IHDR")) {
      if (IsPrivateType(type)) throw QZ_ERROR_FILE_IO;
      return;
    }
    first = false;
    if (!IsTakenType(type)) {
      if (fseeko(file, static_cast<off_t>(length) + 4, SEEK_CUR) != 0) return;
      continue;
    }
    // Room for the CRC too; the test against rest has bounded the length by the file's size.
    data.resize(uint64_t{length} + 4);
    if (std::fread(data.data(), 1, data.size(), file) != data.size()) return;
    uLong crc = crc32(0, type, 4);
    crc = crc32(crc, data.data(), length);
    // The CRC covers type and data but not the length. A mismatch drops this chunk alone, and the
    // walk continues.
    if (crc != ByteReader(ByteSpan(data.data() + length, 4)).ReadBigEndian<uint32_t>()) continue;
    TakeChunk(type, ByteSpan(data.data(), length), sawPhys, returned, chunks);
  }
}

void WritePngPrivateChunks(const PngPrivateChunks& chunks, PngChunkWriter write, void* context) {
  // The reader takes unIt only after a pHYs chunk, so that one must be written earlier.
  if (chunks.unit) {
    ByteWriter data;
    data.WriteBigEndian<uint32_t>(std::bit_cast<uint32_t>(chunks.unit->stepX));
    data.WriteBigEndian<uint32_t>(std::bit_cast<uint32_t>(chunks.unit->stepY));
    data.Write<uint8_t>(chunks.unit->unit);
    data.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(kSignature), kSignatureSize));
    write(context, "unIt", data.bytes().data(), data.size());
  }
  if (chunks.offset) {
    ByteWriter data;
    data.WriteBigEndian<uint16_t>(static_cast<uint16_t>(*chunks.offset));
    data.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(kSignature), kSignatureSize));
    write(context, "scAl", data.bytes().data(), data.size());
  }
  if (chunks.significantBits) {
    ByteWriter data;
    data.WriteBigEndian<uint32_t>(*chunks.significantBits);
    data.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(kSignature), kSignatureSize));
    write(context, "usBd", data.bytes().data(), data.size());
  }
  for (int kind = 0; kind < kPngBlobKinds; ++kind) {
    const PngBlob& blob = chunks.blobs[kind];
    if (!blob.present()) continue;
    uLongf compressedSize = compressBound(blob.size);
    // compressBound gives the worst case; compress2 then lowers compressedSize to the real length,
    // and just that much is written.
    Vector<uint8_t> data(kBlobPrefixSize + compressedSize);
    ByteWriter prefix;
    prefix.WriteBigEndian<uint32_t>(blob.size);
    prefix.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(kSignature), kSignatureSize));
    std::memcpy(data.data(), prefix.bytes().data(), kBlobPrefixSize);
    const int result =
        compress2(data.data() + kBlobPrefixSize, &compressedSize, blob.data, blob.size, kBlobLevels[kind]);
    if (result == Z_MEM_ERROR) throw QZ_ERROR_OUT_OF_MEMORY;
    if (result != Z_OK) throw QZ_ERROR_FILE_IO;
    write(context, kBlobTypes[kind], data.data(), kBlobPrefixSize + compressedSize);
  }
}

void WritePngText(std::string_view key, std::string_view value, bool compressed, PngChunkWriter write,
                  void* context) {
  ByteWriter data;
  // The key must be non-empty and free of zero bytes, or TakeText would drop it or split it in the
  // wrong place.
  data.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  data.Write<uint8_t>(0);
  if (!compressed) {
    data.WriteBytes(ByteSpan(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
    write(context, "tEXt", data.bytes().data(), data.size());
    return;
  }
  // The compression method byte, which TakeText requires to be 0.
  data.Write<uint8_t>(0);
  uLongf compressedSize = compressBound(value.size());
  Vector<uint8_t> stream(compressedSize);
  const int result = compress2(stream.data(), &compressedSize, reinterpret_cast<const uint8_t*>(value.data()),
                               value.size(), Z_DEFAULT_COMPRESSION);
  if (result == Z_MEM_ERROR) throw QZ_ERROR_OUT_OF_MEMORY;
  if (result != Z_OK) throw QZ_ERROR_FILE_IO;
  data.WriteBytes(ByteSpan(stream.data(), compressedSize));
  write(context, "zTXt", data.bytes().data(), data.size());
}

}  // namespace qz
