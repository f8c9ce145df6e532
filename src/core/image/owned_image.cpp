/*
 * Sets up an image record over memory of its own or over a caller's buffer, and takes it down in a
 * fixed order. The constructor points the record at the name and attributes that the object holds
 * before it sees to the pixels. In the destructor, `StatusOf` surrounds the calls to the host and
 * the canvases so that their exceptions do not escape.
 */
#include "core/image/owned_image.h"

#include <algorithm>

#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/host_hooks.h"
#include "core/image/canvases.h"
#include "core/image/external_buffer.h"
#include "core/image/flatten_cache.h"
#include "core/image/pixel_types.h"

namespace qz {
namespace {

void RequireWordAligned(const ImageShape& shape, const ExternalBuffer& external) {
  const int64_t pixelSize = BytesPerPixel(shape.type);
  // All three byte counts must be multiples of 4. A border of 2 fails with one-byte pixels and
  // passes with two-byte ones; a line width of 0 passes.
  for (const uint64_t bytes : {reinterpret_cast<intptr_t>(external.address), shape.border * pixelSize,
                               std::max(external.lineWidth, 0) * pixelSize}) {
    if (bytes % sizeof(uint32_t) != 0) throw QZ_ERROR_EXTERNAL_BUFFER_ALIGNMENT;
  }
}

}  // namespace

OwnedImage::OwnedImage(const ImageShape& shape, const ImageOptions& options)
    : Image{}, ownName_(options.name ? DuplicateString(options.name) : nullptr) {
  name = ownName_.get();
  // The record points into the object itself, so a copy would refer to the attributes of its
  // source.
  attributes = &ownAttributes_;
  ResetAttributes(*this, options.growth);
  RequireValidImageType(shape.type);
  if (options.external.address) {
    UseExternalBuffer(shape, options.external);
  } else {
    border = std::max(shape.border, 0);
    Resize(*this, shape.width, shape.height, shape.type);
  }
}

// The canvases hear last, and find an image without name, pixels or extra information.
OwnedImage::~OwnedImage() {
  if (attributes->hasCleanupProc) StatusOf([&] { Host().removeCleanupProc(this); });
  ForgetFlattenedImage(this);
  DeleteExtraInfo(*this);
  // Clears just the record's pointer; `ownName_` frees the string after this body.
  name = nullptr;
  GiveUpBuffer();
  StatusOf([&] { NotifyCanvases(*this); });
  DeleteCanvasList(*this);
  StatusOf([&] { Host().unregisterImage(*this); });
}

void OwnedImage::UseExternalBuffer(const ImageShape& requested, const ExternalBuffer& external) {
  pixelType = requested.type;
  width = std::max(requested.width, 0);
  height = std::max(requested.height, 0);
  border = std::max(requested.border, 0);
  const ImageShape shape = ShapeOf(*this);

  if (external.align) {
    lineWidth = PaddedLineWidth(shape);
    // Called for its check alone: it throws if the lines and their slack exceed the limit.
    std::ignore = BufferSize(shape, lineWidth);
    pixels = AlignedOrigin(external.address, shape, lineWidth);
  } else {
    RequireWordAligned(shape, external);
    lineWidth = external.lineWidth > 0 ? external.lineWidth : PaddedLineWidth(shape);
    capacity = std::max(capacity, LinesSize(shape, lineWidth));
    pixels = static_cast<uint8_t*>(external.address) + OriginOffset(shape, lineWidth);
  }
  buffer = external.address;
  externalBufferCount = 1;
  // Tells `GiveUpBuffer` that the memory is the caller's, so its release is not deferred either.
  attributes->callersBuffer = 1;
}

void OwnedImage::GiveUpBuffer() {
  if (HasExternalBuffer(*this)) {
    // Taken out of the record first, so that `ReleaseBuffer` below cannot reach it.
    void* kept = std::exchange(buffer, nullptr);
    // Without memory to remember it by, a marked buffer is lost rather than freed under its users.
    if (!attributes->callersBuffer) StatusOf([&] { DeferBufferRelease(kept, externalBufferCount); });
  }
  ReleaseBuffer(*this);
}

}  // namespace qz
