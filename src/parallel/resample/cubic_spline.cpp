#include "parallel/resample/cubic_spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/guard.h"
#include "core/image/lifecycle.h"
#include "parallel/resample/spline_vectors.h"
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
  std::vector<float> factor;

  explicit SplinePivots(int n) : pivot(static_cast<size_t>(n)), factor(static_cast<size_t>(n)) {
    for (int i = 1; i < n - 1; ++i) {
      pivot[i] = static_cast<float>(0.5 * factor[i - 1] + 2.0);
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

template <bool alongRows>
struct BlockLines {
  int first = 0;  // the block's first line
  int count = 0;  // its lines, at most kBlock

  // Along rows the block is a turn of the rows, in vectors; along columns each block row is a run of a
  // source row.
  template <class Stored, class Sample>
  void Gather(PixelView<const Sample> from, int n, Stored* y) const {
    if constexpr (alongRows) {
      SplineGatherLines(&from.at(0, first), from.stride(), count, n, y);
    } else {
      for (int i = 0; i < n; ++i) {
        const Sample* row = &from.at(first, i);
        Stored* lanes = y + i * kBlock;
        if (count == kBlock) {
          for (int j = 0; j < kBlock; ++j) lanes[j] = static_cast<Stored>(row[j]);
        } else {
          for (int j = 0; j < kBlock; ++j) lanes[j] = j < count ? static_cast<Stored>(row[j]) : Stored{};
        }
      }
    }
  }

  template <class T>
  void Scatter(const T* values, PixelView<T> to, int m) const {
    if constexpr (alongRows) {
      SplineScatterLines(values, count, m, &to.at(0, first), to.stride());
    } else if (count == kBlock) {
      for (int i = 0; i < m; ++i) std::copy_n(values + i * kBlock, kBlock, &to.at(first, i));
    } else {
      for (int i = 0; i < m; ++i) std::copy_n(values + i * kBlock, count, &to.at(first, i));
    }
  }
};

// What a thread works in, kept from block to block. Every element is written before it is read.
template <class Stored, class T>
struct BlockScratch {
  std::unique_ptr<Stored[]> samples;
  // The forward sweep's right-hand sides, which the back-substitution turns into the second derivatives.
  std::unique_ptr<float[]> second;
  std::unique_ptr<T[]> values;

  BlockScratch(int n, int m)
      : samples(std::make_unique_for_overwrite<Stored[]>(static_cast<size_t>(n) * kBlock)),
        second(std::make_unique_for_overwrite<float[]>(static_cast<size_t>(n) * kBlock)),
        values(std::make_unique_for_overwrite<T[]>(static_cast<size_t>(m) * kBlock)) {}
};

struct SplineLine {
  const SplinePivots& pivots;
  const std::vector<SplinePosition>& positions;
  int n, m;
};

// Any curve, one lane after another: the rule itself.
template <class Curve, class Sample, class T>
void SolveBlock(const SplineLine& line, BlockScratch<Sample, T>& scratch) {
  const int n = line.n;
  const Sample* const y = scratch.samples.get();
  float* const u = scratch.second.get();
  float* const y2 = u;
  T* const out = scratch.values.get();
  for (int j = 0; j < kBlock; ++j) u[j] = 0;
  for (int i = 1; i < n - 1; ++i) {
    const double p = line.pivots.pivot[i];
    const Sample* previous = y + (i - 1) * kBlock;
    for (int j = 0; j < kBlock; ++j) {
      u[i * kBlock + j] = static_cast<float>(
          (3.0 * Curve::SecondDifference(previous[j], previous[j + kBlock], previous[j + 2 * kBlock]) -
           0.5 * u[(i - 1) * kBlock + j]) /
          p);
    }
  }
  for (int j = 0; j < kBlock; ++j) y2[(n - 1) * kBlock + j] = 0;
  for (int k = n - 2; k >= 0; --k) {
    const double factor = line.pivots.factor[k];
    for (int j = 0; j < kBlock; ++j) {
      y2[k * kBlock + j] = static_cast<float>(factor * y2[(k + 1) * kBlock + j] + u[k * kBlock + j]);
    }
  }
  for (int i = 1; i < line.m - 1; ++i) {
    const SplinePosition& at = line.positions[i - 1];
    const Sample* yk = y + at.node * kBlock;
    const float* y2k = y2 + at.node * kBlock;
    for (int j = 0; j < kBlock; ++j) {
      const double cubic = (at.cubicB * y2k[j + kBlock] + at.cubicA * y2k[j]) / 6;
      out[i * kBlock + j] = Curve::template Store<T>(Curve::Value(cubic, yk[j], yk[j + kBlock], at.a, at.b));
    }
  }
}

// Ordinary samples, every lane at once. Each sample type is exact as a float.
template <class T>
void SolveBlockInVectors(const SplineLine& line, BlockScratch<float, T>& scratch) {
  SplineSweep(scratch.samples.get(), line.pivots.pivot.data(), scratch.second.get(), line.n);
  SplineBackSubstitute(line.pivots.factor.data(), scratch.second.get(), line.n);
  SplineEvaluate(scratch.samples.get(), scratch.second.get(), line.positions.data(), line.m - 2,
                 scratch.values.get() + kBlock);
}

// Every line, a group of blocks to a piece of the row loop.
template <bool alongRows, class Curve, class Sample, class T>
void ResampleLines(const SchedulerScope& scope, PixelView<const Sample> from, PixelView<T> to) {
  constexpr bool kVectors = std::is_same_v<Curve, PlainCurve>;
  using Stored = std::conditional_t<kVectors, float, Sample>;
  const int n = alongRows ? from.width() : from.height();
  const int m = alongRows ? to.width() : to.height();
  const int lines = alongRows ? from.height() : from.width();
  const SplinePivots pivots(n);
  const std::vector<SplinePosition> positions = SplinePositions(n, m);
  const SplineLine line{pivots, positions, n, m};
  // A block is a piece: the threads take them as they come free, each in its own scratch.
  std::vector<std::optional<BlockScratch<Stored, T>>> scratches(static_cast<size_t>(scope.slots()));
  ThrowIfFailed(scope.ForEach<int>(0, (lines + kBlock - 1) / kBlock, [&](int block, int slot) {
    std::optional<BlockScratch<Stored, T>>& scratch = scratches[static_cast<size_t>(slot)];
    if (!scratch) scratch.emplace(n, m);
    const BlockLines<alongRows> blockLines{block * kBlock, std::min(kBlock, lines - block * kBlock)};
    blockLines.Gather(from, n, scratch->samples.get());
    if constexpr (kVectors) {
      SolveBlockInVectors(line, *scratch);
    } else {
      SolveBlock<Curve>(line, *scratch);
    }
    // The first sample, the values between, then the last sample, which wins when there is one value only.
    const Stored* y = scratch->samples.get();
    T* out = scratch->values.get();
    for (int j = 0; j < kBlock; ++j) out[j] = Curve::template Store<T>(y[j]);
    for (int j = 0; j < kBlock; ++j)
      out[(m - 1) * kBlock + j] = Curve::template Store<T>(y[(n - 1) * kBlock + j]);
    blockLines.Scatter(out, to, m);
  }));
}

// Every piece of a pass along columns writes a strip of every row. When the destination is new, mapping its
// pages first, a band of rows to each piece, keeps the pieces from queueing on the page tables' lock.
template <class T>
void MapRows(const SchedulerScope& scope, PixelView<T> to) {
  ThrowIfFailed(scope.ForRows<int>(0, to.height(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) std::fill_n(&to.at(0, y), to.width(), T{});
  }));
}

template <class Curve, class T>
void ResampleSpline(const SchedulerScope& scope, PixelView<const T> from, PixelView<T> to, bool vertical,
                    bool horizontal) {
  if (vertical && horizontal) {
    // Rows into floats of the new width, then the columns of those into the destination. Each piece of the
    // rows writes only its own rows of the floats.
    const auto rows = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(from.height()) *
                                                              static_cast<size_t>(to.width()));
    const PixelView<float> between(rows.get(), to.width(), from.height(), to.width());
    ResampleLines<true, Curve>(scope, from, between);
    MapRows(scope, to);
    ResampleLines<false, Curve>(scope, PixelView<const float>(between), to);
  } else if (vertical) {
    MapRows(scope, to);
    ResampleLines<false, Curve>(scope, from, to);
  } else if (horizontal) {
    ResampleLines<true, Curve>(scope, from, to);
  }
}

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

void ResampleColorSpline(const SchedulerScope& scope, const Image& source, Image& destination,
                         const QzRect& rect, bool vertical, bool horizontal) {
  const ColorMode mode = source.pixelType == QZ_IMAGE_RGB32 ? QZ_COLOR_RGB : QZ_COLOR_HSL;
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
    if (i == 0 && mode == QZ_COLOR_HSL) {
      ResampleHueSpline(scope, plane, resampled, vertical, horizontal);
    } else {
      ResampleCubicSpline(scope, plane, resampled, vertical, horizontal);
    }
  }
  ThrowIfFailed(ReplaceColorPlane(&destination, &destination, to[0].get(), to[1].get(), to[2].get(), mode));
}

}  // namespace qz
