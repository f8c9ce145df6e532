// The integer points of a circle, for the ring painter of masks.
#pragma once

#include "roi/oval_outline.h"

namespace qz {

// About (0, 0), from (radius, 0) counterclockwise on the screen; (0, 0) alone below radius 2.
PointList<QzPoint> BresenhamCircle(int32_t radius);

}  // namespace qz
