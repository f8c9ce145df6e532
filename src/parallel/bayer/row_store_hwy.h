// Stores of whole output vectors of a row, for the vector kernels. A large destination is written past the
// caches: it would not be read again before it left them, and it no longer has to be read in first.
// Included once for each vector target.
#if defined(QZ_PARALLEL_BAYER_ROW_STORE_HWY_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QZ_PARALLEL_BAYER_ROW_STORE_HWY_H_
#undef QZ_PARALLEL_BAYER_ROW_STORE_HWY_H_
#else
#define QZ_PARALLEL_BAYER_ROW_STORE_HWY_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// For the lambdas of the kernels: called, rather than inlined, they reload the row's constants every time.
#ifndef QZ_INLINE_LAMBDA
#define QZ_INLINE_LAMBDA __attribute__((always_inline))
#endif

HWY_BEFORE_NAMESPACE();
namespace qz::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
// Single lanes hold no pairs, and no kernel uses these on them.
#if HWY_TARGET != HWY_SCALAR

// The first column from `first` at which a pixel of `pixelBytes` starts a vector of `vectorBytes` in
// memory, or SIZE_MAX when no column does.
HWY_INLINE size_t AlignedColumn(const void* row, size_t first, size_t pixelBytes, size_t vectorBytes) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(row) + first * pixelBytes;
  if (address % pixelBytes != 0) return SIZE_MAX;
  return first + (vectorBytes - address % vectorBytes) % vectorBytes / pixelBytes;
}

// Four vectors interleaved lane by lane, as `StoreInterleaved4` stores them. Streamed stores need `out`
// aligned to a vector.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void StoreQuads(D d, V a, V b, V c, V e, bool streamed, hn::TFromD<D>* HWY_RESTRICT out) {
  if (!streamed) {
    hn::StoreInterleaved4(a, b, c, e, d, out);
    return;
  }
  const size_t lanes = hn::Lanes(d);
  if constexpr (HWY_MAX_BYTES <= 32) {
    // As `StoreInterleaved4` does it: the lanes of each block interleaved, then the blocks put in order.
    const hn::RepartitionToWide<D> dw;
    const auto ab = hn::ZipLower(dw, a, b), ce = hn::ZipLower(dw, c, e);
    const auto abUpper = hn::ZipUpper(dw, a, b), ceUpper = hn::ZipUpper(dw, c, e);
    const V blocks[4] = {hn::BitCast(d, hn::InterleaveLower(dw, ab, ce)),
                         hn::BitCast(d, hn::InterleaveUpper(dw, ab, ce)),
                         hn::BitCast(d, hn::InterleaveLower(dw, abUpper, ceUpper)),
                         hn::BitCast(d, hn::InterleaveUpper(dw, abUpper, ceUpper))};
    if constexpr (HWY_MAX_BYTES == 16) {
      for (size_t k = 0; k < 4; ++k) hn::Stream(blocks[k], d, out + k * lanes);
    } else {
      hn::Stream(hn::ConcatLowerLower(d, blocks[1], blocks[0]), d, out);
      hn::Stream(hn::ConcatLowerLower(d, blocks[3], blocks[2]), d, out + lanes);
      hn::Stream(hn::ConcatUpperUpper(d, blocks[1], blocks[0]), d, out + 2 * lanes);
      hn::Stream(hn::ConcatUpperUpper(d, blocks[3], blocks[2]), d, out + 3 * lanes);
    }
  } else {
    // Wider vectors interleave in the first-level cache, which the streamed stores then bypass.
    HWY_ALIGN hn::TFromD<D> staged[4 * HWY_MAX_BYTES / sizeof(hn::TFromD<D>)];
    hn::StoreInterleaved4(a, b, c, e, d, staged);
    for (size_t k = 0; k < 4; ++k) hn::Stream(hn::Load(d, staged + k * lanes), d, out + k * lanes);
  }
}

// Two vectors interleaved lane by lane, as `StoreInterleaved2` stores them.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void StorePairs(D d, V a, V b, bool streamed, hn::TFromD<D>* HWY_RESTRICT out) {
  if (!streamed) {
    hn::StoreInterleaved2(a, b, d, out);
    return;
  }
  HWY_ALIGN hn::TFromD<D> staged[2 * HWY_MAX_BYTES / sizeof(hn::TFromD<D>)];
  hn::StoreInterleaved2(a, b, d, staged);
  const size_t lanes = hn::Lanes(d);
  for (size_t k = 0; k < 2; ++k) hn::Stream(hn::Load(d, staged + k * lanes), d, out + k * lanes);
}

// Streamed stores fill whole cache lines: a line that is partly streamed and partly stored costs a
// round trip to memory.
inline constexpr size_t kCacheLineBytes = 64;

// Columns [first, last) of `row` in groups of `step` pixels that read and write nothing outside them:
// whole groups from the first column that starts a cache line (when `streamed` asks for streamed stores),
// then one last group that overlaps the one before it. `group(column, streamed, out)` does the group from
// any column, writing its first pixel to `out`. Returns `first`, or `last` when the columns hold less than
// one group and are all left to the caller.
template <class Group>
HWY_INLINE size_t RowInGroups(size_t first, size_t last, size_t step, void* row, size_t pixelBytes,
                              size_t vectorBytes, bool streamed, const Group& group) {
  if (last < first + step) return last;
  auto* bytes = static_cast<uint8_t*>(row);
  size_t start = first;
  if (streamed) {
    start = AlignedColumn(row, first, pixelBytes, HWY_MAX(vectorBytes, kCacheLineBytes));
    if (start == SIZE_MAX || start + step > last) start = first, streamed = false;
  }
  // The columns before the first streamed line, and after the last, come from a group of their own that
  // stores only them, so that no streamed line is also stored.
  HWY_ALIGN uint8_t staged[4 * HWY_MAX_BYTES];
  size_t column = first;
  for (; column + step <= start; column += step) group(column, false, bytes + column * pixelBytes);
  if (column < start) {
    group(column, false, staged);
    std::memcpy(bytes + column * pixelBytes, staged, (start - column) * pixelBytes);
  }
  column = start;
  for (; column + step <= last; column += step) group(column, streamed, bytes + column * pixelBytes);
  if (column == last) {
  } else if (!streamed) {
    group(last - step, false, bytes + (last - step) * pixelBytes);
  } else {
    group(last - step, false, staged);
    const size_t skipped = column - (last - step);
    std::memcpy(bytes + column * pixelBytes, staged + skipped * pixelBytes, (last - column) * pixelBytes);
  }
  if (streamed) hwy::FlushStream();
  return first;
}

#endif
}  // namespace qz::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
