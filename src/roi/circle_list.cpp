/*
 * Produces the points of an integer circle in two ways that must agree point for point: as a whole
 * list, and one at a time by index. Both work out one octant and mirror it into the remaining
 * seven, with `quarter` as the number of points in a quarter turn. The list steps along the octant
 * with additions alone, while the indexed form solves each row afresh and so needs no storage. The
 * exported function copies the list into a caller's array.
 */
#include "roi/circle_list.h"

#include <algorithm>
#include <cmath>

#include "core/guard.h"
#include "qzocore/regions.h"
#include "roi/first_where.h"

namespace qz {

PointList<QzPoint> BresenhamCircle(int32_t radius) {
  if (radius < 2) return {QzPoint{0, 0}};
  // The first octant, from (radius, 0) up to the diagonal.
  PointList<QzPoint> octant = {{radius, 0}};
  // 64 bits, because 5 - 2 * radius leaves the 32-bit range for a large radius.
  int64_t e = 1 - int64_t{radius}, p = 3, q = 5 - 2 * int64_t{radius}, k = 0, x = radius;
  do {
    if (e < 0) {
      e += p, q += 2;
    } else {
      x -= 1, e += q, q += 4;
    }
    p += 2, k += 1;
    octant.push_back({int32_t(x), int32_t(k)});
  } while (k < x);
  int64_t quarter = 2 * k;
  // The last step may pass the diagonal, and its point then belongs to the mirrored octant. Radius
  // 2 steps through (2,0), (2,1), (1,2); the last is dropped, `quarter` is 3 and the circle has 12
  // points.
  if (x != k) {
    octant.pop_back();
    quarter = 2 * k - 1;
  }
  // One slot more than the circle has: for i = 0 the loop writes the start point again at index 4
  // * quarter. The resize below drops it.
  PointList<QzPoint> circle(static_cast<size_t>(4 * quarter + 1));
  std::ranges::copy(octant, circle.begin());
  for (int64_t i = 0; i < static_cast<int64_t>(octant.size()); ++i) {
    const int32_t xi = octant[i].x, yi = octant[i].y;
    circle[quarter - i] = {yi, xi};
    circle[quarter + i] = {-yi, xi};
    circle[2 * quarter - i] = {-xi, yi};
    circle[2 * quarter + i] = {-xi, -yi};
    circle[3 * quarter - i] = {-yi, -xi};
    circle[3 * quarter + i] = {yi, -xi};
    circle[4 * quarter - i] = {xi, -yi};
  }
  circle.resize(static_cast<size_t>(4 * quarter));
  for (QzPoint& point : circle) point.y = -point.y;
  return circle;
}

// Below radius 2 `quarter_` stays 0, which marks the single point for `size` and `operator[]`.
CircleSteps::CircleSteps(int32_t radius) : radius_(radius) {
  if (radius < 2) return;
  // The octant ends at the first row k >= 1 whose point does not lie right of the diagonal; it keeps that
  // point only when it lies on the diagonal.
  const int64_t low = FirstWhere(1, radius_, [&](int64_t k) { return OctantX(k) <= k; });
  const bool onDiagonal = OctantX(low) == low;
  octant_ = onDiagonal ? low + 1 : low;
  quarter_ = onDiagonal ? 2 * low : 2 * low - 1;
}

// Takes the positive root of x^2 - x = limit as an estimate, then corrects it in integers, since
// the rounded root may be off by one at an exact boundary. Radius 2, row 1: limit 3, and x = 2
// because 2 < 3 but 6 is not.
int64_t CircleSteps::OctantX(int64_t k) const {
  const int64_t limit = radius_ * radius_ - k * k;  // x^2 - x < limit
  auto x = static_cast<int64_t>((1.0L + std::sqrt(1.0L + 4.0L * static_cast<long double>(limit))) / 2);
  while (x > 0 && x * x - x >= limit) --x;
  while ((x + 1) * (x + 1) - (x + 1) < limit) ++x;
  return x;
}

// The index must lie in 0 to `size()` - 1. Past the octant, the place is counted back from the
// quarter's end with the coordinates swapped: for radius 2, index 2 gives i = 1, then (1, 2),
// returned as (1, -2).
QzPoint CircleSteps::operator[](int64_t index) const {
  if (quarter_ == 0) return {0, 0};
  const int64_t block = index / quarter_, t = index % quarter_;
  int64_t a, b;  // the first quarter's point of this place, before the mirroring of its block
  if (t < octant_) {
    a = OctantX(t), b = t;
  } else {
    const int64_t i = quarter_ - t;
    a = i, b = OctantX(i);
  }
  int64_t x, y;
  switch (block) {
    case 0:
      x = a, y = b;
      break;
    case 1:
      x = -b, y = a;
      break;
    case 2:
      x = -a, y = -b;
      break;
    default:
      x = b, y = -a;
      break;
  }
  return {static_cast<int32_t>(x), static_cast<int32_t>(-y)};
}

}  // namespace qz

int32_t GetBresenhamCircle(int32_t radius, Array1D_struct* points) {
  return qz::Guarded([&] {
    qz::NonNull(points);
    const auto circle = qz::BresenhamCircle(radius);
    if (circle.size() > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
    qz::ThrowIfFailed(ResizeArray1D(points, sizeof(QzPoint), static_cast<uint32_t>(circle.size())));
    void* data = nullptr;
    qz::ThrowIfFailed(GetArray1DPtr(points, &data));
    std::ranges::copy(circle, static_cast<QzPoint*>(data));
  });
}
