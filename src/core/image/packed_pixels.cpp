/*
 * Copies pixels between an image, whose lines may have padding and a border, and packed rows
 * without gaps. Both directions treat the image as rows of bytes, so one copy serves all pixel
 * types. Copying out covers a rectangle clamped to the image, while copying in first resizes the
 * image to the data. The array export sizes its array itself; for the pointer export, the caller
 * provides the bytes that `DetermineArraySize` reports.
 */
#include "core/image/packed_pixels.h"

#include <algorithm>

#include "core/array.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/image/pixel_view.h"
#include "core/image/resize.h"
#include "qzocore/image_pixels.h"

namespace qz {
namespace {

PixelView<const uint8_t> BytesWithin(const Image& image, const QzRect* rect) {
  const auto [left, top, right, bottom] = ClampedRect(image, rect);
  const int pixelSize = BytesPerPixel(image.pixelType);
  // Columns are scaled to bytes and lines are not: with two-byte pixels, left 2 and right 5 give 6
  // bytes from byte 4.
  return BytesOf(image).Window(left * pixelSize, top, (right - left) * pixelSize, bottom - top);
}

void Pack(PixelView<const uint8_t> part, void* buffer) {
  CopyRows(part,
           PixelView(static_cast<uint8_t*>(NonNull(buffer)), part.width(), part.height(), part.width()));
}

// `data` may be null if the extent is empty.
void Unpack(const void* data, ArrayExtent extent, Image& image) {
  const auto width = CheckedCast<int32_t>(extent.columns, QZ_ERROR_CONTAINER_LIMIT_INT32);
  const auto height = CheckedCast<int32_t>(extent.rows, QZ_ERROR_CONTAINER_LIMIT_INT32);
  // Comes before the resize, so a refused call leaves the image as it was.
  if (width > 0 && height > 0 && !data) throw QZ_ERROR_NULL_POINTER;
  Resize(image, width, height);
  const PixelView<uint8_t> rows = BytesOf(image);
  // The bytes are copied unconverted, so the data must already have the image's pixel type.
  CopyRows(PixelView(static_cast<const uint8_t*>(data), rows.width(), rows.height(), rows.width()), rows);
  // This only marks; a registered image drops what is marked when its last exclusive hold ends.
  MarkGeometryInfoForDisposal(image);
}

}  // namespace

QzRect ClampedRect(const Image& image, const QzRect* rect) {
  if (!rect) return {0, 0, image.width, image.height};
  // The edges may come in either order: left 10 and right 4 in an image 8 wide become 4 and 8. A
  // rectangle wholly outside collapses to an empty one.
  const auto [left, right] = std::minmax(rect->left, rect->right);
  const auto [top, bottom] = std::minmax(rect->top, rect->bottom);
  return {std::clamp(left, 0, image.width), std::clamp(top, 0, image.height),
          std::clamp(right, 0, image.width), std::clamp(bottom, 0, image.height)};
}

void CopyToArray(const Image& image, Array2D_struct& array, const QzRect* rect) {
  const PixelView<const uint8_t> part = BytesWithin(image, rect);
  const int pixelSize = BytesPerPixel(image.pixelType);
  // Also done for an empty part, so the array does not keep its former extent.
  ResizeArray(array, pixelSize,
              {static_cast<uint32_t>(part.height()), static_cast<uint32_t>(part.width() / pixelSize)});
  if (!part.empty()) Pack(part, ArrayData(array));
}

}  // namespace qz

using namespace qz;

int32_t ConvertToArray(const Image* image, Array2D_struct* array, const QzRect* rect) {
  return Guarded([&] { CopyToArray(Required(image), Required(array, QZ_ERROR_MEMORY), rect); });
}

int32_t ConvertToArrayPtr(const Image* image, void* buffer, const QzRect* rect) {
  return Guarded([&] {
    const PixelView<const uint8_t> part = BytesWithin(Required(image), rect);
    // With an empty part, `buffer` is not looked at and may be null.
    if (!part.empty()) Pack(part, buffer);
  });
}

int32_t DetermineArraySize(const Image* image, const QzRect* rect, uint64_t* bytes) {
  return Guarded([&] {
    const PixelView<const uint8_t> part = BytesWithin(Required(image), rect);
    // The view's width is already in bytes, so the pixel size does not enter again.
    Required(bytes) = SaturatingMul(part.width(), part.height());
  });
}

int32_t CopyFromArray(Image* image, const Array2D_struct* array) {
  return Guarded([&] {
    const ArrayExtent extent = ArraySize(Required(array, QZ_ERROR_MEMORY));
    Unpack(array->data ? ArrayData(*array) : nullptr, extent, Required(image));
  });
}

int32_t CopyFromArrayPtr(Image* image, const void* data, uint32_t width, uint32_t height) {
  // The extent takes rows before columns, hence height first.
  return Guarded([&] { Unpack(data, {height, width}, Required(image)); });
}
