// The percentile estimate of display mapping: a fixed quasi-random sample of 8 % of the block, whose
// positions a caller's cache keeps while the block size stays.
#include <algorithm>

#include "core/guard.h"
#include "core/memory.h"
#include "pixel/display/map16to8.h"

namespace qz {
namespace {

constexpr int kValues = 65536;
constexpr int32_t kSignedOffset = 32768;

// The radical inverse of `i`, shifted by a half turn, as a float in [0, 1].
float ShiftedRadicalInverse(uint32_t i, uint32_t base) {
  double sum = 0, power = 1;
  for (; i > 0; i /= base) {
    power *= base;
    sum += (i % base) / power;
  }
  float u = std::clamp(static_cast<float>(sum), 0.0f, 1.0f);
  u = static_cast<float>(u + 0.5);
  if (u > 1) u = static_cast<float>(u - 1.0);
  return u;
}

void MakePositions(DisplaySampleCache& cache, uint32_t count, int32_t columns, int32_t rows) {
  DisposeMemory(std::exchange(cache.positions, nullptr));
  cache.rows = cache.columns = 0;
  if (count == 0) return;
  Block<int32_t> positions = AllocateBlock<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto x = static_cast<int32_t>(static_cast<float>(columns - 1) * ShiftedRadicalInverse(i, 2));
    const auto y = static_cast<int32_t>(static_cast<float>(rows - 1) * ShiftedRadicalInverse(i, 3));
    positions[i] = y * columns + x;
  }
  std::sort(positions.get(), positions.get() + count);
  cache.positions = positions.release();
}

}  // namespace

ValueLimits EstimatePercentiles(const Block16& block, int32_t lowPercent, int32_t highPercent,
                                DisplaySampleCache& cache) {
  // A high percentage far below 0 keeps the low one there too: the sums below run in 64 bits, where
  // 100 minus such a percentage cannot overflow.
  const int64_t lo = std::min(std::max(lowPercent, 0), highPercent);
  const int64_t hi = std::min(highPercent, 100);

  Vector<uint32_t> counts(kValues);
  const int32_t columns = block.pixels.width(), rows = block.pixels.height();
  // Positions are 32-bit numbers of pixels.
  if (int64_t{rows} * columns > INT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_INT32;
  const auto n = static_cast<uint32_t>(static_cast<double>(int64_t{rows} * columns) * 0.08);
  const bool cached = cache.positions && cache.rows == static_cast<uint32_t>(rows) &&
                      cache.columns == static_cast<uint32_t>(columns);
  if (!cached) MakePositions(cache, n, columns, rows);

  // Values count from the type's floor, so that signed and unsigned data share the counters.
  const int32_t offset = block.isSigned ? kSignedOffset : 0;
  int32_t minV = kValues - 1, maxV = 0;
  for (uint32_t i = 0; i < (cache.positions ? n : 0); ++i) {
    const int32_t position = cache.positions[i];
    const uint16_t bits = block.pixels.at(position % columns, position / columns);
    const int32_t v = (block.isSigned ? static_cast<int16_t>(bits) : bits) + offset;
    ++counts[v];
    minV = std::min(minV, v);
    maxV = std::max(maxV, v);
  }

  const auto target = [n](int64_t percent) { return percent * n / 100; };
  const auto h = [&](int32_t v) { return int64_t{counts[v]}; };
  int64_t s = 0, s2 = 0;
  int32_t v = minV, u = maxV, low, high;
  if (lo <= 100 - hi) {
    if (target(lo) > 0) {
      while (v <= maxV && (s += h(v++)) < target(lo)) {
      }
    }
    low = v;
    if (hi - lo > 100 - hi) {
      if (target(100 - hi) > 0) {
        while (u >= minV && (s2 += h(u--)) < target(100 - hi)) {
        }
      }
      high = u;
    } else {
      while (s < target(hi) && v <= maxV) s += h(v++);
      high = v;
    }
  } else {
    if (target(100 - hi) > 0) {
      while (u >= minV && (s += h(u--)) < target(100 - hi)) {
      }
    }
    high = u;
    if (lo < hi - lo) {
      if (target(lo) > 0) {
        while (v <= high && (s2 += h(v++)) < target(lo)) {
        }
      }
      low = v;
    } else {
      while (s < target(100 - lo) && u >= minV) s += h(u--);
      low = u;
    }
  }
  cache.rows = static_cast<uint32_t>(rows);
  cache.columns = static_cast<uint32_t>(columns);
  return {low - offset, high - offset};
}

}  // namespace qz
