// Reading an AVI file: our own header parser, and the movie module for chunks, index and pictures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/avi_headers.h"
#include "media/avi_index.h"
#include "media/shared_file.h"

namespace qz::media {

// How the opening of a movie failed, for the caller to turn into its own status.
enum class MovieOpenFailure { kNotFound, kNotAvi, kDamaged, kNoDecoder, kModuleMissing, kOther };

struct MovieOpenError {
  MovieOpenFailure failure;
  KPLIBError_enum fileStatus;  // For kNotFound and kOther: the status of the file system's answer.
};

class MovieReader {
 public:
  // Opens the file at `path`, a plain file name, shared for reading. Throws `MovieOpenError`.
  explicit MovieReader(const char* path);
  MovieReader(const MovieReader&) = delete;
  MovieReader& operator=(const MovieReader&) = delete;
  ~MovieReader();

  const AviHeaders& headers() const { return headers_; }
  // Grey pictures: a grey pixel format, or 8 bits with a grey ramp palette.
  bool grey() const { return grey_; }

  // Decodes frame `frame` into rows of `stride` bytes, top row first: one byte per pixel for grey pictures,
  // else blue, green, red and a fourth byte that is 0 unless the stream has 32 bits. A frame stored as an
  // empty chunk shows the picture before it, and is black before the first picture. Throws
  // QZ_ERROR_READING_AVI_FRAME when the frame cannot be decoded.
  void ReadFrame(uint32_t frame, uint8_t* pixels, size_t stride);
  // The text sample of `frame`, read from the file now; empty without one, and where the index names a chunk
  // that is not there. Valid until the next call. Throws QZ_ERROR_READING_AVI_FRAME when the file cannot be
  // read.
  std::span<const uint8_t> Text(uint32_t frame);

 private:
  SharedFile file_;
  AviHeaders headers_;
  AviIndex index_;
  std::vector<uint8_t> text_;
  MovieDecoder* decoder_ = nullptr;
  MovieStart start_{};  // Where the decoder's first pictures come out.
  bool grey_ = false;
};

}  // namespace qz::media
