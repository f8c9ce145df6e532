/*
 * Reads and changes what an image carries beside its pixels, and answers the exported queries
 * about its type, size, border and memory. The exported functions run their bodies inside Guarded
 * and reach their arguments through Required, while the work of changing a depth or copying
 * attributes lies in ChangeBitDepth and CopyImageAttributes. Whether a type has a bit depth hangs
 * on GreatestBitDepth alone: its 0 excludes a type from getting, setting and copying a depth.
 */
#include "core/image/attributes.h"

#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/image/layout.h"
#include "core/image/pixel_types.h"

namespace qz {
namespace {

constexpr uint32_t kLeastBitDepth = 8;

// 0 for a type without a bit depth.
uint32_t GreatestBitDepth(ImageType type) {
  switch (type) {
    case QZ_IMAGE_I16:
      return 15;
    case QZ_IMAGE_U16:
    case QZ_IMAGE_RGBU64:
      return 16;
    case QZ_IMAGE_SGL:
      return 128;
    default:
      return 0;
  }
}

bool AcceptsBitDepth(ImageType type, uint32_t depth) {
  // A depth of 0 means not set and passes for each type that carries one. For QZ_IMAGE_I16 the
  // others are 8 to 15, so 12 is accepted while 7 and 16 are refused.
  return CarriesBitDepth(type) &&
         (depth == 0 || (depth >= kLeastBitDepth && depth <= GreatestBitDepth(type)));
}

}  // namespace

bool CarriesBitDepth(ImageType type) { return GreatestBitDepth(type) > 0; }

void ChangeBitDepth(Image& image, uint32_t depth) {
  // This comes before the checks, so it has already happened when the type or the depth is then
  // refused.
  SuspendExtraInfoDisposal(image);
  if (!CarriesBitDepth(image.pixelType)) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (!AcceptsBitDepth(image.pixelType, depth)) throw QZ_ERROR_UNSUPPORTED_BIT_DEPTH;
  image.attributes->bitDepth = depth;
}

void CopyImageAttributes(const Image& source, Image& destination) {
  if (&source == &destination) return;
  destination.infoWord = source.infoWord;
  destination.infoFactorX = source.infoFactorX;
  destination.infoFactorY = source.infoFactorY;
  destination.offsetX = source.offsetX;
  destination.offsetY = source.offsetY;
  const uint32_t depth = source.attributes->bitDepth;
  // A depth that the destination's type can't hold is skipped without an error, and the
  // destination keeps its own. From QZ_IMAGE_U16 to QZ_IMAGE_I16, a depth of 12 is copied but 16
  // is not.
  if (CarriesBitDepth(source.pixelType) && AcceptsBitDepth(destination.pixelType, depth)) {
    destination.attributes->bitDepth = depth;
  }
  CopyExtraInfo(source, destination);
}

}  // namespace qz

using namespace qz;

int32_t CopyAttributes(const Image* source, Image* destination) {
  return Guarded([&] { CopyImageAttributes(Required(source), Required(destination)); });
}

int32_t GetImageInfo(const Image* image, ImageType* type, uint32_t* width, uint32_t* height,
                     uint32_t* infoWord, float* factorX, float* factorY) {
  return Guarded([&] {
    // The image goes through Required here, before the later lines use the plain pointer, so this
    // line has to stay first.
    StoreIfWanted(type, Required(image).pixelType);
    StoreIfWanted(width, image->width);
    StoreIfWanted(height, image->height);
    StoreIfWanted(infoWord, image->infoWord);
    StoreIfWanted(factorX, image->infoFactorX);
    StoreIfWanted(factorY, image->infoFactorY);
  });
}

int32_t GetImageSize(const Image* image, uint32_t* width, uint32_t* height) {
  return Guarded([&] {
    // The type is checked before either size is stored, unlike in GetImageInfo, which reports the
    // type as it finds it.
    RequireValidImageType(Required(image).pixelType);
    StoreIfWanted(width, image->width);
    StoreIfWanted(height, image->height);
  });
}

int32_t GetImageName(const Image* image, const char** name) {
  // The caller receives a pointer to the image's own text, not a copy of it.
  return Guarded([&] { Required(name) = Required(image).name; });
}

int32_t GetBorderSize(const Image* image, uint32_t* border) {
  return Guarded([&] { Required(border) = Required(image).border; });
}

int32_t ImageBytesPerPixel(const Image* image, uint32_t* bytes) {
  return Guarded([&] { Required(bytes) = BytesPerPixel(Required(image).pixelType); });
}

int32_t GetImageSpace(const Image* image, uint32_t* bytes) {
  return Guarded([&] { Required(bytes) = ImageSpace(Required(image)); });
}

int32_t GetBitDepth(const Image* image, uint32_t* depth) {
  return Guarded([&] {
    // The result is zeroed first, so a caller who passes an image without a bit depth finds 0
    // there along with the error.
    Required(depth) = 0;
    if (!CarriesBitDepth(Required(image).pixelType)) return QZ_ERROR_INVALID_IMAGE_TYPE;
    *depth = image->attributes->bitDepth;
    return QZ_OK;
  });
}

int32_t SetBitDepth(Image* image, uint32_t depth) {
  return Guarded([&] { ChangeBitDepth(Required(image), depth); });
}

int32_t SetOffset(Image* image, int32_t x, int32_t y) {
  return Guarded([&] {
    SuspendExtraInfoDisposal(Required(image));
    image->offsetX = x;
    image->offsetY = y;
  });
}

int32_t SuspendDisposalOfAllExtraInfo(Image* image) {
  return Guarded([&] { SuspendExtraInfoDisposal(Required(image)); });
}

int32_t GetImageMolestationFlags(const Image* image, uint32_t* flags) {
  return Guarded([&] { Required(flags) = Required(image).molestationFlags; });
}

int32_t SetImageCookies(Image* image, const uint64_t* cookie) {
  return Guarded([&] { Required(image).hostCookie = Required(cookie); });
}

int32_t GetHaveRegisteredCleanupProc(const Image* image, uint32_t* flag) {
  return Guarded([&] { Required(flag) = Required(image).attributes->hasCleanupProc; });
}

int32_t SetHaveRegisteredCleanupProc(Image* image) {
  return Guarded([&] { Required(image).attributes->hasCleanupProc = 1; });
}
