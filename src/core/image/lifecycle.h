// Making, finding and disposing of images.
#pragma once

#include <memory>

#include "core/image/owned_image.h"
#include "qzocore/locks.h"

namespace qz {

KPLIBError_enum PublicImageTag();
KPLIBError_enum PrivateImageTag();

enum class Visibility { kPublic, kPrivate };

struct ImageDisposer {
  void operator()(Image* image) const { DisposeImage(image); }
};

// Owns a registered image.
using AutoKPImage = std::unique_ptr<Image, ImageDisposer>;

// A private image, unlocked: `MakeImage({QZ_IMAGE_U8, width, height})`.
AutoKPImage MakeImage(const ImageShape& shape, const ImageOptions& options = {});

// A public image, which the calling thread holds exclusively.
AutoKPImage MakePublicImage(const ImageShape& shape, const ImageOptions& options = {});

// A private image with the shape and the attributes of `model`.
AutoKPImage MakeImageLike(const Image& model);

// As `NewNamedImage` and `NewPrivateNamedImage`. The image belongs to whoever knows its name.
Image& ObtainNamedImage(Visibility visibility, const ImageShape& shape, const char* name, Growth growth);

// The same, but the calling thread holds the image exclusively once, whether it was found or made.
Image& ObtainHeldNamedImage(Visibility visibility, const ImageShape& shape, const char* name, Growth growth);

// Null if there is none. The image is not locked.
Image* FindImageByName(Visibility visibility, const char* name);

// A record that describes packed pixels, as `FakeImage` makes it.
Image DescribePixels(void* pixels, ImageType type, int32_t width, int32_t height, uint32_t flags = 0);

}  // namespace qz
