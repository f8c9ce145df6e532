/*
 * Converts images between pixel types, either from one image into another or in place, with a
 * separate path for 16-bit grey going to bytes. Both overloads check the type, lock what they
 * touch and hand the pixels to one common routine, which picks a lookup table, the library's
 * conversion or a right shift. The locks last until the overload returns, and the inner steps rely
 * on them. Failures leave as thrown status codes.
 */
#include "avi/refnum/frame_conversion.h"

#include <algorithm>

#include "core/guard.h"
#include "core/image/image_locks.h"
#include "core/image/pixel_view.h"
#include "pixel/display/map16to8.h"
#include "qzocore/pixel_conversion.h"

namespace qz::avi {
namespace {

bool IsDeepGrey(ImageType type) { return type == QZ_IMAGE_I16 || type == QZ_IMAGE_U16; }

bool HasBitDepth(const Image& image) {
  uint32_t depth = 0;
  return GetBitDepth(&image, &depth) == QZ_OK && depth != 0;
}

// The pairs that a lookup table converts.
bool ConvertsByLookup(ImageType from, uint32_t to) {
  if (from == QZ_IMAGE_U8)
    return to == QZ_IMAGE_U16 || to == QZ_IMAGE_I16 || to == QZ_IMAGE_SGL || to == QZ_IMAGE_RGB32;
  return IsDeepGrey(from) && (to == QZ_IMAGE_SGL || to == QZ_IMAGE_RGB32);
}

void ConvertInto(const Image& source, Image& target, const Array1D_struct* table, int32_t shift) {
  const bool empty = source.width == 0 && source.height == 0;
  // A 0 x 0 image skips the choice by depth and shift and goes straight to `Convert` below.
  if (IsDeepGrey(source.pixelType) && target.pixelType == QZ_IMAGE_U8 && !empty) {
    if (table && shift == 0) {
      ThrowIfFailed(ConvertByLookup(&source, &target, table));
    } else if (HasBitDepth(source) ? shift == 0 : source.pixelType == QZ_IMAGE_U16 && shift == 0) {
      ThrowIfFailed(Convert(&source, &target));
    } else {
      // Reached with every nonzero shift, and with shift 0 by I16 images that have no bit depth.
      Shift16To8Image(source, target, shift);
    }
    return;
  }
  if (table && ConvertsByLookup(source.pixelType, target.pixelType)) {
    ThrowIfFailed(ConvertByLookup(&source, &target, table));
  } else {
    ThrowIfFailed(Convert(&source, &target));
  }
}

void CheckType(uint32_t type) {
  if (type > QZ_IMAGE_U16) throw QZ_ERROR_INVALID_IMAGE_TYPE;
}

}  // namespace

ImageHolder NewScratchImage(ImageType type) {
  Image* image = nullptr;
  ThrowIfFailed(NewImage(&image, type, 0, 0, 0));
  return {image, DisposeImage};
}

void ConvertFrameImageType(Image& destination, const Image& source, uint32_t type,
                           const Array1D_struct* table, int32_t shift) {
  // One image cannot be asked for as shared and exclusive at once, so it goes to the overload that
  // takes a single exclusive lock.
  if (&destination == &source) return ConvertFrameImageType(destination, type, table, shift);
  CheckType(type);
  const auto locks = LockedImages(Shared(&source), Exclusive(&destination));
  // Equal types make a plain copy, in which `table` and `shift` have no say.
  if (source.pixelType == type) {
    ThrowIfFailed(DuplicateImage(&source, &destination));
    return;
  }
  ThrowIfFailed(ResizeAndCastImage(&destination, source.width, source.height, static_cast<ImageType>(type)));
  ThrowIfFailed(ResizeBorder(&destination, source.border));
  ConvertInto(source, destination, table, shift);
}

void ConvertFrameImageType(Image& image, uint32_t type, const Array1D_struct* table, int32_t shift) {
  CheckType(type);
  const auto locks = LockedImages(Exclusive(&image));
  if (image.pixelType == type) return;
  // The conversion fills a new image, so one that throws leaves `image` as it was. After the swap
  // the holder disposes of the old pixels.
  Image* made = nullptr;
  ThrowIfFailed(NewImage(&made, static_cast<ImageType>(type), image.width, image.height, image.border));
  const ImageHolder converted(made, DisposeImage);
  ConvertInto(image, *converted, table, shift);
  ThrowIfFailed(SwapImages(converted.get(), &image));
}

void Shift16To8Image(const Image& source, Image& destination, int32_t shift) {
  const bool isSigned = source.pixelType == QZ_IMAGE_I16;
  if ((!isSigned && source.pixelType != QZ_IMAGE_U16) || destination.pixelType != QZ_IMAGE_U8)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  ThrowIfFailed(ResizeImage(&destination, source.width, source.height));
  ThrowIfFailed(CopyAttributes(&source, &destination));
  // `MakeFrame` passes the depth less 8: 12 bits give a shift of 4, and 4095 >> 4 is 255. A depth
  // of 6 gives -2, which is limited to 0.
  ShiftTo8({PixelsOf<const uint16_t>(source), isSigned}, PixelsOf<uint8_t>(destination),
           std::clamp(shift, 0, 8));
}

}  // namespace qz::avi
