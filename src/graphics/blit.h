// Block transfers onto a painter, in device pixels.
#pragma once

#include <array>

#include "graphics/bitmap_view.h"
#include "graphics/painter.h"
#include "graphics/raster.h"
#include "qzocore/base.h"

namespace qz {

// Copies `sourceRect` of the bitmap onto the rectangle between the two device corners, the nearest source
// pixel for each destination pixel; a negative size mirrors. Destination pixels whose source pixel lies
// outside the bitmap, or whose mask pixel is 0, stay as they are.
void StretchPixels(Painter& painter, DevicePoint corner0, DevicePoint corner1, const BitmapView& source,
                   const QzRect& sourceRect, RasterOp op, const BitmapView* mask);

// Copies `sourceRect` onto the parallelogram whose upper left, upper right and lower left corners are
// given. An empty parallelogram draws nothing.
void ParallelogramPixels(Painter& painter, const std::array<DevicePoint, 3>& corners,
                         const BitmapView& source, const QzRect& sourceRect, const BitmapView* mask);

}  // namespace qz
