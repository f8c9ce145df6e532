// Straight lines in pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "qzocore/base.h"

namespace qz {

// Both ends belong to the line.
struct Line {
  QzPoint from;
  QzPoint to;
};

// What remains of `line` among the pixels of a `width` x `height` image.
std::optional<Line> ClippedLine(const Line& line, int32_t width, int32_t height);

inline int64_t PixelCount(const Line& line) {
  return std::max(std::abs(int64_t{line.to.x} - line.from.x), std::abs(int64_t{line.to.y} - line.from.y)) + 1;
}

// Calls `visit(x, y)` for each pixel of the line, by Bresenham's rule; a tie steps sideways.
template <class Visit>
void ForEachLinePixel(const Line& line, Visit&& visit) {
  const int64_t dx = int64_t{line.to.x} - line.from.x;
  const int64_t dy = int64_t{line.to.y} - line.from.y;
  const int64_t major = std::max(std::abs(dx), std::abs(dy));
  const int64_t minor = std::min(std::abs(dx), std::abs(dy));
  const QzPoint diagonal = {dx < 0 ? -1 : 1, dy < 0 ? -1 : 1};
  const QzPoint straight = std::abs(dy) <= std::abs(dx) ? QzPoint{diagonal.x, 0} : QzPoint{0, diagonal.y};

  // The choice of step is a mask, not a branch: along a slope that is no simple fraction the two steps
  // alternate without a pattern that a branch predictor could learn.
  int64_t x = line.from.x, y = line.from.y;
  const int64_t sideX = diagonal.x - straight.x, sideY = diagonal.y - straight.y;
  visit(static_cast<int32_t>(x), static_cast<int32_t>(y));
  for (int64_t i = 0, error = 2 * minor - major; i < major; ++i) {
    const int64_t side = -static_cast<int64_t>(error >= 0);  // all ones for a diagonal step
    error += 2 * minor - (side & 2 * major);
    x += straight.x + (side & sideX);
    y += straight.y + (side & sideY);
    visit(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
}

}  // namespace qz
