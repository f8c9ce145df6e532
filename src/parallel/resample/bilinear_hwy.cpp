#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/resample/bilinear_hwy.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#include "parallel/resample/bilinear_vectors.h"
#include "parallel/resample/fixed_point.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using Int32s = hn::ScalableTag<int32_t>;
using Vector = hn::Vec<Int32s>;

// The fraction split as in `FixedPoint31::MulFractionSmall`: its top 23 bits and its low 8.
template <class D, class V = hn::Vec<D>>
V Mix(D d, V a, V b, V high, V low) {
  const V difference = hn::Sub(b, a);
  const V lowPart = hn::ShiftRight<8>(hn::Add(hn::Mul(difference, low), hn::Set(d, 1 << 30)));
  return hn::Add(a, hn::ShiftRight<23>(hn::Add(hn::Mul(difference, high), lowPart)));
}

// The mix of a and b at the fractions of each lane.
Vector MixAt(Int32s d, Vector a, Vector b, const uint32_t* fraction) {
  const hn::RebindToUnsigned<Int32s> du;
  const auto f = hn::LoadU(du, fraction);
  const Vector high = hn::BitCast(d, hn::ShiftRight<8>(f));
  const Vector low = hn::BitCast(d, hn::And(f, hn::Set(du, 0xFF)));
  return Mix(d, a, b, high, low);
}

// The same mix in 16-bit lanes, at fractions split as in `SplitFraction`. With d = b - a and the fraction
// f = high x 2^16 + low, the rule's floor((d f + 2^30) / 2^31) is floor((d high + 2^14 + m) / 2^15) with
// m = floor(d low / 2^16): dividing by 2^16 and then by 2^15 floors as dividing by 2^31 does. The product
// d high is h x 2^16 + l, its signed high and unsigned low halves, so the value is
// 2h + floor((l + m + 2^14) / 2^15), and the rounding average halves that 17-bit sum exactly.
template <class D, class V = hn::Vec<D>>
V MixHalves(D d, V a, V b, V high, V low) {
  const hn::RebindToUnsigned<D> du;
  const V difference = hn::Sub(b, a);
  const V h = hn::MulHigh(difference, high);
  const auto l = hn::BitCast(du, hn::Mul(difference, high));
  const auto m = hn::BitCast(du, hn::Add(hn::MulHigh(difference, low), hn::Set(d, (1 << 14) - 1)));
  const V carry = hn::BitCast(d, hn::ShiftRight<14>(hn::AverageRound(l, m)));
  return hn::Add(hn::Add(a, carry), hn::Add(h, h));
}

// A mix of two bytes is a byte: between them, both included.
template <class D8>
void StoreBytes(D8 d8, Vector mixed, uint8_t* out) {
  hn::StoreU(hn::U8FromU32(hn::BitCast(hn::RebindToUnsigned<Int32s>(), mixed)), d8, out);
}

void MixSmallBetweenKernel(const uint8_t* a, const uint8_t* b, uint32_t fraction, uint8_t* out,
                           size_t count) {
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  const SplitFraction split = SplitFraction::Of(fraction);
  const auto high = hn::Set(d, split.high);
  const auto low = hn::Set(d, split.low);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto mixed = MixHalves(d, hn::PromoteTo(d, hn::LoadU(d8, a + i)),
                                 hn::PromoteTo(d, hn::LoadU(d8, b + i)), high, low);
    hn::StoreU(hn::DemoteTo(d8, mixed), d8, out + i);
  }
  for (; i < count; ++i)
    out[i] = static_cast<uint8_t>(a[i] + FixedPoint31::MulFractionSmall(b[i] - a[i], fraction));
}

#if HWY_TARGET != HWY_SCALAR
// One 16-byte window of the row for each 128-bit block of `d8`, block k at offset[k x kStride].
template <size_t kStride, class D8>
hn::Vec<D8> LoadWindows(D8 d8, const uint8_t* row, const int32_t* offset) {
  if constexpr (hn::MaxLanes(D8()) <= 16) {
    return hn::LoadU(d8, row + offset[0]);
  } else {
    const hn::Half<D8> half;
    constexpr size_t kBlocks = hn::MaxLanes(D8()) / 32;
    return hn::Combine(d8, LoadWindows<kStride>(half, row, offset + kBlocks * kStride),
                       LoadWindows<kStride>(half, row, offset));
  }
}

// Two 8-byte windows for each 128-bit block, block k at first[k] and second[k].
template <class D8>
hn::Vec<D8> LoadHalfWindows(D8 d8, const uint8_t* row, const int32_t* first, const int32_t* second) {
  const hn::Half<D8> half;
  if constexpr (hn::MaxLanes(D8()) <= 16) {
    return hn::Combine(d8, hn::LoadU(half, row + second[0]), hn::LoadU(half, row + first[0]));
  } else {
    constexpr size_t kBlocks = hn::MaxLanes(D8()) / 32;
    return hn::Combine(d8, LoadHalfWindows(half, row, first + kBlocks, second + kBlocks),
                       LoadHalfWindows(half, row, first, second));
  }
}

// Two pixels to each 128-bit block of 16-bit lanes: the left values of both, then the right ones picked
// from the block's source bytes.
template <bool kOneWindow>
size_t MixPixelPairs(const uint8_t* row, const uint8_t* next, const PixelPairColumns& pairs, uint8_t* out) {
  const hn::ScalableTag<int16_t> d;
  const hn::Repartition<uint8_t, decltype(d)> d8;
  const hn::Rebind<uint8_t, decltype(d)> narrow;
  const size_t perVector = hn::Lanes(d) / 8;
  const auto four = hn::Set(d8, 4);
  // Spreading a pair's bytes over the lanes of its block: the channels' source bytes into the low bytes (the
  // high bytes picked as zero), and each pixel's halves into its four lanes.
  alignas(16) static constexpr uint8_t kSpread[3][16] = {
      {0, 0x80, 1, 0x80, 2, 0x80, 3, 0x80, 4, 0x80, 5, 0x80, 6, 0x80, 7, 0x80},
      {8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11},
      {12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15}};
  const auto toOrder = hn::LoadDup128(d8, kSpread[0]);
  const auto toHigh = hn::LoadDup128(d8, kSpread[1]);
  const auto toLow = hn::LoadDup128(d8, kSpread[2]);
  const auto zeroHigh = hn::BitCast(d8, hn::Set(d, static_cast<int16_t>(0x8000)));
  size_t p = 0;
  for (; p + perVector <= static_cast<size_t>(pairs.vectorPairs); p += perVector) {
    hwy::Prefetch(next + pairs.first[p]);
    const auto bytes = kOneWindow ? LoadWindows<1>(d8, row, pairs.first + p)
                                  : LoadHalfWindows(d8, row, pairs.first + p, pairs.second + p);
    const auto block = hn::LoadU(d8, pairs.block[p]);
    const auto order = hn::Or(hn::TableLookupBytesOr0(block, toOrder), zeroHigh);
    const auto a = hn::BitCast(d, hn::TableLookupBytesOr0(bytes, order));
    const auto b = hn::BitCast(d, hn::TableLookupBytesOr0(bytes, hn::Add(order, four)));
    const auto high = hn::BitCast(d, hn::TableLookupBytes(block, toHigh));
    const auto low = hn::BitCast(d, hn::TableLookupBytes(block, toLow));
    const auto mixed = MixHalves(d, a, b, high, low);
    hn::StoreU(hn::DemoteTo(narrow, mixed), narrow, out + 8 * p);
  }
  return p;
}
#endif

void MixByteColumnsKernel(const uint8_t* row, const uint8_t* next, int32_t length, const int32_t* column,
                          const uint32_t* fraction, uint8_t* out, size_t count) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  // Four pixels to each 128-bit block. Their source bytes usually lie within 16 of each other: one window
  // for each block, and a byte shuffle within the block puts each pair into the low bytes of its lane.
  // Otherwise the lanes gather four bytes each.
  const Int32s d;
  const hn::Repartition<uint8_t, Int32s> d8;
  const size_t lanes = hn::Lanes(d);
  const auto byte = hn::Set(d, 0xFF);
  const auto zeroUpperBytes = hn::Set(d, static_cast<int32_t>(0x80808000u));
  const auto limit = hn::Set(d, length);
  for (; i + lanes <= count; i += lanes) {
    hwy::Prefetch(next + column[i]);
    const auto columns = hn::LoadU(d, column + i);
    const auto firsts = hn::Broadcast<0>(columns);
    const auto offsets = hn::Sub(columns, firsts);
    Vector a, b;
    if (hn::AllTrue(
            d, hn::And(hn::Lt(offsets, hn::Set(d, 15)), hn::Lt(hn::Add(firsts, hn::Set(d, 15)), limit)))) {
      const auto bytes = LoadWindows<4>(d8, row, column + i);
      a = hn::BitCast(d, hn::TableLookupBytesOr0(bytes, hn::BitCast(d8, hn::Or(offsets, zeroUpperBytes))));
      b = hn::BitCast(d,
                      hn::TableLookupBytesOr0(
                          bytes, hn::BitCast(d8, hn::Or(hn::Add(offsets, hn::Set(d, 1)), zeroUpperBytes))));
    } else if (hn::AllTrue(d, hn::Lt(hn::Add(columns, hn::Set(d, 3)), limit))) {
      const auto words = hn::GatherOffset(d, reinterpret_cast<const int32_t*>(row), columns);
      a = hn::And(words, byte);
      b = hn::And(hn::ShiftRight<8>(words), byte);
    } else {
      break;
    }
    StoreBytes(hn::Rebind<uint8_t, Int32s>(), MixAt(d, a, b, fraction + i), out + i);
  }
#else
  (void)next;
  (void)length;
#endif
  for (; i < count; ++i) {
    const int32_t a = row[column[i]];
    out[i] = static_cast<uint8_t>(a + FixedPoint31::MulFractionSmall(row[column[i] + 1] - a, fraction[i]));
  }
}

void MixPixelColumnsKernel(const uint8_t* row, const uint8_t* next, const PixelPairColumns& pairs,
                           const int32_t* column, const uint32_t* fraction, uint8_t* out, size_t count) {
  size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
  x = 2 * (pairs.oneWindow ? MixPixelPairs<true>(row, next, pairs, out)
                           : MixPixelPairs<false>(row, next, pairs, out));
#else
  (void)next;
  (void)pairs;
#endif
  for (; x < count; ++x) {
    const uint8_t* pair = row + 4 * column[x];
    for (int k = 0; k < 4; ++k) {
      out[4 * x + k] =
          static_cast<uint8_t>(pair[k] + FixedPoint31::MulFractionSmall(pair[k + 4] - pair[k], fraction[x]));
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(MixSmallBetweenKernel);
HWY_EXPORT(MixByteColumnsKernel);
HWY_EXPORT(MixPixelColumnsKernel);

void MixByteColumns(const uint8_t* row, const uint8_t* next, int32_t length, const int32_t* column,
                    const uint32_t* fraction, uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixByteColumnsKernel)(row, next, length, column, fraction, out, count);
}

void MixPixelColumns(const uint8_t* row, const uint8_t* next, const PixelPairColumns& pairs,
                     const int32_t* column, const uint32_t* fraction, uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixPixelColumnsKernel)(row, next, pairs, column, fraction, out, count);
}

void PixelPairColumns::Fill(const int32_t* column, const uint32_t* fraction, int count, int width) {
  const int total = count / 2;
  oneWindow = true;
  for (int p = 0; p < total; ++p) oneWindow = oneWindow && column[2 * p + 1] - column[2 * p] <= 2;
  // A window ends inside the row: near its end it starts up to 8 bytes before the first pair.
  vectorPairs = oneWindow && width < 4 ? 0 : total;
  for (int p = 0; p < vectorPairs; ++p) {
    const int left = column[2 * p], right = column[2 * p + 1];
    const int start = oneWindow ? std::min(left, width - 4) : left;
    first[p] = 4 * start;
    second[p] = 4 * right;
    const int upperAt = oneWindow ? 4 * (right - start) : 8;
    const SplitFraction leftSplit = SplitFraction::Of(fraction[2 * p]);
    const SplitFraction rightSplit = SplitFraction::Of(fraction[2 * p + 1]);
    for (int k = 0; k < 4; ++k) {
      block[p][k] = static_cast<uint8_t>(4 * (left - start) + k);
      block[p][4 + k] = static_cast<uint8_t>(upperAt + k);
    }
    const int16_t halves[4] = {leftSplit.high, rightSplit.high, leftSplit.low, rightSplit.low};
    std::memcpy(&block[p][8], halves, sizeof halves);
  }
}

void MixSmallBetween(const uint8_t* a, const uint8_t* b, uint32_t fraction, uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixSmallBetweenKernel)(a, b, fraction, out, count);
}

}  // namespace qz
#endif
