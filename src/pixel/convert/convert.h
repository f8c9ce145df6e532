// Conversion between pixel types.
#pragma once

#include "qzocore/image.h"

namespace qz {

// As `Convert`.
void ConvertImage(const Image& source, Image& destination);

// As `ConvertComplexToRGBDisplay`.
void ConvertComplexToDisplay(const Image& source, Image& destination);

}  // namespace qz
