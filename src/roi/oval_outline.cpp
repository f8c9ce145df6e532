// Oval outlines from the ellipse equation: a sweep along the columns of the lower right quarter and one
// along its rows, each point mirrored into the other quarters and kept in eight octant lists.
#include "roi/oval_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/guard.h"
#include "qzocore/regions.h"
#include "roi/rounding.h"

namespace qz {
namespace {

// A computed coordinate: a negative radicand counts as 0.
double Root(double radicand) { return std::sqrt(std::max(radicand, 0.0)); }

// The first whole number above (or below) n that single precision rounds to another value than n.
int64_t NextRounded(int64_t n, bool up) {
  const float v = float(n);
  const double middle = (double(v) + double(std::nextafter(v, up ? INFINITY : -INFINITY))) / 2;
  auto next = static_cast<int64_t>(up ? std::ceil(middle) : std::floor(middle));
  if (float(next) == v) next += up ? 1 : -1;
  return next;
}

// The spacing of single precision numbers about whole numbers of magnitude m: 1 while they are exact.
long double SingleSpacing(long double m) {
  if (m < 0x1p24L) return 1;
  return std::ldexp(1.0L, std::ilogb(m) - 23);
}

// How single precision rounds the whole numbers lo..hi: the largest step between the roundings of two
// neighbours, and whether all of them lie in one binade of that spacing s. There the rounding of n + 1
// differs from that of n once in s numbers: where n is a tie (n = s/2 modulo 2s) that rounds down to an
// even multiple of s, or where n + 1 is one that rounds up (n = 3s/2 - 1 modulo 2s); so for negative n.
struct RoundedRange {
  long double largest, smallest, spacing;
  bool uniform;

  RoundedRange(int64_t lo, int64_t hi)
      : largest(static_cast<long double>(std::max(std::abs(lo), std::abs(hi)))),
        smallest(lo <= 0 && hi >= 0 ? 0 : static_cast<long double>(std::min(std::abs(lo), std::abs(hi)))),
        spacing(SingleSpacing(largest)),
        uniform(spacing >= 2 && SingleSpacing(smallest) == spacing) {}
};

// Which changes of the rounded factors X = c and Y = sum - c a step from column c - 1 to c can make, where
// both factors lie in binades of spacings sx and sy: X changes only in fixed residues of c - 1 modulo
// 2 sx and Y only in fixed residues of sum - c modulo 2 sy, and the finer of the two patterns decides the
// other's at each residue.
struct StepKinds {
  bool both = false, columnOnly = false, mirrorOnly = false;

  StepKinds(int64_t sx, int64_t sy, int64_t sum) {
    const auto mod = [](int64_t v, int64_t m) { return ((v % m) + m) % m; };
    const auto changes = [&](int64_t n, int64_t s) {
      const int64_t r = mod(n, 2 * s);
      return r == s / 2 || r == 3 * s / 2 - 1;
    };
    if (sx >= sy) {
      for (const int64_t q : {sx / 2, 3 * sx / 2 - 1}) (changes(sum - 1 - q, sy) ? both : columnOnly) = true;
    }
    if (sy >= sx) {
      for (const int64_t t : {sy / 2, 3 * sy / 2 - 1}) (changes(sum - 1 - t, sx) ? both : mirrorOnly) = true;
    }
    if (sx > sy) mirrorOnly = true;
    if (sy > sx) columnOnly = true;
  }
};

}  // namespace

Oval::Oval(int32_t l, int32_t t, int32_t r, int32_t b)
    : left(l),
      top(t),
      right(r),
      bottom(b),
      width(r - left),
      height(b - top),
      sumX(l + right),
      sumY(t + bottom) {
  if (width < 1 || height < 1) throw QZ_ERROR_INVALID_ROI;
}

SweepNumbers::SweepNumbers(const Oval& o)
    : x0(o.width % 2 + o.sumX / 2),
      y0(o.height % 2 + o.sumY / 2),
      lr(double(o.left) * double(o.right)),
      tb(double(o.top) * double(o.bottom)),
      hw(double(o.height) / double(o.width)),
      wh(double(o.width) / double(o.height)),
      halfSumX(o.sumX * 0.5),
      halfSumY(o.sumY * 0.5),
      sumX(o.sumX),
      sumY(o.sumY),
      bottom(o.bottom) {}

int64_t SweepNumbers::ColumnY(int64_t x, bool doubleProducts) const {
  if (!doubleProducts) return RowOfRadicand(ColumnRadicand(x));
  return RowOfRadicand(std::max(double(sumX - x) * double(x) - lr, 0.0));
}

double SweepNumbers::ColumnRadicand(int64_t x) const {
  return std::max(double(float(sumX - x) * float(x)) - lr, 0.0);
}

int64_t SweepNumbers::RowOfRadicand(double radicand) const {
  return std::min<int64_t>(RoundHalfUpTruncating(std::sqrt(radicand) * hw + halfSumY), bottom);
}

int64_t SweepNumbers::RowX(int64_t y) const {
  return RoundHalfUpTruncating(Root(double(sumY - y) * double(y) - tb) * wh + halfSumX);
}

OvalSweeps::OvalSweeps(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : oval_(left, top, right, bottom), numbers_(oval_) {
  const Oval& o = oval_;
  const int64_t x0 = numbers_.x0;
  constexpr int64_t kExact = int64_t{1} << 24;  // integers that single precision holds exactly
  monotone_ = std::max({std::abs(x0), std::abs(o.right), std::abs(o.sumX - x0), std::abs(o.left)}) <= kExact;
  // The column sweep stops before the first step that drops by more than a row; up to the last calm
  // column none can, so the walk leaps from the first step to it.
  const int64_t calm = LastCalmColumn();
  // After the first step the row of the last column taken may be left as its radicand a: the next
  // radicand b cannot drop the row by more than one where hw (a - b) <= 0.999 sqrt(a), since the root
  // falls by at most (a - b) / sqrt(a); only where that fails are the rows computed and compared.
  int64_t x = x0, y = o.bottom;
  double radicand = 0;
  bool rowLeft = false;  // y is still to be computed from the radicand
  // Columns whose factors single precision rounds alike compute the same row: the walk leaps to the
  // next column at which x or sumX - x rounds anew.
  int64_t roundsX = INT64_MIN, roundsMirror = INT64_MIN;
  const auto leap = [&] {
    if (monotone_ || x >= o.right) return;
    if (roundsX <= x) roundsX = NextRounded(x, true);
    if (roundsMirror <= x) roundsMirror = o.sumX - NextRounded(o.sumX - x, false);
    x = std::max(x, std::min({roundsX, roundsMirror, o.right}) - 1);
  };
  // Now and then the walk leaps over the columns whose steps are surely calm, more rarely while it finds
  // none.
  int64_t checkEvery = 16, untilCheck = checkEvery;
  for (;;) {
    if (x > x0 + 1 && --untilCheck <= 0) {
      const int64_t to = CalmFrom(x);
      if (to > x) {
        x = to;
        radicand = numbers_.ColumnRadicand(x);
        rowLeft = true;
        checkEvery = 16;
      } else {
        checkEvery = std::min<int64_t>(2 * checkEvery, 4096);
      }
      untilCheck = checkEvery;
    }
    ++x;
    if (x > o.right) break;
    if (x < o.right && x > x0 + 1) {
      const double next = numbers_.ColumnRadicand(x), fall = numbers_.hw * (radicand - next);
      if (fall <= 0 || fall * fall <= 0.998 * radicand) {
        radicand = next;
        rowLeft = true;
        leap();
        continue;
      }
    }
    if (rowLeft) y = numbers_.RowOfRadicand(radicand), rowLeft = false;
    const int64_t next = x < o.right ? numbers_.ColumnY(x, false) : numbers_.y0;
    if (y - next > 1) break;
    y = next;
    if (x == x0 + 1 && calm > x) x = calm, y = numbers_.ColumnY(x, false);
    if (x < o.right) radicand = numbers_.ColumnRadicand(x);
    leap();
  }
  if (rowLeft) y = numbers_.RowOfRadicand(radicand);
  columns_ = x - x0;
  rows_ = std::max<int64_t>(y - numbers_.y0, 0);
}

QzPoint OvalSweeps::ComputeColumn(int64_t k) const {
  const int64_t x = numbers_.x0 + k;
  const int64_t y = k == 0 ? oval_.bottom : x < oval_.right ? numbers_.ColumnY(x, false) : numbers_.y0;
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

QzPoint OvalSweeps::ComputeRow(int64_t j) const {
  const int64_t y = numbers_.y0 + j;
  return {static_cast<int32_t>(j == 0 ? oval_.right : numbers_.RowX(y)), static_cast<int32_t>(y)};
}

void OvalSweeps::KeepPointsUpTo(int64_t limit) {
  if (columns_ + rows_ > limit || !columnRows_.empty()) return;
  std::vector<int32_t, Allocator<int32_t>> columnRows(static_cast<size_t>(columns_)),
      rowColumns(static_cast<size_t>(rows_));
  for (int64_t k = 0; k < columns_; ++k) columnRows[static_cast<size_t>(k)] = ComputeColumn(k).y;
  for (int64_t j = 0; j < rows_; ++j) rowColumns[static_cast<size_t>(j)] = ComputeRow(j).x;
  columnRows_ = std::move(columnRows);
  rowColumns_ = std::move(rowColumns);
}

long double OvalSweeps::Radicand(int64_t c) const {
  return static_cast<long double>(__int128{c - oval_.left} * (oval_.right - c));
}

long double OvalSweeps::Curve(int64_t c) const {
  return numbers_.hw * std::sqrt(Radicand(c)) + numbers_.halfSumY;
}

// The computed row before rounding differs from the curve by the error of the radicand, whose product in
// single precision errs by 2^-24 of it for exact factors and by three times that for rounded ones, passed
// through the square root (at most the error over the root of the radicand) and the double operations
// after it, the root, product and sum, which err by less than 2^-51 of the largest value together (the
// slack holds that 32 times over). The product's size and that root are largest and smallest at the ends
// of the columns.
long double OvalSweeps::RowError(int64_t from, int64_t to) const {
  using Real = long double;
  const Oval& o = oval_;
  const auto product = [&](int64_t c) {
    const __int128 uv = __int128{o.sumX - c} * c;
    return static_cast<Real>(uv < 0 ? -uv : uv);
  };
  const Real productError = monotone_ ? 1.0001L / (1 << 24) : 3.001L / (1 << 24);
  const Real doubleError = 1.0L / (int64_t{1} << 50), slack = 1.0L / (int64_t{1} << 46);
  const Real uv = std::max(product(from), product(to)), lr = std::fabs(Real(o.left) * Real(o.right));
  const Real largest = numbers_.hw * std::sqrt(Radicand(numbers_.x0)) + std::fabs(Real(o.sumY)) + 2;
  return numbers_.hw * (productError * uv + doubleError * (uv + lr)) / std::sqrt(Radicand(to)) +
         slack * largest;
}

// A step into column c drops by the fall of the curve from c - 1 to c, which grows with c, plus the error
// of the two computed rows. Where the two stay within a row, no rounded step drops by two.
int64_t OvalSweeps::LastCalmColumn() const {
  const int64_t x0 = numbers_.x0;
  const auto calm = [&](int64_t c) {
    const long double fall = numbers_.hw * static_cast<long double>(2 * c - 1 - oval_.sumX) /
                             (std::sqrt(Radicand(c - 1)) + std::sqrt(Radicand(c)));
    return fall * (1 + 1e-12L) + 2 * RowError(x0 + 1, c) <= 1;
  };
  int64_t low = x0 + 1, high = oval_.right - 1;  // the answer lies in [low, high]
  while (low < high) {
    const int64_t middle = low + (high - low + 1) / 2;
    if (calm(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// A step from column c - 1 to c changes the rounded factors X = c and Y = sumX - c by dX and dY, each 0 or
// up to their spacing, so their product falls by dX (-Y) + dY X + dX dY, of which the rounding of the
// product to single precision may add a spacing of it. The computed row falls by at most that fall over
// twice the root of the least radicand, plus the rounding of the double operations; a rounded row drops by
// two only where its unrounded value falls by more than one.
bool OvalSweeps::StepsCalm(int64_t from, int64_t to) const {
  using Real = long double;
  const Oval& o = oval_;
  const int64_t sum = o.sumX;
  const RoundedRange column(from, to), mirror(sum - to, sum - from);
  const Real sx = column.spacing, sy = mirror.spacing;
  const Real absX = column.largest + sx, absY = mirror.largest + sy;  // the rounded factors' magnitudes
  // The fall of the product of the rounded factors over one step: -dX Y + dY X + dX dY with X and Y before
  // the step, Y at least lowY and X at most highX.
  const Real lowY = Real(sum - to) - sy, highX = Real(to) + sx;
  Real fall = 0;
  if (sx == 1 && sy == 1) {
    fall = Real(2 * to - sum - 1);  // both exact
  } else if ((sx == 1 || column.uniform) && (sy == 1 || mirror.uniform)) {
    // Each factor changes by exactly its spacing where it changes; one that is exact changes at every step.
    const Real both = -sx * lowY + sy * highX + sx * sy, byX = -sx * lowY, byY = sy * highX;
    if (sx == 1) {
      fall = std::max(both, byX);
    } else if (sy == 1) {
      fall = std::max(both, byY);
    } else {
      const StepKinds kinds(static_cast<int64_t>(sx), static_cast<int64_t>(sy), sum);
      if (kinds.both) fall = std::max(fall, both);
      if (kinds.columnOnly) fall = std::max(fall, byX);
      if (kinds.mirrorOnly) fall = std::max(fall, byY);
    }
  } else {
    fall = sx * std::max<Real>(0, -lowY) + sy * std::max<Real>(0, highX) + sx * sy;
  }
  const Real largest = absX * absY,
             smallest = std::max<Real>(0, column.smallest - sx) * std::max<Real>(0, mirror.smallest - sy);
  const Real spacing = SingleSpacing(largest);
  Real fallP = 0;  // of the product rounded to single precision, whose values are multiples of its spacing
  if (fall <= 0) {
    fallP = 0;
  } else if (spacing == 1) {
    fallP = fall;
  } else if (SingleSpacing(smallest) == spacing) {
    fallP = spacing * (std::floor(fall / spacing) + 1);
  } else {
    fallP = fall + spacing;
  }
  const Real lr = std::fabs(Real(o.left) * Real(o.right));
  const Real fallR = fallP + (largest + lr) * 0x1p-51L;
  // How far a computed radicand may lie from the exact one: the rounding of the factors and of the
  // product, then of the double operations.
  const Real error = sx * absY + sy * absX + sx * sy + spacing + (largest + lr) * 0x1p-50L + 1;
  const Real lowest = Radicand(to) - error;
  if (lowest <= 0) return false;
  const Real highest = Radicand(from) + error;
  const Real slack = 0x1p-48L * (numbers_.hw * std::sqrt(highest) + std::fabs(numbers_.halfSumY) + 1);
  return numbers_.hw * fallR / (2 * std::sqrt(lowest)) * (1 + 0x1p-40L) + slack <= 1;
}

int64_t OvalSweeps::CalmFrom(int64_t from) const {
  const int64_t last = oval_.right - 1;
  if (from <= numbers_.x0 || from >= last) return from;
  // Out in doubling strides while the steps stay calm, then halving back between the last calm end and the
  // first other.
  int64_t calm = from, other = last + 1;
  for (int64_t stride = 1;; stride *= 2) {
    const int64_t to = std::min(from + stride, last);
    if (!StepsCalm(from, to)) {
      other = to;
      break;
    }
    calm = to;
    if (to == last) return last;
  }
  while (other - calm > 1) {
    const int64_t middle = calm + (other - calm) / 2;
    if (StepsCalm(from, middle)) {
      calm = middle;
    } else {
      other = middle;
    }
  }
  return calm;
}

bool OvalSweeps::ColumnsSurelyIn(int64_t first, int64_t last, int64_t row) const {
  const int64_t from = numbers_.x0 + first, to = numbers_.x0 + last;
  if (first < 1 || to >= oval_.right || from > to) return false;
  const long double error = RowError(from, to);
  const auto rounded = [&](long double value) {
    return std::min<int64_t>(RoundHalfUpTruncating(static_cast<double>(value)), oval_.bottom);
  };
  // The curve falls from the first column to the last.
  return rounded(Curve(from) + error) == row && rounded(Curve(to) - error) == row;
}

std::pair<int64_t, int64_t> OvalSweeps::SameRounding(int64_t k) const {
  const int64_t x = numbers_.x0 + k, sum = oval_.sumX;
  if (k < 1 || x >= oval_.right || monotone_) return {k, k};
  const int64_t up = std::min({NextRounded(x, true), sum - NextRounded(sum - x, false), oval_.right}) - 1;
  const int64_t down = std::max({NextRounded(x, false), sum - NextRounded(sum - x, true), numbers_.x0}) + 1;
  return {down - numbers_.x0, up - numbers_.x0};
}

namespace {

template <class Point>
using Octants = std::array<PointList<Point>, 8>;

// Records a swept point with its mirrors; a mirror that falls on the point is skipped.
template <class Point, class Keep>
void Record(Octants<Point>& octants, const Oval& oval, Point p, const int (&into)[4], Keep&& keep) {
  using Coordinate = decltype(p.x);
  const Coordinate mx = static_cast<Coordinate>(oval.sumX - p.x),
                   my = static_cast<Coordinate>(oval.sumY - p.y);
  const bool distinctX = mx != p.x, distinctY = my != p.y;
  // into: the octants of (x, y), (x, SY - y), (SX - x, y), (SX - x, SY - y).
  const auto add = [&](int octant, Point q) {
    if (keep(q)) octants[octant].push_back(q);
  };
  add(into[0], p);
  if (distinctY) add(into[1], {p.x, my});
  if (distinctX) add(into[2], {mx, p.y});
  if (distinctX && distinctY) add(into[3], {mx, my});
}

constexpr int kColumnOctants[4] = {6, 1, 5, 2};
constexpr int kRowOctants[4] = {7, 0, 4, 3};

// The sweeps of the integer outline. `doubleProducts` forms both products in double precision, as the
// arcs do; the full outline forms the column product in single precision.
template <class Keep>
Octants<QzPoint> SweepInteger(const Oval& o, bool doubleProducts, Keep&& keep) {
  Octants<QzPoint> octants;
  const SweepNumbers n(o);
  int64_t x = n.x0, y = o.bottom, yLast = y;
  for (;;) {
    Record(octants, o, QzPoint{int32_t(x), int32_t(y)}, kColumnOctants, keep);
    yLast = y;
    ++x;
    const int64_t next = x < o.right ? n.ColumnY(x, doubleProducts) : n.y0;
    if (y - next > 1 || x > o.right) break;
    y = next;
  }
  if (n.y0 < yLast) {
    x = o.right;
    y = n.y0;
    for (int64_t step = 0; step < yLast - n.y0; ++step) {
      Record(octants, o, QzPoint{int32_t(x), int32_t(y)}, kRowOctants, keep);
      ++y;
      x = n.RowX(y);
    }
  }
  return octants;
}

// The error of a product of the column sweep of `OvalOutline` at the columns from `from` up to x: each factor
// and the product rounded to single precision, the rest to double precision. It grows with x.
struct ProductError {
  const Oval& o;
  int64_t from;
  double lr;

  double Product(int64_t x) const { return double(o.sumX - x) * double(x); }
  double Size() const {
    return std::max({std::fabs(Product(from)), std::fabs(Product(o.right)), std::fabs(lr)});
  }
  double At(int64_t x) const {
    return std::max(std::fabs(Product(from)), std::fabs(Product(x))) * 0x1p-21 + Size() * 0x1p-50;
  }
};

// The column sweep stops at its first column whose successor lies more than a row up. A rounded fall of two
// needs a fall above one of the unrounded rows, which the exact curve, growing steeper column by column,
// can miss only by the error of the products. This gives the first column in [from, to] from which on the
// sweep may stop, to + 1 when there is none; the columns before it cannot stop it.
int64_t FirstColumnThatMayStop(const Oval& o, int64_t from, int64_t to) {
  const ProductError error{o, from, double(o.left) * double(o.right)};
  const double hw = double(o.height) / double(o.width);
  const double size = error.Size();
  const auto exact = [&](int64_t x) { return Root(error.Product(x) - error.lr) * hw; };
  const auto mayStop = [&](int64_t x) {
    const double radicand = error.Product(x + 1) - error.lr, e = error.At(x + 1);
    if (radicand <= std::max(4 * e, size * 0x1p-20)) return true;
    const double noise = hw * e / std::sqrt(radicand - e);
    return exact(x) - exact(x + 1) > 1 - 1.0 / 64 - 2 * noise;
  };
  while (from <= to) {
    const int64_t mid = from + (to - from) / 2;
    if (mayStop(mid)) {
      to = mid - 1;
    } else {
      from = mid + 1;
    }
  }
  return from;
}

// Whether [from, to] or its mirror about `sum` meets [0, size).
bool Meets(int64_t from, int64_t to, int64_t sum, int64_t size) {
  const auto overlaps = [&](int64_t a, int64_t b) { return a <= b && b >= 0 && a < size; };
  return overlaps(from, to) || overlaps(sum - to, sum - from);
}

// Clockwise on the screen: the odd octants in recording order, the even ones reversed.
template <class Point>
PointList<Point> Concatenate(Octants<Point>& octants) {
  PointList<Point> outline;
  size_t total = 0;
  for (const auto& octant : octants) total += octant.size();
  outline.reserve(total);
  for (int octant : {1, 0, 7, 6, 5, 4, 3, 2}) {
    auto& list = octants[octant];
    if (octant % 2 == 0) std::ranges::reverse(list);
    outline.insert(outline.end(), list.begin(), list.end());
  }
  return outline;
}

// The polar angle of a pixel about the centre, counterclockwise on the screen, in [0, 2 pi).
double PolarAngle(double x, double y, double cx, double cy) {
  double angle = -std::atan2(y - cy, x - cx);
  return angle < 0 ? angle + 2 * std::numbers::pi : angle;
}

}  // namespace

PointList<QzPoint> OvalOutline(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const Oval oval(left, top, right, bottom);
  auto octants = SweepInteger(oval, false, [](const QzPoint&) { return true; });
  return Concatenate(octants);
}

PointList<QzPoint> OvalOutlineInside(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                                     int32_t height) {
  const Oval o(left, top, right, bottom);
  const auto inside = [&](const QzPoint& p) { return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height; };
  Octants<QzPoint> octants;
  const int64_t x0 = o.width % 2 + o.sumX / 2, y0 = o.height % 2 + o.sumY / 2;
  const double lr = double(o.left) * double(o.right), tb = double(o.top) * double(o.bottom);
  const double hw = double(o.height) / double(o.width), wh = double(o.width) / double(o.height);
  // The rows of the column sweep of `OvalOutline`, its products in single precision.
  const auto rowOf = [&](int64_t x) -> int64_t {
    if (x == x0) return o.bottom;
    if (x >= o.right) return y0;
    const double p = double(float(o.sumX - x) * float(x));
    return std::min<int64_t>(RoundHalfUpTruncating(Root(p - lr) * hw + o.sumY * 0.5), o.bottom);
  };
  const auto stops = [&](int64_t x) { return x + 1 > o.right || rowOf(x) - rowOf(x + 1) > 1; };
  // Where the column sweep stops is found by walking from the first column that may stop it, unless what
  // lies from there on cannot meet the image: the rows from that column to the end of the sweeps, and the
  // columns of both sweeps there.
  int64_t lastColumn = x0, lastRow = y0 - 1;
  if (stops(x0)) {
    lastRow = rowOf(x0) - 1;
  } else {
    const int64_t steep = x0 + 1 <= o.right - 2 ? FirstColumnThatMayStop(o, x0 + 1, o.right - 2) : x0 + 1;
    const ProductError error{o, x0 + 1, lr};
    const int64_t highestRow = std::min<int64_t>(
        o.bottom, int64_t{RoundHalfUpTruncating(Root(error.Product(steep) + error.At(o.right) - lr) * hw +
                                                o.sumY * 0.5)} +
                      1);
    const int64_t bandRow = std::max(highestRow, y0);
    const int64_t firstColumn =
        int64_t{RoundHalfUpTruncating(Root(double(o.sumY - bandRow) * double(bandRow) - tb) * wh +
                                      o.sumX * 0.5)} -
        1;
    // The last column point lies in row y0, which a box one row high with an odd negative sum of top and
    // bottom puts below its bottom row.
    const bool rowsMeet = Meets(y0 - 1, std::max(highestRow, y0), o.sumY, height);
    if (rowsMeet && (Meets(steep, o.right, o.sumX, width) || Meets(firstColumn, o.right, o.sumX, width))) {
      // The sweeps find the stop without walking each column on the way, as `stops` would.
      const int64_t stop = x0 + OvalSweeps(left, top, right, bottom).Columns() - 1;
      lastColumn = stop;
      lastRow = rowOf(stop) - 1;
    } else {
      lastColumn = steep - 1;
    }
  }
  // The columns that meet the image themselves or mirrored, each once.
  const auto recordColumn = [&](int64_t x) {
    Record(octants, o, QzPoint{int32_t(x), int32_t(rowOf(x))}, kColumnOctants, inside);
  };
  const int64_t mirroredFrom = std::max(x0, o.sumX - (int64_t{width} - 1)),
                mirroredTo = std::min(lastColumn, o.sumX);
  const int64_t directFrom = std::max<int64_t>(x0, 0),
                directTo = std::min<int64_t>(lastColumn, int64_t{width} - 1);
  for (int64_t x = directFrom; x <= directTo; ++x) recordColumn(x);
  for (int64_t x = mirroredFrom; x <= mirroredTo; ++x) {
    if (x < directFrom || x > directTo) recordColumn(x);
  }
  // The row sweep: the right column on the centre row, then the computed column of each row.
  const auto recordRow = [&](int64_t y) {
    const int64_t x =
        y == y0 ? int64_t{o.right}
                : RoundHalfUpTruncating(Root(double(o.sumY - y) * double(y) - tb) * wh + o.sumX * 0.5);
    Record(octants, o, QzPoint{int32_t(x), int32_t(y)}, kRowOctants, inside);
  };
  const int64_t directRowFrom = std::max<int64_t>(y0, 0),
                directRowTo = std::min<int64_t>(lastRow, height - 1);
  const int64_t mirroredRowFrom = std::max<int64_t>(y0, o.sumY - (int64_t{height} - 1)),
                mirroredRowTo = std::min<int64_t>(lastRow, o.sumY);
  for (int64_t y = directRowFrom; y <= directRowTo; ++y) recordRow(y);
  for (int64_t y = mirroredRowFrom; y <= mirroredRowTo; ++y) {
    if (y < directRowFrom || y > directRowTo) recordRow(y);
  }
  return Concatenate(octants);
}

PointList<QzPointF32> OvalOutlineFloat(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const Oval o(left, top, right, bottom);
  Octants<QzPointF32> octants;
  const auto all = [](const QzPointF32&) { return true; };
  const float x0 = float(o.sumX) * 0.5f + float(o.width % 2), y0 = float(o.sumY) * 0.5f + float(o.height % 2);
  const double lr = double(o.left) * double(o.right), tb = double(o.top) * double(o.bottom);
  const double hw = double(o.height) / double(o.width), wh = double(o.width) / double(o.height);
  const float lastX = float(o.right), lastY = float(o.bottom);
  float x = x0, y = lastY, yLast = y;
  for (;;) {
    Record(octants, o, QzPointF32{x, y}, kColumnOctants, all);
    yLast = y;
    x += 1.0f;
    float next = y0;
    if (x < lastX) {
      const float p = (float(o.sumX) - x) * x;
      next = std::min(float(Root(p - lr) * hw + o.sumY * 0.5), lastY);
    }
    if (y - next > 1.0f || x > lastX) break;
    y = next;
  }
  x = lastX;
  for (y = y0; y < yLast; y += 1.0f) {
    Record(octants, o, QzPointF32{x, y}, kRowOctants, all);
    const float q = (float(o.sumY) - (y + 1.0f)) * (y + 1.0f);
    x = float(Root(q - tb) * wh + o.sumX * 0.5);
  }
  return Concatenate(octants);
}

PointList<QzPoint> OvalArc(int32_t left, int32_t top, int32_t right, int32_t bottom, double startAngle,
                           double endAngle) {
  if (startAngle == 0.0 && endAngle == 360000.0) {
    return {QzPoint{right, Truncate((double(top) + bottom) * 0.5)}};
  }
  const int32_t start = NormalizeAngleDegree(Truncate(startAngle));
  const int32_t end = NormalizeAngleDegree(Truncate(endAngle));
  if (start == end) return OvalOutline(left, top, right, bottom);
  const Oval o(left, top, right, bottom);

  const double cx = o.sumX * 0.5, cy = o.sumY * 0.5;
  const auto endPixel = [&](int32_t angle) {
    const double a = angle / 1000.0 / 57.29577951;
    return QzPoint{RoundHalfAway(std::cos(a) * o.width * 0.5 + cx),
                   RoundHalfAway(cy - std::sin(a) * o.height * 0.5)};
  };
  const QzPoint ps = endPixel(start), pe = endPixel(end);
  const double thetaS = PolarAngle(ps.x, ps.y, cx, cy), thetaE = PolarAngle(pe.x, pe.y, cx, cy);
  // End pixels in one direction: a short arc is those pixels alone, a long one the whole outline.
  const int32_t extent = NormalizeAngleDegree(end - start);
  const bool endsOnly = thetaS == thetaE && extent <= 180000;
  const auto inArc = [&](const QzPoint& p) {
    if (endsOnly) return false;
    const double theta = PolarAngle(p.x, p.y, cx, cy);
    return thetaS < thetaE ? thetaS <= theta && theta <= thetaE : theta >= thetaS || theta <= thetaE;
  };
  auto octants = SweepInteger(o, true, inArc);
  PointList<QzPoint> kept = Concatenate(octants);
  std::ranges::reverse(kept);  // counterclockwise

  // Start at the kept point that follows the start direction most closely.
  const auto offset = [&](const QzPoint& p) {
    double d = PolarAngle(p.x, p.y, cx, cy) - thetaS;
    return d < 0 ? d + 2 * std::numbers::pi : d;
  };
  PointList<QzPoint> arc;
  arc.reserve(kept.size() + 2);
  arc.push_back(ps);
  if (!kept.empty()) {
    const auto first = std::ranges::min_element(kept, {}, offset);
    arc.insert(arc.end(), first, kept.end());
    arc.insert(arc.end(), kept.begin(), first);
  }
  arc.push_back(pe);
  return arc;
}

}  // namespace qz

using namespace qz;

namespace {

template <class Point>
void Deliver(const PointList<Point>& points, Array1D_struct* array) {
  if (points.size() > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  ThrowIfFailed(ResizeArray1D(array, sizeof(Point), static_cast<uint32_t>(points.size())));
  void* data = nullptr;
  ThrowIfFailed(GetArray1DPtr(array, &data));
  if (!points.empty()) std::ranges::copy(points, static_cast<Point*>(data));
}

}  // namespace

int32_t GetOvalCoordinates(int32_t left, int32_t top, int32_t right, int32_t bottom, Array1D_struct* points) {
  return Guarded([&] {
    NonNull(points);
    Deliver(OvalOutline(left, top, right, bottom), points);
  });
}

int32_t GetOvalCoordinatesFloat(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                Array1D_struct* points) {
  return Guarded([&] {
    NonNull(points);
    Deliver(OvalOutlineFloat(left, top, right, bottom), points);
  });
}

int32_t GetOvalArcCoordinates(int32_t left, int32_t top, int32_t right, int32_t bottom, double startAngle,
                              double endAngle, Array1D_struct* points) {
  return Guarded([&] {
    NonNull(points);
    Deliver(OvalArc(left, top, right, bottom, startAngle, endAngle), points);
  });
}
