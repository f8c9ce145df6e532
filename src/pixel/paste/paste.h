// Pasting one image onto another of its type.
#pragma once

#include <functional>

#include "qzocore/image.h"

namespace qz {

// As `ImageToImage`. `finish` is given the image pasted into before it is copied into the source, when
// that was asked for.
void PasteImage(Image& destination, const Image& source, Image* result, QzPoint offset, const Image* mask,
                const std::function<void(Image& target)>& finish = {});

}  // namespace qz
