// The records of a RIFF AVI file, as they lie in it (little-endian, packed).
#pragma once

#include <cstdint>

namespace qz::media {

constexpr uint32_t FourCC(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

inline constexpr uint32_t kRiff = FourCC("RIFF");
inline constexpr uint32_t kList = FourCC("LIST");
inline constexpr uint32_t kAvi = FourCC("AVI ");
inline constexpr uint32_t kHeaderList = FourCC("hdrl");
inline constexpr uint32_t kStreamList = FourCC("strl");
inline constexpr uint32_t kMainHeader = FourCC("avih");
inline constexpr uint32_t kStreamHeader = FourCC("strh");
inline constexpr uint32_t kStreamFormat = FourCC("strf");
inline constexpr uint32_t kMovieList = FourCC("movi");
inline constexpr uint32_t kIndex = FourCC("idx1");
inline constexpr uint32_t kVideoType = FourCC("vids");
inline constexpr uint32_t kTextType = FourCC("txts");
inline constexpr uint32_t kUncompressedHandler = FourCC("DIB ");
inline constexpr uint32_t kUncompressedChunk = FourCC("00db");
inline constexpr uint32_t kCompressedChunk = FourCC("00dc");
inline constexpr uint32_t kTextChunk = FourCC("01tx");
inline constexpr uint32_t kJunk = FourCC("JUNK");
// The extensions for files past 2 GiB: further RIFF lists, and an index of indexes in each stream list.
inline constexpr uint32_t kExtendedAvi = FourCC("AVIX");
inline constexpr uint32_t kSuperIndex = FourCC("indx");
inline constexpr uint32_t kExtendedHeaderList = FourCC("odml");
inline constexpr uint32_t kExtendedHeader = FourCC("dmlh");

// The standard index of stream n is "ix" followed by n in two decimal digits.
constexpr uint32_t StandardIndexId(uint32_t stream) {
  return FourCC("ix00") + (stream / 10 << 16) + (stream % 10 << 24);
}

inline constexpr uint32_t kHasIndex = 0x10;          // avih flags: the file ends in "idx1".
inline constexpr uint32_t kKeyFrameFlag = 0x10;      // idx1 flags.
inline constexpr uint8_t kIndexOfIndexes = 0;        // The type of a super index.
inline constexpr uint8_t kIndexOfChunks = 1;         // The type of a standard index.
inline constexpr uint32_t kNotAKeyFrame = 1u << 31;  // In the size of a standard index entry.

struct ChunkHeader {
  uint32_t id;
  uint32_t size;
};

struct MainHeader {
  uint32_t microSecondsPerFrame;
  uint32_t maxBytesPerSecond;
  uint32_t paddingGranularity;
  uint32_t flags;
  uint32_t totalFrames;
  uint32_t initialFrames;
  uint32_t streams;
  uint32_t suggestedBufferSize;
  uint32_t width;
  uint32_t height;
  uint32_t reserved[4];
};

struct StreamHeader {
  uint32_t type;
  uint32_t handler;
  uint32_t flags;
  uint16_t priority;
  uint16_t language;
  uint32_t initialFrames;
  uint32_t scale;
  uint32_t rate;
  uint32_t start;
  uint32_t length;
  uint32_t suggestedBufferSize;
  uint32_t quality;
  uint32_t sampleSize;
  int16_t frame[4];
};

struct BitmapHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t coloursUsed;
  uint32_t coloursImportant;
};

// The format block of a text stream.
struct TextFormat {
  uint32_t version;
  uint32_t sampleBufferSize;  // The largest text + 2.
  uint32_t reserved;
};

struct IndexEntry {
  uint32_t id;
  uint32_t flags;
  uint32_t offset;  // From the "movi" of the movie list.
  uint32_t size;
};

// An "indx" chunk: this header, then `longsPerEntry` x 4 bytes for each standard index of the stream.
struct SuperIndexHeader {
  uint16_t longsPerEntry;
  uint8_t subType;
  uint8_t type;  // kIndexOfIndexes
  uint32_t entriesInUse;
  uint32_t chunkId;  // The chunks that the standard indexes list.
  uint32_t reserved[3];
};

struct SuperIndexEntry {
  uint64_t offset;    // Of the standard index's chunk header, from the start of the file.
  uint32_t size;      // Of the standard index, its chunk header included.
  uint32_t duration;  // In the stream's ticks: here, its chunks.
};

// An "ix##" chunk, one for each stream in each RIFF list: this header, then an entry for each chunk.
struct [[gnu::packed]] StandardIndexHeader {
  uint16_t longsPerEntry;
  uint8_t subType;
  uint8_t type;  // kIndexOfChunks
  uint32_t entriesInUse;
  uint32_t chunkId;
  uint64_t baseOffset;  // The entries' offsets are from here.
  uint32_t reserved;
};

struct StandardIndexEntry {
  uint32_t offset;  // Of the chunk's data, past its header.
  uint32_t size;    // Of the data, and kNotAKeyFrame.
};

// The "dmlh" chunk of the "odml" list.
struct ExtendedHeader {
  uint32_t totalFrames;  // In all RIFF lists; the main header counts only the first.
  uint32_t future[61];
};

static_assert(sizeof(SuperIndexHeader) == 24 && sizeof(SuperIndexEntry) == 16 &&
                  sizeof(StandardIndexHeader) == 24 && sizeof(StandardIndexEntry) == 8 &&
                  sizeof(ExtendedHeader) == 248,
              "extended file layout");
static_assert(sizeof(MainHeader) == 56 && sizeof(StreamHeader) == 56 && sizeof(BitmapHeader) == 40 &&
                  sizeof(TextFormat) == 12 && sizeof(IndexEntry) == 16,
              "file layout");

inline constexpr uint32_t kTextVersion = 0x00070100;
inline constexpr uint32_t kOldTextVersion = 0x00070000;
inline constexpr uint8_t kTextMark = 0x43;

}  // namespace qz::media
