/*
 * Clips a line to the pixels of an image and lists the points of a line. `ClippedLine` clips along
 * x, swaps the coordinates and runs the same `ClipAxis` along y, both times with the slope of the
 * original line, so that rounding in the first pass does not tilt the second. The exported
 * functions read a line as four words: x and y of the start, then of the end.
 */
#include "core/lines.h"

#include <array>
#include <functional>

#include "core/array.h"
#include "core/guard.h"
#include "qzocore/image.h"
#include "qzocore/lines.h"

namespace qz {
namespace {

// A point with the axis that is being clipped first.
struct ClipPoint {
  int64_t along;
  int64_t across;
};

// Moves the ends into 0..`last` along one axis. The slope is that of the line before any clipping.
bool ClipAxis(ClipPoint& a, ClipPoint& b, int64_t last, double deltaAlong, double deltaAcross) {
  // Rounds to the nearest pixel, halves away from zero. For (-10, 0) to (10, 5) and edge 0, the
  // offset is 10 * 5 / 20 = 2.5, rounded to 3, so the start becomes (0, 2).
  const auto moveOnto = [&](int64_t edge, ClipPoint& moved, const ClipPoint& other) {
    const double offset = static_cast<double>(other.along - edge) * deltaAcross / deltaAlong;
    moved = {edge, other.across - SaturatingCast<int64_t>(offset + (offset < 0 ? -0.5 : 0.5))};
  };
  const auto clipAt = [&](int64_t edge, const auto& isBeyond) {
    const bool aBeyond = isBeyond(a.along, edge);
    const bool bBeyond = isBeyond(b.along, edge);
    // Past this test at most one end is beyond the edge, so the ends differ along the axis and
    // `deltaAlong` is not 0.
    if (aBeyond && bBeyond) return false;
    if (aBeyond) moveOnto(edge, a, b);
    if (bBeyond) moveOnto(edge, b, a);
    return true;
  };
  return clipAt(0, std::less()) && clipAt(last, std::greater());
}

Line LineOf(const int32_t* words) { return {{NonNull(words)[0], words[1]}, {words[2], words[3]}}; }

}  // namespace

std::optional<Line> ClippedLine(const Line& line, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return std::nullopt;
  const double dx = static_cast<double>(line.to.x) - line.from.x;
  const double dy = static_cast<double>(line.to.y) - line.from.y;
  ClipPoint a = {line.from.x, line.from.y};
  ClipPoint b = {line.to.x, line.to.y};
  if (!ClipAxis(a, b, width - 1, dx, dy)) return std::nullopt;
  // From here `along` is y and `across` is x.
  std::swap(a.along, a.across);
  std::swap(b.along, b.across);
  if (!ClipAxis(a, b, height - 1, dy, dx)) return std::nullopt;

  // Rounding at the top or bottom edge can push an end of a nearly level line out sideways again.
  const auto inside = [&](const ClipPoint& end) {
    return QzPoint{static_cast<int32_t>(std::clamp<int64_t>(end.across, 0, width - 1)),
                   static_cast<int32_t>(end.along)};
  };
  return Line{inside(a), inside(b)};
}

}  // namespace qz

using namespace qz;

int32_t ClipLine(const Image* image, int32_t line[4], uint16_t* visible) {
  return Guarded([&] {
    const Image& bounds = Required(image);
    const std::optional<Line> clipped = ClippedLine(LineOf(line), bounds.width, bounds.height);
    // A line with no visible part keeps its words; only the flag tells.
    Required(visible) = clipped.has_value();
    if (clipped)
      std::ranges::copy(std::array{clipped->from.x, clipped->from.y, clipped->to.x, clipped->to.y}, line);
  });
}

int32_t BuildBresenham(const int32_t line[4], uint32_t relative, Array1D_struct* points, uint32_t* count) {
  return Guarded([&] {
    const Line ends = LineOf(line);
    const int64_t pixels = PixelCount(ends);
    Required(count) = pixels < QZ_ARRAY_HOST_FORM ? static_cast<uint32_t>(pixels) : 0;
    // `ForEachLinePixel` visits exactly `PixelCount` points, so `next` stays within the array.
    // From (2, 3) to (5, 4) there are 4; as relative steps they are (0, 0), (1, 0), (1, 1), (1,
    // 0).
    QzPoint* next = ResizeArrayOf<QzPoint>(Required(points, QZ_ERROR_MEMORY), pixels).data();
    QzPoint previous = ends.from;
    ForEachLinePixel(ends, [&](int32_t x, int32_t y) {
      *next++ = relative ? QzPoint{x - previous.x, y - previous.y} : QzPoint{x, y};
      previous = {x, y};
    });
  });
}
