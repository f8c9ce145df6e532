/*
 * Packs an image into one bit per pixel for a remote record and expands it again, so a grey 7
 * comes back as 255. Both directions share one layout: each row starts on a byte boundary, leaves
 * out the border, and keeps its leftmost pixel in the lowest bit. `Check` must pass before
 * `Decompress`, which reads the packed rows without testing the size itself.
 */
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/guard.h"
#include "core/image/owned_image.h"
#include "core/image/pixel_view.h"
#include "pixel/convert/convert.h"
#include "qzocore/image_pixels.h"
#include "sbk/checked.h"
#include "serial/compressor_kinds.h"

namespace qz {
namespace {

uint64_t RowBytes(int64_t width) { return static_cast<uint64_t>(DivideRoundingUp<int64_t>(width, 8)); }

struct FreeDeleter {
  void operator()(uint8_t* block) const { std::free(block); }
};

void PackRow(std::span<const uint8_t> pixels, uint8_t* out) {
  const size_t whole = pixels.size() / 8;
  for (size_t i = 0; i < whole; ++i) {
    const uint8_t* p = pixels.data() + 8 * i;
    uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit) bits |= static_cast<uint8_t>((p[bit] != 0) << bit);
    out[i] = bits;
  }
  // A row of 10 pixels fills one byte and leaves 2 pixels for this one, whose 6 high bits stay 0.
  if (const size_t rest = pixels.size() % 8; rest != 0) {
    uint8_t bits = 0;
    for (size_t bit = 0; bit < rest; ++bit)
      bits |= static_cast<uint8_t>((pixels[8 * whole + bit] != 0) << bit);
    out[whole] = bits;
  }
}

void UnpackRow(const uint8_t* in, std::span<uint8_t> pixels) {
  for (size_t x = 0; x < pixels.size(); ++x) pixels[x] = (in[x / 8] >> (x % 8)) & 1 ? 255 : 0;
}

}  // namespace

void BinCompression::Compress(RemoteImageRecord& record, int32_t, const Image& source) const {
  const uint64_t rowBytes = RowBytes(source.width);
  const uint64_t size = SaturatingMul(rowBytes, static_cast<uint64_t>(source.height));
  // The record's size field has 32 bits. The saturating product keeps an overflow from wrapping to
  // a small size that would pass here.
  if (size > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  // An image without pixels still asks for one byte: malloc(0) may return null, which would pass
  // for a lack of memory.
  std::unique_ptr<uint8_t, FreeDeleter> packed(
      static_cast<uint8_t*>(std::malloc(std::max<uint64_t>(size, 1))));
  if (!packed) throw QZ_ERROR_OUT_OF_MEMORY;

  std::optional<OwnedImage> grey;
  const Image* image = &source;
  if (source.pixelType != QZ_IMAGE_U8) {
    grey.emplace(ImageShape{QZ_IMAGE_U8, source.width, source.height, source.border}, ImageOptions{});
    ConvertImage(source, *grey);
    image = &*grey;
  }
  const auto pixels = PixelsOf<uint8_t>(*image);
  for (int y = 0; y < pixels.height(); ++y) PackRow(pixels.row(y), packed.get() + y * rowBytes);

  record.pixelType = QZ_IMAGE_U8;
  // The record owns the malloc block from here on.
  record.pixelData = packed.release();
  record.pixelDataSize = static_cast<uint32_t>(size);
}

void BinCompression::Check(const RemoteImageRecord& record, int32_t) const {
  if (record.pixelType != QZ_IMAGE_U8) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  // 10 x 3 pixels need 2 * 3 = 6 bytes; a longer block is accepted.
  if (SaturatingMul(RowBytes(record.width), static_cast<uint64_t>(record.height)) > record.pixelDataSize)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
}

void BinCompression::Decompress(Image& destination, const RemoteImageRecord& record, int32_t) const {
  ThrowIfFailed(ClearBorder(&destination));
  const auto* packed = static_cast<const uint8_t*>(record.pixelData);
  const uint64_t rowBytes = RowBytes(record.width);
  const auto pixels = PixelsOf<uint8_t>(destination);
  for (int y = 0; y < pixels.height(); ++y) UnpackRow(packed + y * rowBytes, pixels.row(y));
}

// The flag has no effect: even a call that sets finds its quality overwritten with the full one.
void BinCompression::Parameters(uint32_t* quality, bool) { ReportFullQuality(quality); }

}  // namespace qz
