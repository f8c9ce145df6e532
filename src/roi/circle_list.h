// The integer points of a circle, for the ring painter of masks.
#pragma once

#include "roi/oval_outline.h"

namespace qz {

// About (0, 0), from (radius, 0) counterclockwise on the screen; (0, 0) alone below radius 2.
PointList<QzPoint> BresenhamCircle(int32_t radius);

// The points of `BresenhamCircle` by their index, without the list: in the first octant the point of row k
// is the largest x with x^2 - x + k^2 < radius^2, and the other octants mirror it.
class CircleSteps {
 public:
  explicit CircleSteps(int32_t radius);

  int64_t size() const { return quarter_ == 0 ? 1 : 4 * quarter_; }
  int64_t quarter() const { return quarter_; }
  QzPoint operator[](int64_t index) const;

 private:
  int64_t OctantX(int64_t k) const;

  int64_t radius_;
  int64_t quarter_ = 0;
  int64_t octant_ = 0;  // points of the first octant that the list keeps
};

}  // namespace qz
