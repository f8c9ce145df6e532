// Ovals in masks. The outline is that of the polygon that an oval converts to, marked edge by edge as a
// polygon's, but only where it meets what is stored: a stretch of it that lies wholly beside the stored
// part is marked as a few of its points, found without visiting the rest, so that the time goes with the
// mask and not with the oval.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/guard.h"
#include "roi/contour.h"
#include "roi/first_where.h"
#include "roi/mask_canvas.h"
#include "roi/oval_outline.h"
#include "sbk/checked.h"

namespace qz {
namespace {

bool Same(QzPoint a, QzPoint b) { return a.x == b.x && a.y == b.y; }

// The pixels of an outline that the stored box holds whole, fed point by point in outline order and kept
// as the first and last column that its edges touch in each row. Where the outline's rows go down once
// from its first point and then back up once, each row between is crossed twice, and each crossing
// leaves one mark among the pixels it touches: the marks then fill every row from its first touched
// column to its last, which is painted in one store. Anything else is left to the marks.
class RowRuns {
 public:
  RowRuns(const MaskCanvas& canvas, int64_t top, int64_t bottom)
      : canvas_(canvas), top_(top), rows_(bottom - top + 1), runs_(static_cast<size_t>(rows_)) {}

  void Add(QzPoint p) {
    if (!simple_ || (started_ && Same(p, current_))) return;
    if (!canvas_.Inside(p.x, p.y) || p.y < top_ || p.y - top_ >= rows_) {
      simple_ = false;
      return;
    }
    if (!started_) {
      started_ = true;
      current_ = p;
      Touch(p.x, p.y);
      return;
    }
    const QzPoint a = current_;
    current_ = p;
    if (p.y < a.y) rising_ = true;
    if (p.y > a.y && rising_) {
      simple_ = false;
      return;
    }
    if (std::abs(int64_t{p.x} - a.x) <= 1 && std::abs(int64_t{p.y} - a.y) <= 1) {
      Touch(p.x, p.y);  // the pixels of a step are its ends
      return;
    }
    LineSteps({a, p}).Within(canvas_.store, [&](const PathPixel& pixel) { Touch(pixel.x, pixel.y); });
  }

  bool simple() const { return simple_; }

  void Paint(uint8_t fill) const {
    for (int64_t row = 0; row < rows_; ++row) {
      const Run& run = runs_[static_cast<size_t>(row)];
      if (run.first <= run.last) canvas_.Run(run.first, run.last, top_ + row, fill);
    }
  }

 private:
  struct Run {
    int32_t first = INT32_MAX, last = INT32_MIN;
  };

  void Touch(int64_t x, int64_t y) {
    Run& run = runs_[static_cast<size_t>(y - top_)];
    run.first = std::min(run.first, static_cast<int32_t>(x));
    run.last = std::max(run.last, static_cast<int32_t>(x));
  }

  const MaskCanvas& canvas_;
  int64_t top_, rows_;
  std::vector<Run, Allocator<Run>> runs_;
  bool started_ = false, rising_ = false, simple_ = true;
  QzPoint current_{};
};

// The edges between points fed in outline order, marked (or, without marks, only followed for the state
// they hand on). A stretch of points on one side of the stored box (left of it, right of it, or above or
// below it between those) leaves its marks only in stored rows beside the box, where each row counts by
// the parity of its marks, and hands on the direction and the horizontal state of its last edges. So it is
// marked as its first point, the last step that changes row and its last point: the even-odd marks count
// how often the path crosses a row, which the shorter path with the same ends and last edges crosses as
// often, and the state comes from those last edges alone.
class OutlineEdges {
 public:
  OutlineEdges(EdgeMarks* marks, const PixelBox& box, EdgeState state)
      : marks_(marks), box_(box), state_(state) {}

  void Add(QzPoint p) {
    if (started_ && Same(p, stretch_ ? last_ : current_)) return;
    const Side side = SideOf(p);
    if (stretch_ && side == side_) {
      if (p.y != last_.y) beforeChange_ = last_, change_ = p, changed_ = true;
      last_ = p;
      return;
    }
    Flush();
    if (started_) Edge(current_, p);
    started_ = true;
    current_ = p;
    if (side != Side::kInside) stretch_ = true, side_ = side, first_ = last_ = p, changed_ = false;
  }

  void Flush() {
    if (!stretch_) return;
    stretch_ = false;
    if (changed_) {
      Edge(first_, beforeChange_);
      Edge(beforeChange_, change_);
      Edge(change_, last_);
    } else {
      Edge(first_, last_);
    }
    current_ = last_;
  }

  const EdgeState& state() const { return state_; }

 private:
  enum class Side { kInside, kLeft, kRight, kAbove, kBelow };

  Side SideOf(QzPoint p) const {
    if (p.x < box_.left) return Side::kLeft;
    if (p.x >= box_.right) return Side::kRight;
    if (p.y < box_.top) return Side::kAbove;
    if (p.y >= box_.bottom) return Side::kBelow;
    return Side::kInside;
  }

  void Edge(QzPoint a, QzPoint b) {
    if (marks_) {
      MarkEdge(*marks_, a, b, state_);
    } else if (!Same(a, b)) {
      const bool horizontal = a.y == b.y;
      state_ = {horizontal ? state_.direction : (a.y < b.y ? 1 : -1), horizontal};
    }
  }

  EdgeMarks* marks_;
  PixelBox box_;
  EdgeState state_;
  bool started_ = false;
  QzPoint current_{};  // the last point marked to
  bool stretch_ = false, changed_ = false;
  Side side_ = Side::kInside;
  QzPoint first_{}, beforeChange_{}, change_{}, last_{};
};

// A run of one sweep's points, mirrored into one octant and walked in outline order. Its columns never
// go back; its rows go one way too unless `monotoneRows` is false. Points that the octant skips (those on
// the mirror line) are not `Kept`; where rows go one way they have been cut off the ends already.
struct Piece {
  const OvalSweeps* sweeps;
  const MaskCanvas* canvas;
  bool rows;  // of the row sweep
  bool mirrorX, mirrorY, reversed;
  int64_t first, last;  // sweep indices, both included
  bool monotoneRows;

  int64_t size() const { return std::max<int64_t>(last - first + 1, 0); }
  int64_t IndexOf(int64_t i) const { return reversed ? last - i : first + i; }
  QzPoint Swept(int64_t i) const { return rows ? sweeps->Row(IndexOf(i)) : sweeps->Column(IndexOf(i)); }
  QzPoint At(int64_t i) const {
    const QzPoint p = Swept(i);
    const Oval& o = sweeps->oval();
    return canvas->Local(mirrorX ? o.sumX - p.x : p.x, mirrorY ? o.sumY - p.y : p.y);
  }
  // The places of the run about i of column points whose factors single precision rounds alike, which lie
  // in one row: the first and the last.
  std::pair<int64_t, int64_t> AlikeRun(int64_t i) const {
    if (rows) return {i, i};
    const auto [low, high] = sweeps->SameRounding(IndexOf(i));
    const int64_t a = reversed ? last - high : low - first, b = reversed ? last - low : high - first;
    return {std::max<int64_t>(a, 0), std::min(b, size() - 1)};
  }
  bool Kept(int64_t i) const {
    if (monotoneRows || !mirrorY) return true;
    return 2 * int64_t{Swept(i).y} != sweeps->oval().sumY;
  }
};

// The first place in [from, to) whose point the octant keeps, walking forwards, or the last, walking
// backwards; to or from - 1 when there is none. Points on the skipped middle row are passed over a run of
// alike rounded factors at a time, and by longer and longer stretches that surely lie on that row.
int64_t NextKept(const Piece& piece, int64_t from, int64_t to, bool forwards) {
  const int64_t end = forwards ? to : from - 1;
  const int64_t middle = piece.sweeps->oval().sumY / 2;
  int64_t at = forwards ? from : to - 1, leap = 1;
  while (at != end) {
    if (piece.Kept(at)) return at;
    const auto [low, high] = piece.AlikeRun(at);
    at = forwards ? std::min(high + 1, end) : std::max(low - 1, end);
    for (; at != end; leap *= 2) {
      const int64_t far = forwards ? std::min(at + leap - 1, to - 1) : std::max(at - leap + 1, from);
      const int64_t a = piece.IndexOf(at), b = piece.IndexOf(far);
      if (!piece.sweeps->ColumnsSurelyIn(std::min(a, b), std::max(a, b), middle)) break;
      at = forwards ? far + 1 : far - 1;
    }
    leap = std::max<int64_t>(1, leap / 4);
  }
  return end;
}

// Feeds the points of [p, q) that lie on one side of the box: the first, the last step that changes row,
// and the last.
void FeedStretch(OutlineEdges& edges, const Piece& piece, int64_t p, int64_t q) {
  p = NextKept(piece, p, q, true);
  if (p >= q) return;
  q = NextKept(piece, p, q, false) + 1;
  const int64_t end = q - 1;
  const int32_t row = piece.At(end).y;
  int64_t change = end, before = -1;
  if (piece.monotoneRows) {
    change = FirstWhere(p, end, [&](int64_t i) { return piece.At(i).y == row; });
    before = change - 1;
  } else {
    // Rows that single precision rounds may step back, so the stretch is walked back from its end; runs
    // of points that surely share its row are passed over, longer and longer ones, and only the points
    // near a change of row are computed.
    const int64_t swept = piece.Swept(end).y;
    for (int64_t at = end, leap = 1; at > p;) {
      const int64_t low = std::max(p, at - leap);
      if (leap > 1) {
        const int64_t a = piece.IndexOf(low), b = piece.IndexOf(at - 1);
        if (piece.sweeps->ColumnsSurelyIn(std::min(a, b), std::max(a, b), swept)) {
          change = at = low;
          leap *= 2;
        } else {
          leap /= 2;
        }
        continue;
      }
      --at;
      leap = 2;
      // The points before it whose factors round alike lie in its row.
      const int64_t alike = std::max(p, piece.AlikeRun(at).first);
      if (!piece.Kept(at)) {
        at = alike;
        continue;
      }
      if (piece.At(at).y != row) {
        before = at;
        break;
      }
      change = at = alike;
    }
  }
  edges.Add(piece.At(p));
  if (before >= p) edges.Add(piece.At(before));
  edges.Add(piece.At(change));
  edges.Add(piece.At(end));
}

// Feeds a piece: split where its points can change side, every point of the parts inside the box and a
// few of each part beside it.
void FeedPiece(OutlineEdges& edges, const Piece& piece, const PixelBox& box) {
  const int64_t n = piece.size();
  if (n == 0) return;
  std::array<int64_t, 6> cuts = {0, n, n, n, n, n};  // places where the side can change
  int count = 2;
  const auto split = [&](auto coordinate, int64_t low, int64_t high) {
    if (coordinate(piece.At(0)) <= coordinate(piece.At(n - 1))) {
      cuts[count++] = FirstWhere(0, n, [&](int64_t i) { return coordinate(piece.At(i)) >= low; });
      cuts[count++] = FirstWhere(0, n, [&](int64_t i) { return coordinate(piece.At(i)) >= high; });
    } else {
      cuts[count++] = FirstWhere(0, n, [&](int64_t i) { return coordinate(piece.At(i)) < high; });
      cuts[count++] = FirstWhere(0, n, [&](int64_t i) { return coordinate(piece.At(i)) < low; });
    }
  };
  split([](QzPoint p) { return int64_t{p.x}; }, box.left, box.right);
  if (piece.monotoneRows) split([](QzPoint p) { return int64_t{p.y}; }, box.top, box.bottom);
  std::ranges::sort(cuts);
  for (size_t c = 0; c + 1 < cuts.size(); ++c) {
    const int64_t p = cuts[c], q = cuts[c + 1];
    if (p >= q) continue;
    const QzPoint a = piece.At(p);
    const bool besideColumns = a.x < box.left || a.x >= box.right;
    const bool besideRows = piece.monotoneRows && (a.y < box.top || a.y >= box.bottom);
    if (besideColumns || besideRows) {
      FeedStretch(edges, piece, p, q);
    } else {
      // Inside the stored columns (and rows, where they go one way): one point per column or row.
      for (int64_t i = p; i < q; ++i) {
        if (piece.Kept(i)) edges.Add(piece.At(i));
      }
    }
  }
}

// The outline in the order of `OvalOutline`: eight octants, each a sweep mirrored, walked forwards or
// backwards, cut into pieces whose rows go one way and without the points the octant skips.
template <class Feed>
void ForEachPiece(const OvalSweeps& sweeps, const MaskCanvas& canvas, Feed&& feed) {
  const Oval& o = sweeps.oval();
  const int64_t columns = sweeps.Columns(), rows = sweeps.Rows();
  const bool columnsMonotone = sweeps.ColumnsMonotone();
  // The last column point, on the right edge, may lie below the one before it.
  const bool columnOnEdge = columns > 1 && sweeps.Column(columns - 1).x == o.right;
  const int64_t lastCore = columnOnEdge ? columns - 2 : columns - 1;
  const auto onMirror = [&](bool inX, QzPoint p) {
    return inX ? 2 * int64_t{p.x} == o.sumX : 2 * int64_t{p.y} == o.sumY;
  };
  const auto emit = [&](Piece piece, bool single) {
    if (single && ((piece.mirrorX && onMirror(true, piece.Swept(0))) ||
                   (piece.mirrorY && onMirror(false, piece.Swept(0)))))
      return;
    feed(piece);
  };
  const auto columnOctant = [&](bool mirrorX, bool mirrorY, bool reversed) {
    Piece core{&sweeps, &canvas, false, mirrorX, mirrorY, false, 0, lastCore, columnsMonotone};
    if (mirrorX && onMirror(true, sweeps.Column(0))) core.first = 1;
    if (mirrorY && columnsMonotone && core.size() > 0) {
      // Rows fall towards the middle one, which the octant skips, and stay there.
      const int64_t skipped =
          FirstWhere(core.first, core.last + 1, [&](int64_t k) { return onMirror(false, sweeps.Column(k)); });
      core.last = skipped - 1;
    }
    core.reversed = reversed;
    Piece edge{&sweeps, &canvas, false, mirrorX, mirrorY, false, columns - 1, columns - 1, true};
    if (!columnOnEdge) edge.last = edge.first - 1;
    if (reversed) {
      if (edge.size()) emit(edge, true);
      feed(core);
    } else {
      feed(core);
      if (edge.size()) emit(edge, true);
    }
  };
  const auto rowOctant = [&](bool mirrorX, bool mirrorY, bool reversed) {
    if (rows == 0) return;
    const Piece start{&sweeps, &canvas, true, mirrorX, mirrorY, false, 0, 0, true};
    Piece rest{&sweeps, &canvas, true, mirrorX, mirrorY, reversed, 1, rows - 1, true};
    if (mirrorX) {
      // Columns fall towards the middle one, which the octant skips, and stay there.
      rest.last = FirstWhere(1, rows, [&](int64_t j) { return onMirror(true, sweeps.Row(j)); }) - 1;
    }
    if (reversed) {
      feed(rest);
      emit(start, true);
    } else {
      emit(start, true);
      feed(rest);
    }
  };
  columnOctant(false, true, false);  // upper right, from the top
  rowOctant(false, true, true);      // right side, upper half, down to the middle
  rowOctant(false, false, false);    // right side, lower half
  columnOctant(false, false, true);  // lower right, to the bottom
  columnOctant(true, false, false);  // lower left
  rowOctant(true, false, true);      // left side, lower half, up to the middle
  rowOctant(true, true, false);      // left side, upper half
  columnOctant(true, true, true);    // upper left, back to the top
}

}  // namespace

void FillOvalInMask(const MaskCanvas& canvas, const ROIContour& contour, uint8_t fill) {
  const int32_t* v = contour.values;
  const int32_t right = SaturatingCast<int32_t>(int64_t{v[2]} - 1),
                bottom = SaturatingCast<int32_t>(int64_t{v[3]} - 1);
  if (int64_t{right} - v[0] < 1 || int64_t{bottom} - v[1] < 1) return;  // too small for an outline
  OvalSweeps sweeps(v[0], v[1], right, bottom);
  const PixelBox& box = canvas.store;
  // An outline that the mask holds much of is walked whole four times: each point is computed once.
  sweeps.KeepPointsUpTo(4 * ((box.right - box.left) + (box.bottom - box.top)) + 1024);
  const QzPoint first = canvas.Local(sweeps.Column(0).x, sweeps.oval().sumY - sweeps.Column(0).y);

  // An outline inside the stored box is walked once for the runs that its marks would fill.
  const Oval& o = sweeps.oval();
  if (canvas.Inside(o.left - canvas.offsetX, o.top - canvas.offsetY) &&
      canvas.Inside(o.right - canvas.offsetX, o.bottom - canvas.offsetY)) {
    RowRuns runs(canvas, o.top - canvas.offsetY, o.bottom - canvas.offsetY);
    ForEachPiece(sweeps, canvas, [&](const Piece& piece) {
      for (int64_t i = 0; i < piece.size(); ++i) {
        if (piece.Kept(i)) runs.Add(piece.At(i));
      }
    });
    runs.Add(first);
    if (runs.simple()) {
      runs.Paint(fill);
      return;
    }
  }

  // The state that the closing edge hands to the first: that of the last edge that changes row, and
  // whether the closing edge runs along a row. The stretches keep the state whatever box they lie
  // beside, so an empty box lets every point but a few go.
  const PixelBox nowhere{0, 0, 0, 0};
  OutlineEdges follow(nullptr, nowhere, {});
  QzPoint last = first;
  bool anyOther = false;
  ForEachPiece(sweeps, canvas, [&](const Piece& piece) {
    FeedPiece(follow, piece, nowhere);
    const int64_t i = NextKept(piece, 0, piece.size(), false);
    if (i >= 0 && !Same(piece.At(i), first)) last = piece.At(i), anyOther = true;
  });
  follow.Flush();
  if (!anyOther) {
    canvas.Set(first.x, first.y, fill);
    return;
  }
  EdgeState state{last.y < first.y ? 1 : -1, false};
  if (last.y == first.y) state = {follow.state().direction, true};

  EdgeMarks marks(canvas, fill, true);
  OutlineEdges edges(&marks, box, state);
  ForEachPiece(sweeps, canvas, [&](const Piece& piece) { FeedPiece(edges, piece, box); });
  edges.Add(first);
  edges.Flush();
  marks.Fill();
}

}  // namespace qz
