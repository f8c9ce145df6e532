// Saving a caller's packed pixels to a file without making an image of them.
#include <cstring>
#include <string_view>

#include "core/guard.h"
#include "core/image/lifecycle.h"
#include "core/image/pixel_types.h"
#include "core/settings/settings.h"
#include "core/thread_core.h"
#include "fileio/file_types.h"
#include "qzocore/environment.h"
#include "qzocore/host.h"
#include "qzocore/image_files.h"
#include "sbk/checked.h"
#include "sbk/text.h"

namespace qz {
namespace {

// The colour formats of the caller's buffer.
enum ColorFormat : int32_t {
  kColorFormatRgb = 0,
  kColorFormatBitFields = 4,
  kColorFormatPacked24 = 13,
  kColorFormatByDepth = 17,
};

// The flags of the record that describes the buffer.
constexpr uint32_t kWordPixelsFlag = 2;

struct BufferKind {
  ImageType type;
  uint32_t flags;
  bool threeBytePixels;  // blue, green, red, unpacked into RGB32 before writing
};

BufferKind KindOf(int32_t format, uint32_t bits) {
  constexpr BufferKind kRgb{QZ_IMAGE_RGB32, 0, false};
  constexpr BufferKind kPacked{QZ_IMAGE_RGB32, 0, true};
  switch (format) {
    case kColorFormatRgb:
      if (bits == 32) return kRgb;
      break;
    case kColorFormatBitFields:
      // Fewer than 32 bits but not 24 would be read as 4 bytes a pixel, past the caller's buffer.
      if (bits == 24) return kPacked;
      if (bits >= 32) return kRgb;
      break;
    case kColorFormatPacked24:
      if (bits == 24) return kPacked;
      break;
    case kColorFormatByDepth:
      if (bits == 8) return {QZ_IMAGE_U8, 0, false};
      if (bits > 8 && bits <= 16) return {QZ_IMAGE_I16, kWordPixelsFlag, false};
      if (bits > 16 && bits <= 32) return bits == 24 ? kPacked : kRgb;
      if (bits > 32) return {QZ_IMAGE_RGBU64, 0, false};
      break;
    default:
      break;
  }
  throw static_cast<KPLIBError_enum>(QZ_BUFFER_UNSUPPORTED_DEPTH);
}

// 3-byte pixels, row after row, as RGB32 pixels with a zero fourth byte.
AutoKPImage Unpacked(const uint8_t* pixels, int32_t width, int32_t height) {
  AutoKPImage image = MakeImage({QZ_IMAGE_RGB32, width, height, 0});
  const uint64_t rowBytes = uint64_t{static_cast<uint32_t>(width)} * 3;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = pixels + rowBytes * static_cast<uint32_t>(y);
    auto* to = static_cast<uint8_t*>(image->pixels) + ptrdiff_t{image->lineWidth} * 4 * y;
    for (int32_t x = 0; x < width; ++x, from += 3, to += 4) {
      std::memcpy(to, from, 3);
      to[3] = 0;
    }
  }
  return image;
}

int32_t WriteByExtension(const Image& image, const char* path, const char* extension) {
  const auto is = [&](const char* name) { return sbk::CompareStringNoCase(extension, name) == 0; };
  if (is("BMP")) return WriteImageEx(&image, path, nullptr, kFileIndexBmp, nullptr);
  if (is("TIF") || is("TIFF")) {
    // Grey is tagged "zero is black", as the other formats show it.
    constexpr uint32_t kTiffOptions[] = {1, 0, 1, 0};
    return WriteImage(&image, path, kTiffOptions, "TIFF", nullptr);
  }
  if (is("PNG")) {
    constexpr uint32_t kPngOptions[] = {100, 0};
    return WriteImageEx(&image, path, kPngOptions, kFileIndexPng, nullptr);
  }
  if (is("JPG") || is("JPEG")) {
    constexpr uint32_t kJpegOptions[] = {8, 750};
    return WriteImageEx(&image, path, kJpegOptions, kFileIndexJpeg, nullptr);
  }
  return QZ_BUFFER_UNKNOWN_EXTENSION;
}

int32_t BufferStatus(int32_t status) {
  switch (status) {
    case QZ_OK:
    case QZ_BUFFER_UNKNOWN_EXTENSION:
      return status;
    case QZ_ERROR_OUT_OF_MEMORY:
      return QZ_BUFFER_OUT_OF_MEMORY;
    case QZ_ERROR_INVALID_IMAGE_TYPE:
    case QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE:
      return QZ_BUFFER_UNSUPPORTED_DEPTH;
    default:
      return QZ_BUFFER_WRITE_FAILED;
  }
}

int32_t SaveBuffer(const char* path, const void* pixels, uint32_t bits, int32_t format, uint32_t width,
                   uint32_t height) {
  if (!path) return QZ_BUFFER_NO_PATH;
  if (!pixels) return QZ_BUFFER_NO_PIXELS;
  const std::string_view name(path);
  const size_t stop = name.rfind('.');
  if (stop == std::string_view::npos) return QZ_BUFFER_UNKNOWN_EXTENSION;
  const BufferKind kind = KindOf(format, bits);
  return BufferStatus(StatusOf([&] {
    const auto columns = CheckedCast<int32_t>(width, QZ_ERROR_OUT_OF_MEMORY);
    const auto rows = CheckedCast<int32_t>(height, QZ_ERROR_OUT_OF_MEMORY);
    const char* extension = path + stop + 1;
    if (kind.threeBytePixels) {
      const AutoKPImage image = Unpacked(static_cast<const uint8_t*>(pixels), columns, rows);
      return WriteByExtension(*image, path, extension);
    }
    const Image record = DescribePixels(const_cast<void*>(pixels), kind.type, columns, rows, kind.flags);
    return WriteByExtension(record, path, extension);
  }));
}

}  // namespace
}  // namespace qz

int32_t Gen_SaveBuffer(const char* path, const void* pixels, uint32_t bitsPerPixel, int32_t colorFormat,
                       uint32_t width, uint32_t height) {
  SetThreadCore(qz::kCThreadCore);
  return qz::StatusOf([&] {
    qz::InitSettingsOnce();
    return qz::SaveBuffer(path, pixels, bitsPerPixel, colorFormat, width, height);
  });
}
