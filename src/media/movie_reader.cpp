/*
 * Opens an AVI file and serves its pictures and texts by frame number. The constructor locks the
 * file, parses the headers, builds the index from them and then opens the module's decoder on the
 * same descriptor. ReadFrame asks the index which decoder picture a frame shows, while Text
 * bypasses the decoder and reads the chunk from the file into a buffer that the next call reuses.
 */
#include "media/movie_reader.h"

#include <cstring>

#include "media/avi_layout.h"
#include "media/movie_module.h"

namespace qz::media {
namespace {

MovieOpenFailure FailureOf(MovieResult result) {
  switch (result) {
    case MovieResult::kNotAvi:
      return MovieOpenFailure::kNotAvi;
    case MovieResult::kDamaged:
    // While opening, the end of the stream means that no first picture came out, so the file
    // counts as damaged.
    case MovieResult::kEndOfStream:
      return MovieOpenFailure::kDamaged;
    case MovieResult::kNoDecoder:
      return MovieOpenFailure::kNoDecoder;
    default:
      return MovieOpenFailure::kOther;
  }
}

}  // namespace

MovieReader::MovieReader(const char* path) {
  try {
    file_ = SharedFile::OpenForReading(path);
  } catch (KPLIBError_enum status) {
    const bool missing = status == QZ_ERROR_FILE_NOT_FOUND;
    throw MovieOpenError{missing ? MovieOpenFailure::kNotFound : MovieOpenFailure::kOther, status};
  }
  const MovieResult parsed = ReadAviHeaders(file_.fd(), headers_);
  if (parsed != MovieResult::kOk) throw MovieOpenError{FailureOf(parsed), QZ_ERROR_FILE_IO};
  index_ = AviIndex(file_.fd(), headers_);
  const MovieModuleTable* module = nullptr;
  try {
    module = &MovieModule(QZ_ERROR_DLL_NOT_FOUND);
  } catch (KPLIBError_enum) {
    throw MovieOpenError{MovieOpenFailure::kModuleMissing, QZ_ERROR_DLL_NOT_FOUND};
  }
  int32_t grey = 0;
  const MovieResult opened = module->openDecoder(file_.fd(), headers_.videoStream, &decoder_, &grey, &start_);
  if (opened != MovieResult::kOk) throw MovieOpenError{FailureOf(opened), QZ_ERROR_FILE_IO};
  // Either source is enough: the decoder's own pixel format, or a grey palette found in the
  // headers. ReadFrame sizes its pixels by this flag.
  grey_ = grey != 0 || headers_.greyPalette;
}

MovieReader::~MovieReader() {
  // A decoder exists only if the module was loaded, so this call returns the stored table and does
  // not throw.
  if (decoder_) MovieModule(QZ_ERROR_DLL_NOT_FOUND).closeDecoder(decoder_);
}

void MovieReader::ReadFrame(uint32_t frame, uint8_t* pixels, size_t stride) {
  // Frame numbers and decoder picture numbers can differ, through empty chunks and pictures held
  // back, so the index translates using where the first pictures came out.
  const std::optional<uint32_t> picture = index_.PictureOf(frame, start_);
  if (!picture) {
    const size_t rowBytes = size_t{headers_.width} * (grey_ ? 1 : 4);
    // Clearing row by row leaves any padding between the row's end and the stride untouched.
    for (uint32_t y = 0; y < headers_.height; ++y) std::memset(pixels + y * stride, 0, rowBytes);
    return;
  }
  const MovieModuleTable& module = MovieModule(QZ_ERROR_DLL_NOT_FOUND);
  const MoviePixels format = grey_ ? MoviePixels::kGrey8 : MoviePixels::kBgra32;
  if (module.decodeFrame(decoder_, *picture, format, headers_.width, headers_.height, pixels, stride) !=
      MovieResult::kOk) {
    throw QZ_ERROR_READING_AVI_FRAME;
  }
  if (!grey_ && headers_.bitCount != 32) {
    // The converter makes the fourth byte opaque; a stream without it has none.
    for (uint32_t y = 0; y < headers_.height; ++y) {
      uint8_t* row = pixels + y * stride;
      for (uint32_t x = 0; x < headers_.width; ++x) row[x * 4 + 3] = 0;
    }
  }
}

std::span<const uint8_t> MovieReader::Text(uint32_t frame) {
  const std::optional<AviChunk> chunk = index_.TextOf(frame);
  if (!chunk || chunk->size == 0) return {};
  // The chunk's header comes along, to check that the index points at this stream's chunk. A text that a
  // damaged index misplaces is lost, but not the picture beside it.
  const uint64_t bytes = sizeof(ChunkHeader) + uint64_t{chunk->size};
  // Testing the offset first keeps the subtraction from wrapping. In a file of 1000 bytes, a chunk
  // at 990 has 10 bytes left, so a longer one gives an empty text.
  if (chunk->offset > index_.fileSize() || bytes > index_.fileSize() - chunk->offset) return {};
  text_.resize(bytes);
  if (!ReadFileAt(file_.fd(), chunk->offset, text_.data(), text_.size())) throw QZ_ERROR_READING_AVI_FRAME;
  ChunkHeader header{};
  std::memcpy(&header, text_.data(), sizeof header);
  if (header.size != chunk->size || ChunkStream(header.id) != headers_.textStream) return {};
  return std::span<const uint8_t>(text_).subspan(sizeof header);
}

}  // namespace qz::media
