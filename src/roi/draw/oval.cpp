// Ovals: a midpoint circle for square boxes inside the image, a square-root ellipse otherwise.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/guard.h"
#include "roi/draw/kernels.h"
#include "roi/draw/pen.h"
#include "roi/rounding.h"

namespace qz {
namespace {

// The box of an oval: last column and row inclusive, with twice its centre.
struct OvalBox {
  int64_t left, top, lastX, lastY;
  int64_t dx() const { return lastX - left; }
  int64_t dy() const { return lastY - top; }
  int64_t s() const { return left + lastX; }
  int64_t u() const { return top + lastY; }
  int64_t c0() const { return s() / 2 + dx() % 2; }
  int64_t r0() const { return u() / 2 + dy() % 2; }
};

template <class Pen>
void DrawCircle(const Pen& pen, const OvalBox& box) {
  const int64_t d0 = box.dx(), s = box.s(), u = box.u(), c0 = box.c0(), delta = box.left - box.top;
  const bool even = d0 % 2 == 0;
  int64_t k = 0, b = box.lastY, d = 3 - d0;
  if (IsOutline(pen.mode())) {
    const bool invert = pen.mode() == kDrawInvertOutline;
    while (2 * k <= 2 * b - u) {
      const int64_t a = c0 + k;
      const bool columns = !invert || 2 * k + 2 <= 2 * b - u;
      const bool mirrored = !invert || !(even && k == 0);
      if (columns) {
        pen.Plot(a, b), pen.Plot(a, u - b);
        if (mirrored) pen.Plot(s - a, b), pen.Plot(s - a, u - b);
      }
      pen.Plot(b + delta, a - delta), pen.Plot(u - b + delta, a - delta);
      if (mirrored) pen.Plot(b + delta, s - a - delta), pen.Plot(u - b + delta, s - a - delta);
      if (d > 0) {
        d += 4 * k - 4 * b + 2 * u + 10;
        b -= 1;
      } else {
        d += 4 * k + 6;
      }
      k += 1;
    }
    return;
  }
  if (pen.mode() != kDrawFill && pen.mode() != kDrawInvertFill) return;
  while (2 * k < 2 * b - u) {
    const int64_t a = c0 + k;
    pen.Span(u - b + delta, b + delta, a - delta);
    if (!(k == 0 && even)) pen.Span(u - b + delta, b + delta, s - a - delta);
    if (d >= 0) {
      if (2 * k + 2 <= 2 * b - u) pen.Span(s - a, a, b), pen.Span(s - a, a, u - b);
      d += 4 * k - 4 * b + 2 * u + 10;
      b -= 1;
    } else {
      d += 4 * k + 6;
    }
    k += 1;
  }
  if (2 * k == 2 * b - u) {
    const int64_t a = c0 + k;
    pen.Span(s - a, a, b), pen.Span(s - a, a, u - b);
  }
}

// One side of the quarter from the bottom point to the right point: the row below the centre at a column,
// or the column right of the centre at a row, as the square root gives it and as it is drawn.
struct QuarterCurve {
  int64_t sum;        // twice the centre along this axis
  double product;     // the box's first times its last index along this axis
  double centre;      // the centre along the other axis
  double ratio;       // the other axis over this one
  int64_t low, high;  // the box along the other axis

  double Radicand(int64_t i) const { return double(sum - i) * i - product; }
  double Unrounded(int64_t i) const { return centre + ratio * std::sqrt(std::max(Radicand(i), 0.0)); }
  int64_t At(int64_t i) const { return std::clamp<int64_t>(RoundHalfUpTruncating(Unrounded(i)), low, high); }

  // The first i in [from, to] from which on the curve may fall by two between i and i + 1, to + 1 when it
  // never does. A rounded fall of two needs an unrounded fall above one, and the exact curve's fall grows
  // with i; the computed values lie off the curve by the error of the radicand through the root and the
  // rounding of the root, product and sum, which grows with i too, so a fall that stays below one by four
  // times that error is followed by none above one. Near the end of the quarter the square root of a
  // radicand lost in rounding is not trusted, so that part is walked whatever it falls.
  int64_t FirstSteep(int64_t from, int64_t to) const {
    const double size = std::max(
        {std::fabs(double(sum - from) * from), std::fabs(double(sum - to) * to), std::fabs(product)});
    const double trusted = size * 0x1p-20, radicandError = size * 0x1p-50;
    const double roundingError = 0x1p-50 * (std::fabs(centre) + ratio * std::sqrt(size) + 1);
    const auto steep = [&](int64_t i) {
      const double radicand = Radicand(i + 1);
      if (radicand <= trusted) return true;
      const double error = ratio * radicandError / std::sqrt(radicand - radicandError) + roundingError;
      return Unrounded(i) - Unrounded(i + 1) > 1 - 4 * error - 0x1p-30;
    };
    while (from <= to) {
      const int64_t mid = from + (to - from) / 2;
      if (steep(mid)) {
        to = mid - 1;
      } else {
        from = mid + 1;
      }
    }
    return from;
  }
};

// The indices of a quarter that meet an image of `size` along their axis, directly or mirrored about
// `sum`: at most two ranges, in order and apart.
struct VisibleRanges {
  int64_t first[2], last[2];
  int count = 0;

  VisibleRanges(int64_t from, int64_t to, int64_t sum, int64_t size) {
    const int64_t ranges[2][2] = {{0, size - 1}, {sum - size + 1, sum}};
    int64_t a[2], b[2];
    int n = 0;
    for (const auto& range : ranges) {
      const int64_t lo = std::max(from, range[0]), hi = std::min(to, range[1]);
      if (lo <= hi) a[n] = lo, b[n] = hi, ++n;
    }
    if (n == 2 && a[1] < a[0]) std::swap(a[0], a[1]), std::swap(b[0], b[1]);
    for (int i = 0; i < n; ++i) {
      if (count > 0 && a[i] <= last[count - 1] + 1) {
        last[count - 1] = std::max(last[count - 1], b[i]);
      } else {
        first[count] = a[i], last[count] = b[i], ++count;
      }
    }
  }
};

// One quarter from the bottom point to the right point, with the three mirrors of every point. Plots are
// held to the image, so the same walk serves boxes that cross its edges. The walk is the one of the whole
// quarter, but only its columns and rows that meet the image are visited: where it stops turning from
// columns to rows, and how often the drawn column has moved, are found without visiting the others.
template <class Pen>
void DrawEllipse(const Pen& pen, const OvalBox& box) {
  const int64_t s = box.s(), u = box.u(), c0 = box.c0(), r0 = box.r0(), lastX = box.lastX, lastY = box.lastY;
  const double ratioY = double(box.dy()) / double(box.dx()), ratioX = double(box.dx()) / double(box.dy());
  const QuarterCurve rows{s, double(box.left) * double(box.lastX), u / 2.0, ratioY, box.top, lastY};
  const QuarterCurve columns{u, double(box.top) * double(box.lastY), s / 2.0, ratioX, box.left, lastX};
  const int64_t w = pen.width(), h = pen.height();
  const bool outline = IsOutline(pen.mode());
  if (!outline && pen.mode() != kDrawFill && pen.mode() != kDrawInvertFill) return;
  const bool invert = pen.mode() == kDrawInvertOutline;
  const auto plot4 = [&](int64_t x, int64_t y) {
    pen.Plot(x, y);
    if (!invert || u - y != y) pen.Plot(x, u - y);
    if (!invert || s - x != x) {
      pen.Plot(s - x, y);
      if (!invert || u - y != y) pen.Plot(s - x, u - y);
    }
  };
  const auto span2 = [&](int64_t x, int64_t r) {
    pen.Span(s - x, x, r);
    if (u - r != r) pen.Span(s - x, x, u - r);
  };

  // The row of the column walk at each column: the bottom row first, the centre row last.
  const auto rowOf = [&](int64_t c) { return c == c0 ? lastY : c == lastX ? r0 : rows.At(c); };
  const auto stops = [&](int64_t c) { return c + 1 > lastX || rowOf(c) - rowOf(c + 1) >= 2; };
  // The column walk stops at its first column whose successor is two rows up, or at the last column.
  const int64_t stop = [&] {
    if (stops(c0)) return c0;
    const int64_t steep = c0 + 1 <= lastX - 2 ? rows.FirstSteep(c0 + 1, lastX - 2) : c0 + 1;
    for (int64_t c = steep; c <= lastX; ++c) {
      if (stops(c)) return c;
    }
    return lastX;
  }();
  const int64_t rEnd = rowOf(stop);

  if (outline) {
    const VisibleRanges visible(c0, stop, s, w);
    for (int i = 0; i < visible.count; ++i) {
      for (int64_t c = visible.first[i]; c <= visible.last[i]; ++c) plot4(c, rowOf(c));
    }
  } else {
    // A span ends each run of columns on one row, and the walk's last column. Rows fall with the columns
    // up to the last column but one; the last column of the box, on the centre row, may lie below it.
    const bool toLast = stop == lastX && c0 < lastX;
    const int64_t monotone = toLast ? lastX - 1 : stop;
    const auto spanAt = [&](int64_t c) {
      if (c < stop) {
        if (rowOf(c + 1) != rowOf(c)) span2(c, rowOf(c));
      } else {
        span2(c, rowOf(c));
      }
    };
    const VisibleRanges visible(rowOf(monotone), lastY, u, h);
    for (int i = 0; i < visible.count; ++i) {
      for (int64_t row = visible.first[i]; row <= visible.last[i]; ++row) {
        // The last column of [c0, monotone] on this row or below it.
        int64_t lo = c0, hi = monotone;
        while (lo < hi) {
          const int64_t mid = lo + (hi - lo + 1) / 2;
          if (rowOf(mid) >= row) {
            lo = mid;
          } else {
            hi = mid - 1;
          }
        }
        if (rowOf(lo) == row) spanAt(lo);
      }
    }
    if (toLast) spanAt(lastX);
  }

  // The row walk from the centre row down to the walk's end. Filled rows reach the computed column; an
  // outline draws a column that moves by one wherever the computed column moves.
  const VisibleRanges visible(r0, rEnd - 1, u, h);
  if (!outline) {
    for (int i = 0; i < visible.count; ++i) {
      for (int64_t row = visible.first[i]; row <= visible.last[i]; ++row)
        span2(row == r0 ? lastX : columns.At(row), row);
    }
    return;
  }
  constexpr int64_t kBatch = 1024;
  int64_t batch[kBatch];
  int64_t row = r0, p = lastX, x = lastX;
  const auto step = [&] {
    ++row;
    const int64_t next = columns.At(row);
    if (next != x) p -= 1;
    x = next;
  };
  for (int i = 0; i < visible.count; ++i) {
    if (row < visible.first[i]) {
      // To the range's first row: every move counts one, and a column that moves by one a row moves once
      // a row, so up to the steep part the count is the fall of the column.
      step();
      const int64_t target = visible.first[i];
      if (row < target) {
        const int64_t steep = std::min(columns.FirstSteep(row, target - 1), target);
        p -= x - columns.At(steep);
        row = steep;
        x = columns.At(steep);
        while (row < target) step();
      }
    }
    // The columns of a batch of rows are found first, then plotted in four interleaved pieces: the rows
    // of one piece lie below each other near one column, and plotted in turn their pixels in flight would
    // meet the same cache sets.
    for (;;) {
      const int64_t first = row;
      int64_t n = 0;
      for (;;) {
        batch[n++] = p;
        if (row >= visible.last[i] || n == kBatch) break;
        step();
      }
      const int64_t piece = (n + 3) / 4;
      for (int64_t k = 0; k < piece; ++k) {
        for (int64_t at = k; at < n; at += piece) plot4(batch[at], first + at);
      }
      if (row >= visible.last[i]) break;
      step();
    }
  }
}

}  // namespace

void DrawOvalIntoImage(Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode,
                       float drawValue) {
  const int32_t givenLeft = left, givenTop = top, givenRight = right, givenBottom = bottom;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const OvalBox box = {left, top, int64_t{right} - 1, int64_t{bottom} - 1};
  const int64_t w = image.width, h = image.height;
  if (box.left >= w || box.lastX < 0 || box.top >= h || box.lastY < 0) return;
  if (box.dx() < 2 || box.dy() < 2) {
    DrawRectIntoImage(image, givenLeft, givenTop, givenRight, givenBottom, mode, drawValue);
    return;
  }
  const void* origin = nullptr;
  ThrowIfFailed(GetConstImagePixel(&image, 0, 0, &origin));
  const bool inside = box.left >= 0 && box.lastX < w && box.top >= 0 && box.lastY < h;
  if (!inside) {
    const float a = float(box.dx()) * 0.5f, b = float(box.dy()) * 0.5f;
    const float a2 = a * a, b2 = b * b, cx = float(box.s()) * 0.5f, cy = float(box.u()) * 0.5f;
    const auto covered = [&](float x, float y) {
      return (x - cx) * (x - cx) * b2 + (y - cy) * (y - cy) * a2 <= a2 * b2;
    };
    // Single precision cannot tell a corner from the curve of a box wider than a few million pixels, and
    // would fill an image that the edge crosses: the corners must lie inside exactly too. With twice the
    // distances from the centre, px = |2x - S| and py = |2y - U|, that is px^2 Dy^2 <= Dx^2 (Dy^2 - py^2),
    // whose products stay below 2^128 once px <= Dx and py <= Dy. A corner on the curve is inside.
    using Wide = unsigned __int128;
    const auto square = [](int64_t v) { return Wide(v) * Wide(v); };
    const auto exactlyInside = [&](int64_t x, int64_t y) {
      const int64_t px = std::abs(2 * x - box.s()), py = std::abs(2 * y - box.u());
      if (px > box.dx() || py > box.dy()) return false;
      return square(px) * square(box.dy()) <= square(box.dx()) * (square(box.dy()) - square(py));
    };
    const auto corner = [&](int64_t x, int64_t y) {
      return covered(float(x), float(y)) && exactlyInside(x, y);
    };
    if (corner(0, 0) && corner(w - 1, 0) && corner(w - 1, h - 1) && corner(0, h - 1)) {
      if (!IsOutline(mode)) DrawRectIntoImage(image, 0, 0, image.width, image.height, mode, drawValue);
      return;
    }
  }
  WithPen(image, mode, drawValue, [&](const auto& pen) {
    if (inside && box.dx() == box.dy()) {
      DrawCircle(pen, box);
    } else {
      DrawEllipse(pen, box);
    }
  });
}

}  // namespace qz
