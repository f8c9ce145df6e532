/// Straight lines in pixels. A line is four words: x1, y1, x2, y2.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"

QZ_BEGIN_C

/// Clips `line` to the pixels of `image`. `*visible` becomes 1 if any of it remains; otherwise it becomes 0
/// and the line is left as it was.
QZ_API int32_t ClipLine(const Image* image, int32_t line[4], uint16_t* visible);

/// Fills `points` with the QzPoint of every pixel of `line`, both ends included, and stores their number.
/// If `relative` is not 0, the first element is (0, 0) and each later one is the step from the pixel before.
QZ_API int32_t BuildBresenham(const int32_t line[4], uint32_t relative, Array1D_struct* points,
                              uint32_t* count);

QZ_END_C
