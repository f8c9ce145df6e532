// The functions of the run-time module that holds the movie codecs. The library never links the codec
// libraries itself: it loads the module beside it on the first movie call and reaches it through this table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::media {

// What a module function reports. The library turns it into its own status.
enum class MovieResult : int32_t {
  kOk = 0,
  kNotAvi,     // The file is not a RIFF AVI file.
  kDamaged,    // Its headers or data cannot be read.
  kNoDecoder,  // No decoder takes the video stream.
  kNoEncoder,  // No encoder takes the codec, the size or the pixels.
  kNoMemory,
  kEndOfStream,  // The stream ends before the frame asked for.
  kFailed,
};

// The pixels that cross the table: one grey byte, or four bytes blue, green, red, spare.
enum class MoviePixels : int32_t { kGrey8 = 0, kBgra32 = 1 };

// Where the decoder's first pictures come out, as places among the video stream's chunks, empty ones
// included: the chunk that brought the first picture out, and the one that brought the second; the place
// after the first where the decoder gives the second after the last chunk, gives none, or brought the first
// out of the chunk that holds it.
struct MovieStart {
  uint32_t firstChunk;
  uint32_t secondChunk;
};

struct MovieDecoder;
struct MovieEncoder;

struct MovieModuleTable {
  uint32_t version;

  // Opens the AVI file on `fd`, which stays the caller's, and decodes its first picture. `videoStream` is
  // the stream's place in the file's stream list. `grey` receives whether the pictures are grey, and
  // `start` where the first two pictures come out. The decoder reads the video stream alone and moves the
  // file position of `fd`, which others read with pread.
  MovieResult (*openDecoder)(int fd, int32_t videoStream, MovieDecoder** decoder, int32_t* grey,
                             MovieStart* start);
  // Decodes picture `frame` into `pixels`: `height` rows of `stride` bytes, top row first. Each chunk that
  // holds data brings one picture out of the decoder, which numbers it by that chunk's place counted from
  // `start.firstChunk`: where the decoder holds pictures back to put them in order, that is a later chunk
  // than the picture's own, and an empty chunk, which brings none, leaves its number out. The pictures that
  // the decoder gives after the last chunk count on from the one before. A picture of another size than
  // `width` x `height` is kDamaged, and nothing is written.
  MovieResult (*decodeFrame)(MovieDecoder* decoder, uint32_t frame, MoviePixels format, uint32_t width,
                             uint32_t height, uint8_t* pixels, size_t stride);
  void (*closeDecoder)(MovieDecoder* decoder);

  // An encoder for the codec `fourcc`, fed with `format` pixels. `quantiser` 1..31, or 0 for the codec's
  // default. `rate` / `scale` frames a second, as the stream header gives them, is the clock of codecs that
  // carry one. Every frame it makes is a key frame.
  MovieResult (*openEncoder)(uint32_t fourcc, int32_t width, int32_t height, MoviePixels format,
                             int32_t quantiser, uint32_t rate, uint32_t scale, MovieEncoder** encoder);
  // The bytes that follow the bitmap header in the stream format; may be empty.
  void (*encoderExtradata)(MovieEncoder* encoder, const uint8_t** data, size_t* size);
  // Encodes one picture (rows of `stride` bytes, top row first). The packet is valid until the next call.
  MovieResult (*encodeFrame)(MovieEncoder* encoder, const uint8_t* pixels, size_t stride,
                             const uint8_t** packet, size_t* size);
  void (*closeEncoder)(MovieEncoder* encoder);
};

inline constexpr uint32_t kMovieModuleVersion = 4;
inline constexpr const char* kMovieModuleName = "libqzmovie.so";
inline constexpr const char* kMovieModuleEntry = "QzMovieModuleTable";

}  // namespace qz::media
