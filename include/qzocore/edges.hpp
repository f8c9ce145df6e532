/// Row spans of convex polygons, for C++ callers.
#pragma once

#include <vector>

#include "qzocore/base.h"
#include "qzocore/regions.h"

/// One row of a polygon: its first pixel and the pixel just past its last.
struct EdgeSpan {
  int32_t left;
  int32_t right;
};

using PointPairVector = std::vector<QzPointF64>;
using EdgeSpanVector = std::vector<EdgeSpan>;

/// Fills `spans` with one span per row of the closed convex `polygon` (its last point repeats its first),
/// from the row of its topmost vertex to that of its bottommost, following the Bresenham pixels of its
/// edges; `*firstRow` is the row of the first span. Vertex rows and columns are rounded, halves away from
/// zero. One point gives the one-pixel span of its truncated coordinates; none, or two, give no span and
/// row 0. A polygon of three or more vertices that is not convex is QZ_ERROR_INVALID_ROI, as is a
/// coordinate that is not finite or does not fit an i32. `polygon` is used as scratch: on return it holds
/// the distinct vertices twice over.
QZ_API int32_t CalculateEdges(PointPairVector& polygon, EdgeSpanVector& spans, int32_t* firstRow);
