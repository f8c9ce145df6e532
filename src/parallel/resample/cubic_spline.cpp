#include "parallel/resample/cubic_spline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/guard.h"
#include "core/image/lifecycle.h"
#include "parallel/resample/spline_vectors.h"
#include "pixel/planes/plane_rows.h"
#include "qzocore/colour.h"

namespace qz {
namespace {

// The rules of ordinary samples.
struct PlainCurve {
  template <class Sample>
  static double SecondDifference(Sample previous, Sample centre, Sample next) {
    return (static_cast<double>(previous) - 2.0 * centre) + next;
  }

  // `cubic` is the curvature term, already divided by 6.
  static double Value(double cubic, double yk, double yk1, double a, double b) {
    return cubic + yk1 * b + yk * a;
  }

  template <class T>
  static T Store(double value) {
    if constexpr (std::is_same_v<T, float>) {
      return static_cast<float>(value);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      return static_cast<uint8_t>(std::clamp(static_cast<float>(value + 0.5), 0.0f, 255.0f));
    } else if constexpr (std::is_same_v<T, int16_t>) {
      // Rounded to the nearest, negative values too.
      return static_cast<int16_t>(std::clamp(std::floor(value + 0.5), -32768.0, 32767.0));
    } else {
      return static_cast<uint16_t>(std::clamp(value + 0.5, 0.0, 65535.0));
    }
  }
};

// Hues go round in 255 or 256 steps. The difference of two hues is the short way round, without its sign.
struct HueCurve {
  static double Distance(uint8_t p, uint8_t q) {
    const int d = (p - q) & 0xFF;
    return d > 127 ? 255 - d : d;
  }
  static double Distance(float p, float q) {
    double d = static_cast<double>(p) - q;
    if (d < 0) d += 255;
    return d > 127 ? 255 - d : d;
  }

  template <class Sample>
  static double SecondDifference(Sample previous, Sample centre, Sample next) {
    return Distance(previous, centre) + Distance(next, centre);
  }

  static double Value(double cubic, double yk, double yk1, double a, double b) {
    if (std::abs(yk - yk1) > 127) (yk < 127 ? yk : yk1) += 255;
    double linear = yk1 * b + yk * a;
    if (linear > 255) linear -= 255;
    return cubic + linear;
  }

  template <class T>
  static T Store(double value) {
    if constexpr (std::is_same_v<T, float>) {
      return static_cast<float>(value);
    } else {
      return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
    }
  }
};

// The pivots of the spline's tridiagonal system do not depend on the samples, so they are worked out once
// for every line of `n` samples: `pivot[i]` divides node i's sweep, and `factor[i]` is the value that its
// second derivative holds before the back-substitution (0 at both ends).
struct SplinePivots {
  std::vector<double> pivot;
  std::vector<double> reciprocal;  // 1 / pivot[i], for the vector sweep
  std::vector<float> factor;

  explicit SplinePivots(int n)
      : pivot(static_cast<size_t>(n)), reciprocal(static_cast<size_t>(n)), factor(static_cast<size_t>(n)) {
    for (int i = 1; i < n - 1; ++i) {
      pivot[i] = static_cast<float>(0.5 * factor[i - 1] + 2.0);
      reciprocal[i] = 1.0 / pivot[i];
      factor[i] = static_cast<float>(-0.5 / pivot[i]);
    }
  }
};

// Where each of the `m` outputs but the first and the last lies among `n` nodes.
std::vector<SplinePosition> SplinePositions(int n, int m) {
  std::vector<SplinePosition> positions(static_cast<size_t>(std::max(m - 2, 0)));
  const double step = (n - 1.0) / (m > 1 ? m - 1 : 1);
  for (int i = 1; i < m - 1; ++i) {
    const double x = i * step;
    const int k = std::min(static_cast<int>(x), n - 2);
    const double b = x - k;
    const double a = 1 - b;
    positions[i - 1] = {k, a, b, a * a * a - a, b * b * b - b};
  }
  return positions;
}

// The lines (rows, or columns) go side by side, a block at a time, each lane of a block one line: a line's
// arithmetic is exactly that of a line on its own, but the lanes do not wait for each other's divisions.
// Lanes past the last line hold zeros.
constexpr int kBlock = kSplineLanes;

// Where block row i starts.
constexpr ptrdiff_t Row(ptrdiff_t i) { return i * kBlock; }

// The lines of one block: `count` (at most kBlock) from line `first` on.
struct BlockLines {
  int first = 0;
  int count = 0;
};

// Where a pass takes the samples of its blocks, and where it puts their values. Along rows a block is a
// turn of the rows, in vectors; along columns each block row is a run of an image row.
template <class Sample>
struct RowSamples {
  PixelView<const Sample> from;
  template <class Stored>
  const Stored* operator()(BlockLines block, Stored* y) const {
    SplineGatherLines(&from.at(0, block.first), from.stride(), block.count, from.width(), y);
    return y;
  }
};

template <class Sample>
struct ColumnSamples {
  PixelView<const Sample> from;
  template <class Stored>
  const Stored* operator()(BlockLines block, Stored* y) const {
    constexpr int kAhead = 8;  // rows; the stride between them is more than the processor follows
    for (int i = 0; i < from.height(); ++i) {
      const Sample* row = &from.at(block.first, i);
      if (i + kAhead < from.height()) {
        const Sample* ahead = &from.at(block.first, i + kAhead);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + kBlock - 1);
      }
      Stored* lanes = y + Row(i);
      if (block.count == kBlock) {
        for (int j = 0; j < kBlock; ++j) lanes[j] = static_cast<Stored>(row[j]);
      } else {
        for (int j = 0; j < kBlock; ++j) lanes[j] = j < block.count ? static_cast<Stored>(row[j]) : Stored{};
      }
    }
    return y;
  }
};

template <class T>
struct RowValues {
  PixelView<T> to;
  void operator()(BlockLines block, const T* values) const {
    SplineScatterLines(values, block.count, to.width(), &to.at(0, block.first), to.stride());
  }
};

template <class T>
struct ColumnValues {
  PixelView<T> to;
  void operator()(BlockLines block, const T* values) const {
    for (int i = 0; i < to.height(); ++i) {
      if (block.count == kBlock) {
        std::memcpy(&to.at(block.first, i), values + Row(i), sizeof(T) * kBlock);  // a copy of known size
      } else {
        std::copy_n(values + Row(i), block.count, &to.at(block.first, i));
      }
    }
  }
};

// The floats between the two passes, kept as the columns' pass wants its blocks: block c holds columns
// kBlock c onwards of every source row, one block row for each source row. Lanes past the last column hold
// zeros.
struct ColumnBlocks {
  std::unique_ptr<float[]> floats;
  int columns, rows;

  ColumnBlocks(int columns, int rows)
      : floats(std::make_unique_for_overwrite<float[]>(static_cast<size_t>(Blocks(columns)) * kBlock *
                                                       static_cast<size_t>(rows))),
        columns(columns),
        rows(rows) {}

  static int Blocks(int lines) { return (lines + kBlock - 1) / kBlock; }
  float* block(int c) const {
    return floats.get() + static_cast<size_t>(c) * kBlock * static_cast<size_t>(rows);
  }
};

// The rows' pass into the blocks: each kBlock values of a block of rows are a square to turn.
struct BlockValues {
  const ColumnBlocks& to;
  void operator()(BlockLines block, const float* values) const {
    const int squares = ColumnBlocks::Blocks(to.columns);
    for (int c = 0; c < squares; ++c) {
      // Each square lands on a page of its own, where the processor would not fetch ahead by itself.
      if (c + 1 < squares) {
        const char* next = reinterpret_cast<const char*>(to.block(c + 1) + Row(block.first));
        for (int line = 0; line < block.count * kBlock * static_cast<int>(sizeof(float)); line += 64) {
          __builtin_prefetch(next + line, 1);
        }
      }
      SplineScatterLines(values + c * kBlock * kBlock, block.count, kBlock, to.block(c) + Row(block.first),
                         kBlock);
    }
  }
};

// The columns' pass from the blocks, which it reads where they are.
struct BlockSamples {
  const ColumnBlocks& from;
  const float* operator()(BlockLines block, float*) const { return from.block(block.first / kBlock); }
};

// What a thread works in, kept from block to block. The values run on to whole blocks of outputs, those
// past the last output holding zeros; every other element is written before it is read.
template <class Stored, class T>
struct BlockScratch {
  std::unique_ptr<Stored[]> samples;
  // The forward sweep's right-hand sides, which the back-substitution turns into the second derivatives.
  std::unique_ptr<float[]> second;
  std::unique_ptr<T[]> values;

  BlockScratch(int n, int m)
      : samples(std::make_unique_for_overwrite<Stored[]>(static_cast<size_t>(n) * kBlock)),
        second(std::make_unique_for_overwrite<float[]>(static_cast<size_t>(n) * kBlock)),
        values(std::make_unique_for_overwrite<T[]>(static_cast<size_t>(ColumnBlocks::Blocks(m)) * kBlock *
                                                   kBlock)) {
    std::fill(values.get() + static_cast<size_t>(m) * kBlock,
              values.get() + static_cast<size_t>(ColumnBlocks::Blocks(m)) * kBlock * kBlock, T{});
  }
};

struct SplineLine {
  const SplinePivots& pivots;
  const std::vector<SplinePosition>& positions;
  int n, m;
};

// Any curve, one lane after another: the rule itself.
template <class Curve, class Sample, class T>
void SolveBlock(const SplineLine& line, const Sample* y, BlockScratch<Sample, T>& scratch) {
  const int n = line.n;
  float* const u = scratch.second.get();
  float* const y2 = u;
  T* const out = scratch.values.get();
  for (int j = 0; j < kBlock; ++j) u[j] = 0;
  for (int i = 1; i < n - 1; ++i) {
    const double p = line.pivots.pivot[i];
    const Sample* previous = y + Row(i - 1);
    for (int j = 0; j < kBlock; ++j) {
      u[Row(i) + j] = static_cast<float>(
          (3.0 * Curve::SecondDifference(previous[j], previous[j + kBlock], previous[j + 2 * kBlock]) -
           0.5 * u[Row(i - 1) + j]) /
          p);
    }
  }
  for (int j = 0; j < kBlock; ++j) y2[Row(n - 1) + j] = 0;
  for (int k = n - 2; k >= 0; --k) {
    const double factor = line.pivots.factor[k];
    for (int j = 0; j < kBlock; ++j) {
      y2[Row(k) + j] = static_cast<float>(factor * y2[Row(k + 1) + j] + u[Row(k) + j]);
    }
  }
  for (int i = 1; i < line.m - 1; ++i) {
    const SplinePosition& at = line.positions[i - 1];
    const Sample* yk = y + Row(at.node);
    const float* y2k = y2 + Row(at.node);
    for (int j = 0; j < kBlock; ++j) {
      const double cubic = (at.cubicB * y2k[j + kBlock] + at.cubicA * y2k[j]) / 6;
      out[Row(i) + j] = Curve::template Store<T>(Curve::Value(cubic, yk[j], yk[j + kBlock], at.a, at.b));
    }
  }
}

// Ordinary samples, every lane at once. Each sample type is exact as a float.
template <class T>
void SolveBlockInVectors(const SplineLine& line, const float* y, BlockScratch<float, T>& scratch) {
  SplineSweep(y, line.pivots.pivot.data(), line.pivots.reciprocal.data(), scratch.second.get(), line.n);
  SplineBackSubstituteAndEvaluate(y, line.pivots.factor.data(), scratch.second.get(), line.positions.data(),
                                  line.m - 2, scratch.values.get() + kBlock, line.n);
}

// Every one of `lines` lines of `n` samples into `m` values, a block of them to a piece of the row loop.
template <class Curve, class Stored, class T, class Samples, class Values>
void ResampleLines(const SchedulerScope& scope, int lines, int n, int m, const Samples& samples,
                   const Values& values) {
  const SplinePivots pivots(n);
  const std::vector<SplinePosition> positions = SplinePositions(n, m);
  const SplineLine line{pivots, positions, n, m};
  // A block is a piece: the threads take them as they come free, each in its own scratch.
  std::vector<std::optional<BlockScratch<Stored, T>>> scratches(static_cast<size_t>(scope.slots()));
  ThrowIfFailed(scope.ForEach<int>(0, ColumnBlocks::Blocks(lines), [&](int index, int slot) {
    std::optional<BlockScratch<Stored, T>>& scratch = scratches[static_cast<size_t>(slot)];
    if (!scratch) scratch.emplace(n, m);
    const BlockLines block{index * kBlock, std::min(kBlock, lines - index * kBlock)};
    const Stored* y = samples(block, scratch->samples.get());
    if constexpr (std::is_same_v<Curve, PlainCurve>) {
      SolveBlockInVectors(line, y, *scratch);
    } else {
      SolveBlock<Curve>(line, y, *scratch);
    }
    // The first sample, the values between, then the last sample, which wins when there is one value only.
    T* out = scratch->values.get();
    for (int j = 0; j < kBlock; ++j) out[j] = Curve::template Store<T>(y[j]);
    for (int j = 0; j < kBlock; ++j) out[Row(m - 1) + j] = Curve::template Store<T>(y[Row(n - 1) + j]);
    values(block, out);
  }));
}

// Ordinary samples go through the vectors as floats; hues keep their own type.
template <class Curve, class Sample>
using StoredAs = std::conditional_t<std::is_same_v<Curve, PlainCurve>, float, Sample>;

// Every piece of a pass along columns writes a strip of every row. When the destination is new, mapping its
// pages first, a band of rows to each piece, keeps the pieces from queueing on the page tables' lock.
template <class T>
void MapRows(const SchedulerScope& scope, PixelView<T> to) {
  ThrowIfFailed(scope.ForRows<int>(0, to.height(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) std::fill_n(&to.at(0, y), to.width(), T{});
  }));
}

// The lines of a `width` x `height` source, whose rows and columns `rows` and `columns` give.
template <class Curve, class Stored, class T, class Rows, class Columns>
void ResampleSplineOf(const SchedulerScope& scope, int width, int height, const Rows& rows,
                      const Columns& columns, PixelView<T> to, bool vertical, bool horizontal) {
  if (vertical && horizontal) {
    // Rows into floats of the new width, then the columns of those into the destination. Each piece of the
    // rows writes only its own rows of the floats.
    const ColumnBlocks between(to.width(), height);
    ResampleLines<Curve, Stored, float>(scope, height, width, to.width(), rows, BlockValues{between});
    MapRows(scope, to);
    ResampleLines<Curve, float, T>(scope, to.width(), height, to.height(), BlockSamples{between},
                                   ColumnValues<T>{to});
  } else if (vertical) {
    MapRows(scope, to);
    ResampleLines<Curve, Stored, T>(scope, width, height, to.height(), columns, ColumnValues<T>{to});
  } else if (horizontal) {
    ResampleLines<Curve, Stored, T>(scope, height, width, to.width(), rows, RowValues<T>{to});
  }
}

template <class Curve, class T>
void ResampleSpline(const SchedulerScope& scope, PixelView<const T> from, PixelView<T> to, bool vertical,
                    bool horizontal) {
  ResampleSplineOf<Curve, StoredAs<Curve, T>>(scope, from.width(), from.height(), RowSamples<T>{from},
                                              ColumnSamples<T>{from}, to, vertical, horizontal);
}

// One byte of four-byte pixels as the samples, along rows and along columns.
struct ChannelRows {
  PixelView<const PixelRGB32> from;
  int channel;
  const float* operator()(BlockLines block, float* y) const {
    SplineGatherChannel(reinterpret_cast<const uint8_t*>(from.address(0, block.first)),
                        from.stride() * static_cast<ptrdiff_t>(sizeof(PixelRGB32)), channel, block.count,
                        from.width(), y);
    return y;
  }
};

struct ChannelColumns {
  PixelView<const PixelRGB32> from;
  int channel;
  const float* operator()(BlockLines block, float* y) const {
    for (int i = 0; i < from.height(); ++i) {
      const uint8_t* row = reinterpret_cast<const uint8_t*>(from.address(block.first, i)) + channel;
      float* lanes = y + Row(i);
      for (int j = 0; j < kBlock; ++j) lanes[j] = j < block.count ? row[4 * j] : 0.0f;
    }
    return y;
  }
};

}  // namespace

template <class T>
void ResampleCubicSpline(const SchedulerScope& scope, PixelView<const T> from, PixelView<T> to, bool vertical,
                         bool horizontal) {
  ResampleSpline<PlainCurve>(scope, from, to, vertical, horizontal);
}

template void ResampleCubicSpline(const SchedulerScope&, PixelView<const uint8_t>, PixelView<uint8_t>, bool,
                                  bool);
template void ResampleCubicSpline(const SchedulerScope&, PixelView<const int16_t>, PixelView<int16_t>, bool,
                                  bool);
template void ResampleCubicSpline(const SchedulerScope&, PixelView<const uint16_t>, PixelView<uint16_t>, bool,
                                  bool);
template void ResampleCubicSpline(const SchedulerScope&, PixelView<const float>, PixelView<float>, bool,
                                  bool);

void ResampleHueSpline(const SchedulerScope& scope, PixelView<const uint8_t> from, PixelView<uint8_t> to,
                       bool vertical, bool horizontal) {
  ResampleSpline<HueCurve>(scope, from, to, vertical, horizontal);
}

namespace {

// Red, green and blue of the rectangle, each resampled from the pixels' own bytes into a plane of the new
// size, and the planes merged on the row loop: the bytes that going through ExtractColorPlanes and
// ReplaceColorPlane in their RGB mode gives.
void ResampleRgbSpline(const SchedulerScope& scope, const Image& source, Image& destination,
                       const QzRect& rect, bool vertical, bool horizontal) {
  const auto from = PixelsOf<PixelRGB32>(source).Window(rect.left, rect.top, rect.right - rect.left,
                                                        rect.bottom - rect.top);
  const auto to = PixelsOf<PixelRGB32>(destination);
  const size_t size = static_cast<size_t>(to.width()) * static_cast<size_t>(to.height());
  const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(3 * size);
  std::array<PixelView<uint8_t>, 3> planes;
  // Planes 1 to 3 are red, green and blue.
  constexpr int kChannels[3] = {offsetof(PixelRGB32, red), offsetof(PixelRGB32, green),
                                offsetof(PixelRGB32, blue)};
  for (size_t i = 0; i < 3; ++i) {
    planes[i] = PixelView<uint8_t>(bytes.get() + i * size, to.width(), to.height(), to.width());
    ResampleSplineOf<PlainCurve, float>(scope, from.width(), from.height(), ChannelRows{from, kChannels[i]},
                                        ChannelColumns{from, kChannels[i]}, planes[i], vertical, horizontal);
  }
  ThrowIfFailed(scope.ForBands<int>(0, to.height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      MergeRgb32Row(planes[0].address(0, y), planes[1].address(0, y), planes[2].address(0, y),
                    to.address(0, y), static_cast<size_t>(to.width()));
    }
  }));
}

}  // namespace

void ResampleColorSpline(const SchedulerScope& scope, const Image& source, Image& destination,
                         const QzRect& rect, bool vertical, bool horizontal) {
  if (source.pixelType == QZ_IMAGE_RGB32)
    return ResampleRgbSpline(scope, source, destination, rect, vertical, horizontal);
  constexpr ColorMode mode = QZ_COLOR_HSL;
  AutoKPImage from[3], to[3];
  for (int i = 0; i < 3; ++i) {
    from[i] = MakeImage({QZ_IMAGE_U8, 0, 0, 0});
    to[i] = MakeImage({QZ_IMAGE_U8, destination.width, destination.height, 0});
  }
  ThrowIfFailed(ExtractColorPlanes(&source, from[0].get(), from[1].get(), from[2].get(), mode));
  for (int i = 0; i < 3; ++i) {
    const auto plane = PixelsOf<uint8_t>(std::as_const(*from[i]))
                           .Window(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    const auto resampled = PixelsOf<uint8_t>(*to[i]);
    if (i == 0) {
      ResampleHueSpline(scope, plane, resampled, vertical, horizontal);
    } else {
      ResampleCubicSpline(scope, plane, resampled, vertical, horizontal);
    }
  }
  ThrowIfFailed(ReplaceColorPlane(&destination, &destination, to[0].get(), to[1].get(), to[2].get(), mode));
}

}  // namespace qz
