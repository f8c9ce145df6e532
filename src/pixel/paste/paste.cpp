/*
 * Pastes one image into another at an offset, optionally through a mask, either in place or into a
 * separate result. PasteImage checks the types and the mask's position before it writes, chooses
 * the image to write into, and takes snapshots where reading and writing would collide. Clip then
 * cuts the source to the part that lands inside the target, and PasteRows copies it, further cut
 * to the mask. All spans are half-open and in source coordinates.
 */
#include "pixel/paste/paste.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/guard.h"
#include "core/image/copy.h"
#include "core/image/owned_image.h"
#include "core/image/pixel_view.h"
#include "pixel/paste/masked_copy.h"
#include "qzocore/pixel_conversion.h"

namespace qz {
namespace {

struct Span {
  int64_t first;
  int64_t end;
  bool empty() const { return first >= end; }
};

// The source pixels that land inside the target, for an offset along one axis.
Span Clip(int64_t offset, int64_t sourceSize, int64_t targetSize) {
  // For a source of 100, a target of 50 and an offset of -20, this gives 20 to 70, landing on 0 to
  // 50. Without overlap the end falls to `first` or below, which empty() reports.
  return {std::max<int64_t>(0, -offset), sourceSize + std::min<int64_t>(0, targetSize - sourceSize - offset)};
}

void RequireMaskOverSource(const Image& mask, const Image& source) {
  if (mask.pixelType != QZ_IMAGE_U8) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  const int64_t x = mask.offsetX, y = mask.offsetY;
  // The mask's offset is relative to the source. Being over the source is enough here; if the mask
  // misses the clipped part, PasteRows copies nothing and does not fail.
  if (!(x < source.width && y < source.height && x + mask.width > 0 && y + mask.height > 0)) {
    throw QZ_ERROR_MASK_OUTSIDE_IMAGE;
  }
}

// A copy of `image` for a call that would otherwise read what it writes.
struct Snapshot {
  explicit Snapshot(const Image& image) : copy(ShapeOf(image), {}) { Duplicate(image, copy); }
  OwnedImage copy;
};

template <class Pixel>
void PasteRows(PixelView<const Pixel> from, PixelView<Pixel> to, Span columns, Span rows, QzPoint offset,
               const Image* mask) {
  const int64_t width = columns.end - columns.first;
  if (!mask) {
    CopyRows(from.Window(columns.first, rows.first, width, rows.end - rows.first),
             to.Window(columns.first + offset.x, rows.first + offset.y, width, rows.end - rows.first));
    return;
  }
  const auto bits = PixelsOf<PixelU8>(*mask);
  // Mask pixel (mx, my) lies under source pixel (mx + ox, my + oy).
  const Span maskRows = {std::max(rows.first, int64_t{mask->offsetY}),
                         std::min(rows.end, int64_t{mask->offsetY} + mask->height)};
  const Span maskColumns = {std::max(columns.first, int64_t{mask->offsetX}),
                            std::min(columns.end, int64_t{mask->offsetX} + mask->width)};
  if (maskRows.empty() || maskColumns.empty()) return;
  for (int64_t y = maskRows.first; y < maskRows.end; ++y) {
    const Pixel* in = from.address(0, y);
    Pixel* out = to.address(offset.x, y + offset.y);
    // The three row addresses are shifted so that one index, the source column, serves them all.
    // With offset.x = -20 and a mask offset of 30, source column 30 is target column 10 and mask
    // column 0. The shifted addresses may lie outside their rows until `first` is added.
    const PixelU8* on = bits.address(-int64_t{mask->offsetX}, y - mask->offsetY);
    const int64_t first = maskColumns.first;
    CopyWhereSet(in + first, out + first, on + first, maskColumns.end - first, sizeof(Pixel));
  }
}

}  // namespace

void PasteImage(Image& destination, const Image& source, Image* result, QzPoint offset, const Image* mask,
                const std::function<void(Image& target)>& finish) {
  if (source.pixelType != destination.pixelType || (result && result->pixelType != destination.pixelType)) {
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
  }
  if (mask) RequireMaskOverSource(*mask, source);

  // A paste into the source goes through a copy of the destination, and is then copied back.
  std::optional<OwnedImage> scratch;
  Image* target = &destination;
  if (result == &source) {
    target = &scratch.emplace(ShapeOf(destination), ImageOptions{});
    Duplicate(destination, *target);
  } else if (result && result != &destination) {
    // The result starts as a full copy of the destination, which itself stays unchanged. Without a
    // result, or with the destination as result, the paste works in place.
    Duplicate(destination, *result);
    target = result;
  }

  // Pixels that the paste overwrites are read from copies.
  std::optional<Snapshot> sourceCopy, maskCopy;
  const Image* from = &source;
  // Pasting an image into itself one row lower would otherwise copy row 0 to row 1 and then the
  // new row 1 to row 2, repeating row 0 downwards.
  if (from == target) from = &sourceCopy.emplace(source).copy;
  if (mask == target) mask = &maskCopy.emplace(*mask).copy;

  const Span columns = Clip(offset.x, from->width, target->width);
  const Span rows = Clip(offset.y, from->height, target->height);
  if (!columns.empty() && !rows.empty()) {
    VisitPixelType(target->pixelType, [&]<class Pixel>(Pixel) {
      PasteRows(PixelsOf<Pixel>(*from), PixelsOf<Pixel>(*target), columns, rows, offset, mask);
    });
  }
  // Runs even when nothing overlapped, and before the scratch image is copied back, so that its
  // changes reach the result too.
  if (finish) finish(*target);
  // A scratch image exists only where `result` is the source, so `result` is not null here.
  if (scratch) Duplicate(*scratch, *result);
}

}  // namespace qz
