#include "serial/jpeg_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <jerror.h>

#include "core/guard.h"
#include "core/memory.h"
#include "sbk/checked.h"

namespace qz {
namespace {

[[noreturn]] void ThrowStatus(j_common_ptr info) { throw static_cast<JpegErrorHandler*>(info->err)->status; }

void Silent(j_common_ptr) {}

void Warn(j_common_ptr info, int level) {
  const auto& handler = *static_cast<JpegErrorHandler*>(info->err);
  if (level >= 0) return;
  const int code = handler.msg_code;
  if ((handler.truncationIsError || handler.damageIsError) && code == JWRN_JPEG_EOF) throw handler.status;
  if (handler.damageIsError && (code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
                                code == JWRN_ARITH_BAD_CODE || code == JWRN_MUST_RESYNC))
    throw handler.status;
}

// Grows a C heap block as the compressor fills it, and frees it unless the stream was finished.
struct GrowingDestination : jpeg_destination_mgr {
  static constexpr size_t kInitialSize = 4096;

  uint8_t* block = nullptr;
  size_t capacity = 0;

  ~GrowingDestination() { std::free(block); }

  static void Start(j_compress_ptr info) {
    auto& self = *static_cast<GrowingDestination*>(info->dest);
    self.block = static_cast<uint8_t*>(std::malloc(kInitialSize));
    if (!self.block) throw QZ_ERROR_OUT_OF_MEMORY;
    self.capacity = kInitialSize;
    self.next_output_byte = self.block;
    self.free_in_buffer = self.capacity;
  }

  static boolean Empty(j_compress_ptr info) {
    auto& self = *static_cast<GrowingDestination*>(info->dest);
    const size_t used = self.capacity;
    auto* grown = static_cast<uint8_t*>(std::realloc(self.block, used * 2));
    if (!grown) throw QZ_ERROR_OUT_OF_MEMORY;
    self.block = grown;
    self.capacity = used * 2;
    self.next_output_byte = grown + used;
    self.free_in_buffer = self.capacity - used;
    return TRUE;
  }

  static void Finish(j_compress_ptr) {}

  GrowingDestination() {
    init_destination = Start;
    empty_output_buffer = Empty;
    term_destination = Finish;
  }

  size_t used() const { return capacity - free_in_buffer; }
};

struct Compressor {
  JpegErrorHandler errors{QZ_ERROR_UNABLE_TO_WRITE_DATA};
  jpeg_compress_struct info{};

  Compressor() {
    info.err = &errors;
    jpeg_create_compress(&info);
  }
  ~Compressor() { jpeg_destroy_compress(&info); }
};

}  // namespace

JpegErrorHandler::JpegErrorHandler(KPLIBError_enum failure, bool truncation, bool damage)
    : jpeg_error_mgr{}, status(failure), truncationIsError(truncation), damageIsError(damage) {
  jpeg_std_error(this);
  error_exit = ThrowStatus;
  emit_message = Warn;
  output_message = Silent;
}

JpegDecoder::Holder::Holder(JpegErrorHandler& errors) {
  info.err = &errors;
  jpeg_create_decompress(&info);
}

JpegDecoder::JpegDecoder(std::span<const uint8_t> data, bool truncationIsError)
    : errors_(QZ_ERROR_UNABLE_TO_READ_DATA, truncationIsError), holder_(errors_) {
  if (data.empty()) throw QZ_ERROR_UNABLE_TO_READ_DATA;
  jpeg_mem_src(&holder_.info, data.data(), data.size());
  jpeg_read_header(&holder_.info, TRUE);
}

void JpegDecoder::ReadRows(uint8_t* origin, ptrdiff_t stride) {
  jpeg_decompress_struct& info = holder_.info;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = origin + static_cast<ptrdiff_t>(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
}

namespace {

// Grey samples go to the library as its raw data, a band of eight rows at a time, without its colour
// conversion and downsampling, which for grey only copy them byte by byte. What those steps would give is
// kept: rows as wide as the whole blocks, the last pixel repeated to the right, and the last row repeated
// below the picture.
void WriteGreyRows(jpeg_compress_struct& info, const JpegInput& input) {
  info.raw_data_in = TRUE;
  jpeg_start_compress(&info, TRUE);
  const jpeg_component_info& grey = info.comp_info[0];
  const auto paddedWidth = static_cast<size_t>(grey.width_in_blocks) * DCTSIZE;
  const auto width = static_cast<size_t>(input.width);
  const int band = grey.v_samp_factor * DCTSIZE;
  // Rows narrower than their blocks are copied and widened; the others are read where they are.
  Vector<JSAMPLE> widened(paddedWidth == width ? 0 : paddedWidth * static_cast<size_t>(band));
  Vector<JSAMPROW> rows(static_cast<size_t>(band));
  for (int first = 0; first < input.height; first += band) {
    for (int r = 0; r < band; ++r) {
      const int y = std::min(first + r, input.height - 1);
      const uint8_t* row = input.origin + static_cast<ptrdiff_t>(y) * input.stride;
      if (widened.empty()) {
        rows[r] = const_cast<JSAMPROW>(row);
        continue;
      }
      JSAMPLE* copy = widened.data() + static_cast<size_t>(r) * paddedWidth;
      std::memcpy(copy, row, width);
      std::memset(copy + width, row[width - 1], paddedWidth - width);
      rows[r] = copy;
    }
    JSAMPARRAY planes[1] = {rows.data()};
    jpeg_write_raw_data(&info, planes, static_cast<JDIMENSION>(band));
  }
}

}  // namespace

JpegStream EncodeJpeg(const JpegInput& input, int quality) {
  Compressor compressor;
  GrowingDestination destination;
  jpeg_compress_struct& info = compressor.info;
  info.dest = &destination;
  info.image_width = static_cast<JDIMENSION>(input.width);
  info.image_height = static_cast<JDIMENSION>(input.height);
  info.input_components = input.colour ? 4 : 1;
  info.in_color_space = input.colour ? JCS_EXT_BGRA : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  if (input.colour) {
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      // The library takes rows as writable, but only reads them.
      auto* row =
          const_cast<JSAMPROW>(input.origin + static_cast<ptrdiff_t>(info.next_scanline) * input.stride);
      jpeg_write_scanlines(&info, &row, 1);
    }
  } else {
    WriteGreyRows(info, input);
  }
  jpeg_finish_compress(&info);
  return {std::exchange(destination.block, nullptr), destination.used()};
}

}  // namespace qz
