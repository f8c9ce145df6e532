// Conversion between pixel types.
#pragma once

#include "qzocore/image.h"

namespace qz {

// As `Convert`.
void ConvertImage(const Image& source, Image& destination);

// As `ConvertComplexToRGBDisplay`.
void ConvertComplexToDisplay(const Image& source, Image& destination);

// The display rendering of `ConvertComplexToDisplay`, into an RGB32 image of the source's size whose
// attributes and border stay as they are.
void RenderComplexDisplay(const Image& source, Image& destination);

}  // namespace qz
