// Lines, outlines and fills in device pixels. Every routine walks only the rows and columns of the
// painter's clip box, so its time does not depend on how far the coordinates reach.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/painter.h"

namespace qz {

// A device position; pixel (x, y) has its centre there.
struct DevicePoint {
  int64_t x = 0;
  int64_t y = 0;
  friend bool operator==(const DevicePoint&, const DevicePoint&) = default;
};

// A position in the same space, not rounded.
struct Point2 {
  double x = 0;
  double y = 0;
};

// A pen resolved for the device: none, one pixel wide, or wider.
struct DevicePen {
  bool visible = true;
  uint32_t pixel = 0;
  double width = 1;  // in device pixels

  bool thin() const { return width <= 1; }
};

// The pixels of the line from `from` towards `to`, the last one left out, one pixel for each step along
// the longer axis.
void StrokeThinLine(Painter& painter, DevicePoint from, DevicePoint to, uint32_t pixel);

// The pixels whose centre lies within half the pen's width of the segments (round ends and joins), or
// thin lines for a thin pen. `closed` joins the last point to the first.
void StrokePath(Painter& painter, std::span<const DevicePoint> points, bool closed, const DevicePen& pen);
void StrokeWidePath(Painter& painter, std::span<const Point2> points, bool closed, double width,
                    uint32_t pixel);

enum class FillRule { kEvenOdd, kWinding };

// Fills the pixels whose centre is inside the polygons; a centre on a left or top edge is inside, one on a
// right or bottom edge is not.
void FillPolygons(Painter& painter, std::span<const std::vector<DevicePoint>> polygons, FillRule rule,
                  const Paint& paint);

// The ovals, rounded rectangles and rectangles of a bounding box whose right and bottom lie outside it.
// Their pixels are those whose centre is inside; an outline is the pixels of the shape that touch its
// outside, or for a wide pen the stroke along its edge.
struct BoxShape {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
  double cornerWidth = 0;  // of the rounded corners; 0: a rectangle
  double cornerHeight = 0;
  bool oval = false;  // the corners are the whole box
};

BoxShape OvalShape(int64_t left, int64_t top, int64_t right, int64_t bottom);

// The part of an oval that lies counterclockwise from the ray through `start` to the ray through `end`,
// both rays from the oval's centre. Equal rays give the whole oval.
struct Sweep {
  enum class Kind { kWhole, kArc, kPie, kChord };
  Kind kind = Kind::kWhole;
  DevicePoint start;
  DevicePoint end;
};

void DrawBoxShape(Painter& painter, const BoxShape& shape, const Sweep& sweep, const DevicePen& pen,
                  const Paint& fill);

}  // namespace qz
