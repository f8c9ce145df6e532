// The shape kernels. Each draws into the pixels inside the border and throws a status.
#pragma once

#include <cstdint>
#include <span>

#include "qzocore/image.h"

namespace qz {

void DrawHorizontalSpan(Image& image, int32_t x1, int32_t x2, int32_t y, uint32_t mode, float drawValue);
void DrawLineIntoImage(Image& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode,
                       float drawValue);
void DrawRectIntoImage(Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode,
                       float drawValue);
void DrawOvalIntoImage(Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode,
                       float drawValue);

void DrawPolygonIntoImage(Image& image, std::span<const int32_t> values, bool closed, uint32_t mode,
                          uint32_t color);
void DrawRotatedRectIntoImage(Image& image, const int32_t* values, uint32_t mode, uint32_t color);
void DrawArcIntoImage(Image& image, const int32_t* values, uint32_t mode, uint32_t color);
void DrawAnnulusIntoImage(Image& image, const int32_t* values, uint32_t mode, uint32_t color);

// Filled polygons, pies and rings are painted through a device context.
void DrawShapeThroughDIB(Image& image, int32_t shapeCode, std::span<const int32_t> values, uint32_t mode,
                         uint32_t color);

double ArcAngleToRadians(int32_t angle);

// More than nothing and at most a half turn, counterclockwise from s to e (radians in [0, 2 pi)).
bool IsShortArc(double s, double e);

}  // namespace qz
