// Flattened images that wait between the host's question for their size and its fetch of their bytes.
#pragma once

#include <optional>

#include "core/array.h"
#include "qzocore/image.h"

namespace qz {

// An image is cached once for each set of settings that it can be flattened with.
enum class FlattenVariant { kRemoteSettings, kFlattenSettings };

// Replaces what is cached for the image and the variant.
void CacheFlattenedImage(const Image* image, FlattenVariant variant, OwnedArray1D bytes);

std::optional<OwnedArray1D> TakeFlattenedImage(const Image* image, FlattenVariant variant);

void ForgetFlattenedImage(const Image* image) noexcept;

// Forgets everything, when the library unloads.
void ReleaseFlattenCache();

}  // namespace qz
