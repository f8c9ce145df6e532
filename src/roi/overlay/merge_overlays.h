// Burning an image's overlays into a copy of its pixels.
#pragma once

#include <span>

#include "qzocore/arrays.h"
#include "qzocore/image.h"

namespace qz {

// As `MergeOverlays`, for the groups of `names`, or every group when there are none.
void MergeOverlayGroups(const Image& source, Image& destination, const Array1D_struct* palette,
                        uint32_t paletteFormat, bool keepGrey,
                        std::span<const std::span<const uint8_t>> names);

}  // namespace qz
