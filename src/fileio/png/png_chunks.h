// The library's private PNG chunks, and the text chunks, as this library reads and writes them.
//
//   unIt  x step (f32), y step (f32), unit (u8), "QZQUOR"
//   scAl  signed offset (i16), "QZQUOR"
//   usBd  significant bits (u32), "QZQUOR"
//   pmTI, qzEI, qzEi  payload length L (u32), "QZQUOR", zlib stream of the L payload bytes
//
// Numbers are big-endian. The chunks are taken only from before the image data, each kind once, and only
// when their length, CRC and signature are right; a damaged chunk is dropped.
//
// Private chunks never fail a read, with one exception: a reader that returns a blob's payload to its caller
// fails with QZ_ERROR_OUT_OF_MEMORY when there is no memory to inflate it, rather than lose it. A blob that
// the reader does not return is only checked, without memory for its payload, and dropped when even that
// memory is lacking.
#pragma once

#include <array>
#include <cstdio>
#include <optional>

#include "core/extrainfo/custom_data.h"
#include "core/memory.h"

namespace qz {

struct PngUnit {
  float stepX;
  float stepY;
  uint8_t unit;
};

enum PngBlobKind { kPngTemplateBlob = 0, kPngFirstExtraInfoBlob = 1, kPngSecondExtraInfoBlob = 2 };
inline constexpr int kPngBlobKinds = 3;

struct PngBlob {
  Block<uint8_t> owned;           // a payload read from a file
  const uint8_t* data = nullptr;  // null for a blob of a file that was checked and not kept
  uint32_t size = 0;
  bool present() const { return size != 0; }
};

// Which blobs, by `PngBlobKind`, a reader returns to its caller.
using PngBlobsReturned = std::array<bool, kPngBlobKinds>;

struct PngText {
  ByteString key;
  ByteString value;
};

// What a file carries beside the standard chunks.
struct PngPrivateChunks {
  std::optional<PngUnit> unit;
  std::optional<int16_t> offset;
  std::optional<uint32_t> significantBits;
  PngBlob blobs[kPngBlobKinds];
  Vector<PngText> texts;  // in file order

  bool AnyValue() const;
};

// Reads the chunks from the file's position, just after the signature, up to the first image data. The
// payloads of the blobs in `returned` are kept; the others are only checked. A private chunk before the
// header is QZ_ERROR_FILE_IO.
void ReadPngPrivateChunks(FILE* file, uint64_t fileSize, const PngBlobsReturned& returned,
                          PngPrivateChunks& chunks);

// Writes one chunk: `write(type, data, size)`.
using PngChunkWriter = void (*)(void* context, const char* type, const uint8_t* data, size_t size);

// The private chunks that are present, in the order unIt, scAl, usBd, pmTI, qzEI, qzEi.
void WritePngPrivateChunks(const PngPrivateChunks& chunks, PngChunkWriter write, void* context);

// A text chunk: tEXt, or zTXt when `compressed`. The value goes in as it is, zero bytes included.
void WritePngText(std::string_view key, std::string_view value, bool compressed, PngChunkWriter write,
                  void* context);

}  // namespace qz
