// The turn and the mirrors that every item kind applies to its points.
#pragma once

#include <cmath>
#include <cstdint>

namespace qz {

// A turn by `angle` degrees, counterclockwise as displayed, about the centre of an image of width x height.
class ItemTurn {
 public:
  ItemTurn(float angle, int32_t width, int32_t height)
      : cx_(width * 0.5),
        cy_(height * 0.5),
        t_(angle / -57.29577951),
        cosine_(std::cos(t_)),
        sine_(std::sin(t_)) {}

  void Apply(double& x, double& y) const {
    const double dx = x - cx_, dy = y - cy_;
    x = cx_ + dx * cosine_ - dy * sine_;
    y = cy_ + dx * sine_ + dy * cosine_;
  }

 private:
  double cx_, cy_, t_, cosine_, sine_;
};

// Mirrors a point by a symmetry code in an image of width x height: 0 flips rows, 1 columns, 2 both,
// 3 transposes and 4 transposes the other way. Other codes leave it. Mirrors use w - x, not w - 1 - x.
inline void MirrorPoint(uint32_t code, int32_t width, int32_t height, double& x, double& y) {
  const double w = width, h = height, oldX = x, oldY = y;
  switch (code) {
    case 0:
      y = h - oldY;
      break;
    case 1:
      x = w - oldX;
      break;
    case 2:
      x = w - oldX, y = h - oldY;
      break;
    case 3:
      x = oldY, y = oldX;
      break;
    case 4:
      // The height for x: the width for both would misplace the point on an image that is not square.
      x = w - oldY, y = h - oldX;
      break;
    default:
      break;
  }
}

}  // namespace qz
