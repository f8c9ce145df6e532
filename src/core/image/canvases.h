// The displays that want to hear when an image changes.
#pragma once

#include "qzocore/image.h"

namespace qz {

// Calls each listed canvas, then the external callback. They may list and delist canvases meanwhile.
void NotifyCanvases(Image& image);

void DeleteCanvasList(Image& image) noexcept;

}  // namespace qz
