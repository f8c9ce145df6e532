// JPEG streams written by the JPEG library itself, for the tests of our decoders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <vector>
// The JPEG library's header needs <cstdio> first.
#include <jpeglib.h>

namespace qz::test {

// The rows of `mat`, of `components` samples in `space`, compressed with the library's defaults, which
// `adjust` may change before compression starts.
inline std::vector<uint8_t> LibraryJpeg(const cv::Mat& mat, J_COLOR_SPACE space, int components,
                                        void (*adjust)(jpeg_compress_struct&) = nullptr) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = mat.cols;
  info.image_height = mat.rows;
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  if (adjust) adjust(info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(mat.ptr(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> stream(buffer, buffer + size);
  std::free(buffer);
  return stream;
}

}  // namespace qz::test
