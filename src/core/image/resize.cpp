/*
 * Gives images their pixel memory and changes their size, type, border or kind of memory. Where a
 * new block is needed, a `BufferPlan` is worked out first, which refuses an image with an external
 * buffer; then the block is obtained and `AdoptBuffer` writes it into the image. The paths differ
 * in what survives: `ReplaceBuffer` drops the old pixels, `ResizePreserving` can keep whole lines,
 * and `ChangeBorder` copies the pixels across. The exported functions at the end run these inside
 * `Guarded` and return a status.
 */
#include "core/image/resize.h"

#include <algorithm>
#include <cstring>

#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/image/external_buffer.h"
#include "core/image/pixel_view.h"
#include "core/memory.h"
#include "sbk/scope_exit.h"

namespace qz {
namespace {

enum class Memory { kOrdinary, kPhysical };

Memory MemoryOf(const Image& image) {
  return image.attributes->memoryKind == QZ_MEMORY_KIND_PHYSICAL ? Memory::kPhysical : Memory::kOrdinary;
}

void* AllocateBuffer(uint32_t size, Memory memory, uint32_t physicalFlag) {
  return memory == Memory::kPhysical ? AllocateFrom(QZ_SOURCE_PHYSICAL, size, physicalFlag) : Allocate(size);
}

void RequireOwnBuffer(const Image& image) {
  if (HasExternalBuffer(image)) throw QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER;
}

// A new layout, worked out before the image is touched.
struct BufferPlan {
  // The order of the members matters: `lineWidth` is initialized from `shape`, and `size` from
  // both.
  ImageShape shape;
  int32_t lineWidth = PaddedLineWidth(shape);
  uint32_t size = BufferSize(shape, lineWidth);
};

// `capacity` is both a switch and a size: one special value turns greed off, and other values are
// the bytes to keep reserved.
bool IsGreedy(const Image& image) { return image.capacity != QZ_IMAGE_NOT_GREEDY; }

// A greedy image never plans less than its capacity: with 10000 bytes reserved and 4000 needed,
// the plan is 10000. The throw for an external buffer comes before anything has changed.
BufferPlan PlanBuffer(const Image& image, const ImageShape& shape) {
  RequireOwnBuffer(image);
  BufferPlan plan{shape};
  if (IsGreedy(image)) plan.size = std::max(plan.size, image.capacity);
  return plan;
}

// Does not free the block that the image had; the caller has released, reallocated or saved it.
// The capacity is recorded only for a greedy image, so that its next plan cannot shrink.
void AdoptBuffer(Image& image, void* buffer, const BufferPlan& plan, Memory memory) {
  image.pixelType = plan.shape.type;
  image.width = plan.shape.width;
  image.height = plan.shape.height;
  image.border = plan.shape.border;
  image.lineWidth = plan.lineWidth;
  image.buffer = buffer;
  image.pixels = AlignedOrigin(buffer, plan.shape, plan.lineWidth);
  image.attributes->memoryKind = memory == Memory::kPhysical ? QZ_MEMORY_KIND_PHYSICAL : 0;
  if (IsGreedy(image)) image.capacity = plan.size;
}

// Zeroes what of a new buffer is no pixel: the border, the padding of the lines and the gaps around them.
// What the block held before would otherwise go out with the image's bytes, to files and to other
// processes; the pixels are the caller's to write.
void ClearAllButPixels(const Image& image, uint32_t size) {
  auto* const buffer = static_cast<uint8_t*>(image.buffer);
  if (!buffer || size == 0) return;
  auto* const first = static_cast<uint8_t*>(image.pixels);
  const size_t line = static_cast<size_t>(image.lineWidth) * BytesPerPixel(image.pixelType);
  const size_t rowBytes = static_cast<size_t>(image.width) * BytesPerPixel(image.pixelType);
  // Without pixels there is nothing to spare, and the row arithmetic below would not cover the
  // block.
  if (image.width <= 0 || image.height <= 0) {
    std::memset(buffer, 0, size);
    return;
  }
  // From the start of the block to the first pixel, then from the end of each row to the start of
  // the next. With one-byte pixels, a width of 5 and a line width of 8, the loop clears 3 bytes
  // after each row but the last, which is cleared to the end of the block.
  std::memset(buffer, 0, static_cast<size_t>(first - buffer));
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* const end = first + y * line + rowBytes;
    uint8_t* const next = y + 1 < image.height ? first + (y + 1) * line : buffer + size;
    std::memset(end, 0, static_cast<size_t>(next - end));
  }
}

// The old buffer goes first, so that an image never takes twice its memory.
void ReplaceBuffer(Image& image, const ImageShape& shape, Memory memory, uint32_t physicalFlag) {
  // The plan comes before the release, so that a refused image keeps its pixels. If the allocation
  // throws, the image is left empty, with width and height 0.
  const BufferPlan plan = PlanBuffer(image, shape);
  ReleaseBuffer(image);
  AdoptBuffer(image, AllocateBuffer(plan.size, memory, physicalFlag), plan, memory);
  ClearAllButPixels(image, plan.size);
}

// A buffer that already fits is kept with its contents, even an external one, because ownership is
// checked only on the way to a replacement.
void EnsureBuffer(Image& image, const ImageShape& shape, Memory memory, uint32_t physicalFlag = 0) {
  if (image.pixels && ShapeOf(image) == shape && MemoryOf(image) == memory) return;
  ReplaceBuffer(image, shape, memory, physicalFlag);
}

// The alignment gap at the head of the block: the distance from `buffer` to `pixels`, less the
// part that `OriginOffset` accounts for. It depends on the block's address and so must be measured
// anew for each block.
ptrdiff_t FirstLineOffset(const Image& image) {
  return static_cast<uint8_t*>(image.pixels) - static_cast<uint8_t*>(image.buffer) -
         OriginOffset(ShapeOf(image), image.lineWidth);
}

// Lines are kept only if the width stays the same, which also keeps the line width and so each
// line's place. Another width, an image without pixels or one in physical memory gets a fresh
// ordinary buffer, and the old contents are lost.
void ResizePreserving(Image& image, int32_t width, int32_t height) {
  const ImageShape shape = Normalized({image.pixelType, width, height, image.border});
  if (!image.pixels || shape.width != image.width || MemoryOf(image) == Memory::kPhysical) {
    return ReplaceBuffer(image, shape, Memory::kOrdinary, 0);
  }
  const BufferPlan plan = PlanBuffer(image, shape);
  // This and the old offset must be read before `AdoptBuffer` overwrites the old layout. Without a
  // border, going from 100 lines to 60 or from 60 to 100 keeps 60 lines.
  const uint32_t keptBytes =
      std::min(LinesSize(shape, plan.lineWidth), LinesSize(ShapeOf(image), image.lineWidth));
  const ptrdiff_t oldOffset = FirstLineOffset(image);

  // The block may come back at an address that needs another alignment gap.
  auto* buffer = static_cast<uint8_t*>(Reallocate(image.buffer, plan.size));
  AdoptBuffer(image, buffer, plan, Memory::kOrdinary);
  // Source and target lie in the same block and usually overlap, hence `memmove`. With an old gap
  // of 16 and a new one of 0, the lines move down by 16 bytes.
  std::memmove(buffer + FirstLineOffset(image), buffer + oldOffset, keptBytes);
}

}  // namespace

// Leaves the buffer and its layout alone. A greedy image starts at capacity 0, so its next plan is
// not held to an earlier reserve.
void ResetAttributes(Image& image, Growth growth) {
  image.infoWord = 0;
  image.infoFactorX = image.infoFactorY = 1;
  image.offsetX = image.offsetY = 0;
  image.capacity = growth == Growth::kGreedy ? 0 : QZ_IMAGE_NOT_GREEDY;
  image.molestationFlags = 0;
  image.attributes->bitDepth = 0;
  DeleteExtraInfo(image);
}

void Resize(Image& image, int32_t width, int32_t height) { Resize(image, width, height, image.pixelType); }

// Keeps the border. An image in physical memory moves to ordinary memory, even at the same size.
void Resize(Image& image, int32_t width, int32_t height, ImageType type) {
  EnsureBuffer(image, Normalized({type, width, height, image.border}), Memory::kOrdinary);
}

// The entries are marked whatever becomes of the resize.
void ResizeAndMark(Image& image, int32_t width, int32_t height, ImageType type) {
  MarkGeometryInfoForDisposal(image);
  RequireValidImageType(type);
  Resize(image, width, height, type);
}

// The new block is allocated while the old one still exists, because the pixels are copied between
// them. A throw up to that point leaves the image as it was.
void ChangeBorder(Image& image, int32_t border) {
  const ImageShape shape = Normalized({image.pixelType, image.width, image.height, border});
  if (shape.border == image.border) return;
  const BufferPlan plan = PlanBuffer(image, shape);
  const Memory memory = MemoryOf(image);
  void* buffer = AllocateBuffer(plan.size, memory, image.attributes->physicalFlag);

  // A copy of the record keeps the old pointers and line width for the copy and the release below.
  // It still shares `attributes` with the image.
  const Image old = image;
  AdoptBuffer(image, buffer, plan, memory);
  CopyRows(BytesOf(old), BytesOf(image));
  DisposeMemory(old.buffer);
}

// An external buffer is refused before the guard is armed, so that image stays untouched. Any
// later failure releases the buffer.
void Reshape(Image& image, const ImageShape& requested, Growth growth, uint32_t physicalFlag) {
  RequireOwnBuffer(image);
  ScopeExit onFailure([&] { ReleaseBuffer(image); });
  ResetAttributes(image, growth);

  const ImageShape shape = Normalized(requested);
  RequireValidImageType(shape.type);
  // The border is left out of this comparison. If it is all that differs, the pixels are carried
  // over, and `EnsureBuffer` then has work only if the kind of memory changes.
  if (shape == ImageShape{image.pixelType, image.width, image.height, shape.border})
    ChangeBorder(image, shape.border);
  EnsureBuffer(image, shape, physicalFlag ? Memory::kPhysical : Memory::kOrdinary, physicalFlag);
  onFailure.Dismiss();
}

int32_t ReconstructImageEx(Image* image, ImageType type, int32_t width, int32_t height, int32_t border,
                           int32_t greedy, uint32_t physicalFlag) noexcept {
  return Guarded([&] {
    Reshape(Required(image), {type, width, height, border}, GrowthOf(greedy), physicalFlag);
  });
}

// Type, border and capacity stay, so a greedy image still plans its next buffer at the old
// reserve. Null `pixels` make `EnsureBuffer` allocate again.
void ReleaseBuffer(Image& image) noexcept {
  DisposeMemory(image.buffer);
  image.buffer = image.pixels = nullptr;
  image.width = image.height = 0;
  image.attributes->memoryKind = 0;
}

}  // namespace qz

using namespace qz;

int32_t ResizeImage(Image* image, int32_t width, int32_t height) {
  return Guarded([&] { Resize(Required(image), width, height); });
}

int32_t ResizeImagePreserveData(Image* image, int32_t width, int32_t height) {
  return Guarded([&] { ResizePreserving(Required(image), width, height); });
}

int32_t SetImageSize(Image* image, int32_t width, int32_t height) {
  return Guarded([&] {
    Image& target = Required(image);
    ResizeAndMark(target, width, height, target.pixelType);
  });
}

int32_t ResizeAndCastImage(Image* image, int32_t width, int32_t height, ImageType type) {
  return Guarded([&] { ResizeAndMark(Required(image), width, height, type); });
}

int32_t ResizeBorder(Image* image, int32_t border) {
  return Guarded([&] { ChangeBorder(Required(image), border); });
}

int32_t ReconstructImage(Image* image, ImageType type, int32_t width, int32_t height, int32_t border,
                         int32_t greedy) {
  return ReconstructImageEx(image, type, width, height, border, greedy, 0);
}
