// Pasting one image onto another of its type.
#pragma once

#include "qzocore/image.h"

namespace qz {

// As `ImageToImage`, without the overlays.
void PasteImage(Image& destination, const Image& source, Image* result, QzPoint offset, const Image* mask);

}  // namespace qz
