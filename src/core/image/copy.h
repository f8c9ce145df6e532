// Copying and exchanging the contents of images of one pixel type.
#pragma once

#include "qzocore/image.h"

namespace qz {

// As `CopyImageRect`.
void CopyRect(const Image& source, const QzRect& rect, Image& destination, QzPoint position);

// As `CopyImagePixels`.
void CopyPixels(const Image& source, Image& destination);

// As `DuplicateImage`.
void Duplicate(const Image& source, Image& destination);

// As `SwapImages`.
void SwapContents(Image& a, Image& b);

}  // namespace qz
