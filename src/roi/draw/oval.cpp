// Ovals: a midpoint circle for square boxes inside the image, a square-root ellipse otherwise.
#include <algorithm>
#include <cmath>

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

// One quarter from the bottom point to the right point, with the three mirrors of every point. Plots are
// held to the image, so the same walk serves boxes that cross its edges.
template <class Pen>
void DrawEllipse(const Pen& pen, const OvalBox& box) {
  const int64_t s = box.s(), u = box.u(), c0 = box.c0(), r0 = box.r0(), lastX = box.lastX;
  const double cx = s / 2.0, cy = u / 2.0;
  const double lr = double(box.left) * double(box.lastX), tb = double(box.top) * double(box.lastY);
  const double ratioY = double(box.dy()) / double(box.dx()), ratioX = double(box.dx()) / double(box.dy());
  const auto rowAt = [&](int64_t c) {
    return std::clamp<int64_t>(
        RoundHalfUpTruncating(cy + ratioY * std::sqrt(std::max(double(s - c) * c - lr, 0.0))), box.top,
        box.lastY);
  };
  const auto colAt = [&](int64_t r) {
    return std::clamp<int64_t>(
        RoundHalfUpTruncating(cx + ratioX * std::sqrt(std::max(double(u - r) * r - tb, 0.0))), box.left,
        box.lastX);
  };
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

  if (IsOutline(pen.mode())) {
    int64_t c = c0, r = box.lastY, rEnd = r;
    for (;;) {
      plot4(c, r);
      const int64_t next = c + 1;
      if (next > lastX) {
        rEnd = r;
        break;
      }
      const int64_t nextRow = next < lastX ? rowAt(next) : r0;
      if (r - nextRow >= 2) {
        rEnd = r;
        break;
      }
      c = next, r = nextRow;
    }
    for (int64_t row = r0, p = lastX, x = lastX; row < rEnd;) {
      plot4(p, row);
      ++row;
      const int64_t nextX = colAt(row);
      if (nextX != x) p -= 1;
      x = nextX;
    }
    return;
  }
  if (pen.mode() != kDrawFill && pen.mode() != kDrawInvertFill) return;
  int64_t c = c0, r = box.lastY, rEnd = r;
  for (;;) {
    const int64_t next = c + 1;
    const bool none = next > lastX;
    const int64_t nextRow = none ? 0 : next < lastX ? rowAt(next) : r0;
    if (none || nextRow != r) span2(c, r);
    if (none || r - nextRow > 1) {
      rEnd = r;
      break;
    }
    c = next, r = nextRow;
  }
  for (int64_t row = r0; row < rEnd; ++row) span2(row == r0 ? lastX : colAt(row), row);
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
    const float lastX = float(w - 1), lastY = float(h - 1);
    if (covered(0, 0) && covered(lastX, 0) && covered(lastX, lastY) && covered(0, lastY)) {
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
