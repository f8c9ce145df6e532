// The JPEG library behind the library's own error handling: any failure inside it throws a status, so that
// it unwinds to the export, and its messages go nowhere.
#pragma once

#include <cstdio>
// The JPEG library's header needs <cstdio> first.
#include <jpeglib.h>

#include <cstdint>
#include <span>

#include "qzocore/status.h"

namespace qz {

// Fails with `status` on every error of the JPEG library, and on a stream that ends too soon, which the
// library only warns of, when `truncationIsError`. With `damageIsError` it also fails on the warnings of
// damaged data, after which the library would go on with filler: a cut stream, a marker inside the coded
// data, a bad Huffman or arithmetic code, and a lost restart marker.
struct JpegErrorHandler : jpeg_error_mgr {
  explicit JpegErrorHandler(KPLIBError_enum status, bool truncationIsError = false,
                            bool damageIsError = false);
  KPLIBError_enum status;
  bool truncationIsError;
  bool damageIsError;
};

// A decompressor over bytes in memory whose header has been read.
class JpegDecoder {
 public:
  explicit JpegDecoder(std::span<const uint8_t> data, bool truncationIsError = false);
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  jpeg_decompress_struct& info() { return holder_.info; }
  int width() const { return static_cast<int>(holder_.info.image_width); }
  int height() const { return static_cast<int>(holder_.info.image_height); }

  // Writes the rows of the output, row r at `origin + r * stride`, then finishes.
  void ReadRows(uint8_t* origin, ptrdiff_t stride);

 private:
  // Destroys the decompressor however the constructor ends.
  struct Holder {
    explicit Holder(JpegErrorHandler& errors);
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { jpeg_destroy_decompress(&info); }
    jpeg_decompress_struct info{};
  };

  JpegErrorHandler errors_;
  Holder holder_;
};

// The stream that `EncodeJpeg` writes, in a C heap block that the caller frees with `free`.
struct JpegStream {
  uint8_t* data;
  uint64_t size;
};

struct JpegInput {
  const uint8_t* origin;  // the first pixel of the first row
  ptrdiff_t stride;       // bytes from row to row
  int width;
  int height;
  bool colour;  // 4-byte BGRA pixels, else one grey byte
};

// A baseline stream of quality 1 to 100 with the slow integer transform and all tables written. A failure
// of the library, such as a side above 65500, is QZ_ERROR_UNABLE_TO_WRITE_DATA; nothing is left allocated.
JpegStream EncodeJpeg(const JpegInput& input, int quality);

}  // namespace qz
