// The integer outline of an oval through all four edges of its rectangle.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/memory.h"
#include "qzocore/base.h"

namespace qz {

template <class Point>
using PointList = std::vector<Point, Allocator<Point>>;

struct QzPointF32 {
  float x;
  float y;
};

// Clockwise on the screen from (centre, top); no point repeats. An empty rectangle is QZ_ERROR_INVALID_ROI.
PointList<QzPoint> OvalOutline(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The points of `OvalOutline` inside [0, width) x [0, height), found in time that grows with the image:
// the sweeps pass over the columns and rows that cannot reach it.
PointList<QzPoint> OvalOutlineInside(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                                     int32_t height);
PointList<QzPointF32> OvalOutlineFloat(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The start pixel, the outline points between, counterclockwise, and the end pixel.
PointList<QzPoint> OvalArc(int32_t left, int32_t top, int32_t right, int32_t bottom, double startAngle,
                           double endAngle);

// The rectangle's numbers, formed in 64 bits. An empty rectangle is QZ_ERROR_INVALID_ROI.
struct Oval {
  int64_t left, top, right, bottom, width, height, sumX, sumY;

  Oval(int32_t l, int32_t t, int32_t r, int32_t b);
};

// What the sweeps of the integer outline compute their points from. The column sweep walks the lower
// right quarter from (x0, bottom) to the right, the row sweep its right side from (right, y0) down.
struct SweepNumbers {
  int64_t x0, y0;
  double lr, tb, hw, wh, halfSumX, halfSumY;
  int64_t sumX, sumY, bottom;

  explicit SweepNumbers(const Oval& o);

  // The row of the column sweep's point in column x (x0 < x < right); `doubleProducts` forms the product
  // of the column in double precision, as the arcs do, instead of single precision.
  int64_t ColumnY(int64_t x, bool doubleProducts) const;
  // The two halves of the full outline's `ColumnY`: the radicand of the column (not below 0), and the row
  // that a radicand gives.
  double ColumnRadicand(int64_t x) const;
  int64_t RowOfRadicand(double radicand) const;
  // The column of the row sweep's point in row y (y > y0).
  int64_t RowX(int64_t y) const;
};

// The two sweeps of the full outline point by point, for painters that need only the part of a large
// outline that meets their image. Column point k lies in column x0 + k, row point j in row y0 + j; the
// outline is their mirrors in the order of `OvalOutline`.
class OvalSweeps {
 public:
  OvalSweeps(int32_t left, int32_t top, int32_t right, int32_t bottom);

  const Oval& oval() const { return oval_; }
  int64_t Columns() const { return columns_; }
  int64_t Rows() const { return rows_; }
  QzPoint Column(int64_t k) const {
    if (columnRows_.empty()) return ComputeColumn(k);
    return {static_cast<int32_t>(numbers_.x0 + k), columnRows_[static_cast<size_t>(k)]};
  }
  QzPoint Row(int64_t j) const {
    if (rowColumns_.empty()) return ComputeRow(j);
    return {rowColumns_[static_cast<size_t>(j)], static_cast<int32_t>(numbers_.y0 + j)};
  }
  // Computes and keeps every point of both sweeps when they hold no more than `limit`, so that painters
  // that visit the whole outline several times compute each point once.
  void KeepPointsUpTo(int64_t limit);
  // Whether single precision keeps every column and its mirror exact, so that the rows of the column
  // points never rise before the right edge.
  bool ColumnsMonotone() const { return monotone_; }
  // Whether the column points first..last (neither the first nor one on the right edge) surely lie in
  // `row`, judged from the exact curve and a bound on the rounding; false tells nothing.
  bool ColumnsSurelyIn(int64_t first, int64_t last, int64_t row) const;
  // The column points around point k (neither the first nor one on the right edge) whose factors single
  // precision rounds as k's, so that they lie in k's row: the first and the last of them.
  std::pair<int64_t, int64_t> SameRounding(int64_t k) const;

 private:
  QzPoint ComputeColumn(int64_t k) const;
  QzPoint ComputeRow(int64_t j) const;
  long double Radicand(int64_t column) const;
  long double Curve(int64_t column) const;
  // A bound on how far a computed row, before rounding, lies from the curve in the columns from..to.
  long double RowError(int64_t from, int64_t to) const;
  // The last column up to which no step of the column sweep can drop by more than a row.
  int64_t LastCalmColumn() const;
  // Whether no step of the column sweep into the columns after `from` up to `to` (from > x0, to below the
  // right edge) can drop by more than a row, judged from how single precision rounds those columns.
  bool StepsCalm(int64_t from, int64_t to) const;
  // The furthest column up to which the steps after `from` are surely calm, `from` when none is found.
  int64_t CalmFrom(int64_t from) const;

  Oval oval_;
  SweepNumbers numbers_;
  bool monotone_ = false;
  int64_t columns_ = 0;
  int64_t rows_ = 0;
  std::vector<int32_t, Allocator<int32_t>> columnRows_, rowColumns_;  // kept points, or empty
};

}  // namespace qz
