#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/resample/bilinear_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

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

// A mix of two bytes is a byte: between them, both included.
template <class D8>
void StoreBytes(D8 d8, Vector mixed, uint8_t* out) {
  hn::StoreU(hn::U8FromU32(hn::BitCast(hn::RebindToUnsigned<Int32s>(), mixed)), d8, out);
}

void MixSmallBetweenKernel(const uint8_t* a, const uint8_t* b, uint32_t fraction, uint8_t* out,
                           size_t count) {
  const Int32s d;
  const hn::Rebind<uint8_t, Int32s> d8;
  const size_t lanes = hn::Lanes(d);
  const Vector high = hn::Set(d, static_cast<int32_t>(fraction >> 8));
  const Vector low = hn::Set(d, static_cast<int32_t>(fraction & 0xFF));
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    StoreBytes(
        d8, Mix(d, hn::PromoteTo(d, hn::LoadU(d8, a + i)), hn::PromoteTo(d, hn::LoadU(d8, b + i)), high, low),
        out + i);
  }
  for (; i < count; ++i)
    out[i] = static_cast<uint8_t>(a[i] + FixedPoint31::MulFractionSmall(b[i] - a[i], fraction));
}

#if HWY_TARGET != HWY_SCALAR
// One 16-byte window of the row for each 128-bit block of `d8`, starting at the source column of the block's
// first pixel: block k holds pixels i + 4k to i + 4k + 3.
template <class D8>
hn::Vec<D8> LoadWindows(D8 d8, const uint8_t* row, const int32_t* column, size_t i) {
  if constexpr (hn::MaxLanes(D8()) <= 16) {
    return hn::LoadU(d8, row + column[i]);
  } else {
    const hn::Half<D8> half;
    return hn::Combine(d8, LoadWindows(half, row, column, i + hn::MaxLanes(D8()) / 8),
                       LoadWindows(half, row, column, i));
  }
}
#endif

void MixByteColumnsKernel(const uint8_t* row, int32_t length, const int32_t* column, const uint32_t* fraction,
                          uint8_t* out, size_t count) {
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
    const auto columns = hn::LoadU(d, column + i);
    const auto firsts = hn::Broadcast<0>(columns);
    const auto offsets = hn::Sub(columns, firsts);
    Vector a, b;
    if (hn::AllTrue(
            d, hn::And(hn::Lt(offsets, hn::Set(d, 15)), hn::Lt(hn::Add(firsts, hn::Set(d, 15)), limit)))) {
      const auto bytes = LoadWindows(d8, row, column, i);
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
  (void)length;
#endif
  for (; i < count; ++i) {
    const int32_t a = row[column[i]];
    out[i] = static_cast<uint8_t>(a + FixedPoint31::MulFractionSmall(row[column[i] + 1] - a, fraction[i]));
  }
}

void MixPixelColumnsKernel(const uint8_t* row, int32_t width, const int32_t* column, const uint32_t* fraction,
                           uint8_t* out, size_t count) {
  size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
  // One pixel to each 128-bit block: a window of 16 bytes at its left source pixel, whose first four bytes
  // the shuffle spreads over the block's lanes as the left values, and the next four as the right ones.
  const Int32s d;
  const hn::Repartition<uint8_t, Int32s> d8;
  const size_t pixels = hn::Lanes(d) / 4;
  const auto left =
      hn::Or(hn::And(hn::Iota(d, 0), hn::Set(d, 3)), hn::Set(d, static_cast<int32_t>(0x80808000u)));
  const auto right = hn::Add(left, hn::Set(d, 4));
  for (; x + pixels <= count; x += pixels) {
    int32_t offsets[16];  // the windows of the blocks, at every fourth entry as for bytes
    bool inside = true;
    for (size_t k = 0; k < pixels; ++k) {
      inside = inside && column[x + k] + 4 <= width;
      offsets[4 * k] = 4 * column[x + k];
    }
    if (!inside) break;
    const auto windows = LoadWindows(d8, row, offsets, 0);
    const Vector a = hn::BitCast(d, hn::TableLookupBytesOr0(windows, hn::BitCast(d8, left)));
    const Vector b = hn::BitCast(d, hn::TableLookupBytesOr0(windows, hn::BitCast(d8, right)));
    StoreBytes(hn::Rebind<uint8_t, Int32s>(), MixAt(d, a, b, fraction + 4 * x), out + 4 * x);
  }
#else
  (void)width;
#endif
  for (; x < count; ++x) {
    const uint8_t* pair = row + 4 * column[x];
    for (int k = 0; k < 4; ++k) {
      out[4 * x + k] = static_cast<uint8_t>(
          pair[k] + FixedPoint31::MulFractionSmall(pair[k + 4] - pair[k], fraction[4 * x + k]));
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

void MixByteColumns(const uint8_t* row, int32_t length, const int32_t* column, const uint32_t* fraction,
                    uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixByteColumnsKernel)(row, length, column, fraction, out, count);
}

void MixPixelColumns(const uint8_t* row, int32_t width, const int32_t* column, const uint32_t* fraction,
                     uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixPixelColumnsKernel)(row, width, column, fraction, out, count);
}

void MixSmallBetween(const uint8_t* a, const uint8_t* b, uint32_t fraction, uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixSmallBetweenKernel)(a, b, fraction, out, count);
}

}  // namespace qz
#endif
