// Pixels without border or padding, as callers keep them in arrays.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/image.h"

namespace qz {

// `rect` with its corners ordered and clamped to the image. Null is the whole image.
QzRect ClampedRect(const Image& image, const QzRect* rect);

// As `ConvertToArray`.
void CopyToArray(const Image& image, Array2D_struct& array, const QzRect* rect);

}  // namespace qz
