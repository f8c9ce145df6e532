// Geometry on contour values that the masks and the shape kernels share.
#pragma once

#include "qzocore/regions.h"

namespace qz {

// The corners of a rotated rectangle whose right and bottom belong to it.
RotatedRectCorners InclusiveCorners(const int32_t* values);

void ConvertToPolygon(ROIContour& contour);

// Unites the extents of the contour's points into `rect`; false when it has no point to add.
bool AddContourExtents(const ROIContour& contour, QzRect& rect);

}  // namespace qz
