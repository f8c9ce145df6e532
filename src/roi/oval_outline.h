// The integer outline of an oval through all four edges of its rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory.h"
#include "qzocore/base.h"

namespace qz {

template <class Point>
using PointList = std::vector<Point, Allocator<Point>>;

struct QzPointF32 {
  float x;
  float y;
};

// Clockwise on the screen from (centre, top); no point repeats. An empty rectangle is QZ_ERROR_INVALID_ROI.
PointList<QzPoint> OvalOutline(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The points of `OvalOutline` inside [0, width) x [0, height), found in time that grows with the image:
// the sweeps pass over the columns and rows that cannot reach it.
PointList<QzPoint> OvalOutlineInside(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                                     int32_t height);
PointList<QzPointF32> OvalOutlineFloat(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The start pixel, the outline points between, counterclockwise, and the end pixel.
PointList<QzPoint> OvalArc(int32_t left, int32_t top, int32_t right, int32_t bottom, double startAngle,
                           double endAngle);

}  // namespace qz
