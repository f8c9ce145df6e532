// Row spans of convex polygons.
#pragma once

#include "qzocore/edges.hpp"

namespace qz {

struct Convexity {
  bool convex = false;
  bool allTurnsNonNegative = false;
};

// The turns of the closed list [first, last): the last point repeats the first, and the turn at the first
// vertex is examined too.
Convexity ConvexityOf(const QzPointF64* first, const QzPointF64* last);

// Widens the spans on the left or right side by the pixels of the edge from `p` to `q`.
void AddEdgeToSpans(QzPointF64 p, QzPointF64 q, EdgeSpanVector& spans, int32_t firstRow, bool leftSide);

// Throws what the export returns. Only the rows from `rowTop` to before `rowBottom` get spans.
void ComputeEdges(PointPairVector& polygon, EdgeSpanVector& spans, int32_t& firstRow, int64_t rowTop,
                  int64_t rowBottom);

}  // namespace qz
