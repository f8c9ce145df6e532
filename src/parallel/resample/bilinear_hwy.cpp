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

void MixSmallAlongKernel(const uint8_t* a, const uint8_t* b, const uint32_t* fraction, int32_t* out,
                         size_t count) {
  const Int32s d;
  const hn::RebindToUnsigned<Int32s> du;
  const hn::Rebind<uint8_t, Int32s> d8;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto f = hn::LoadU(du, fraction + i);
    const Vector high = hn::BitCast(d, hn::ShiftRight<8>(f));
    const Vector low = hn::BitCast(d, hn::And(f, hn::Set(du, 0xFF)));
    hn::StoreU(
        Mix(d, hn::PromoteTo(d, hn::LoadU(d8, a + i)), hn::PromoteTo(d, hn::LoadU(d8, b + i)), high, low), d,
        out + i);
  }
  for (; i < count; ++i) out[i] = a[i] + FixedPoint31::MulFractionSmall(b[i] - a[i], fraction[i]);
}

void MixSmallBetweenKernel(const int32_t* a, const int32_t* b, uint32_t fraction, uint8_t* out,
                           size_t count) {
  const Int32s d;
  const hn::Rebind<uint8_t, Int32s> d8;
  const size_t lanes = hn::Lanes(d);
  const Vector high = hn::Set(d, static_cast<int32_t>(fraction >> 8));
  const Vector low = hn::Set(d, static_cast<int32_t>(fraction & 0xFF));
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const Vector mixed = Mix(d, hn::LoadU(d, a + i), hn::LoadU(d, b + i), high, low);
    hn::StoreU(hn::DemoteTo(d8, mixed), d8, out + i);
  }
  for (; i < count; ++i)
    out[i] = static_cast<uint8_t>(a[i] + FixedPoint31::MulFractionSmall(b[i] - a[i], fraction));
}

void MixByteColumnsKernel(const uint8_t* row, int32_t length, const int32_t* column, const uint32_t* fraction,
                          int32_t* out, size_t count) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  // Four pixels at a time. Their source bytes usually lie within 16 of each other: one load, and a byte
  // shuffle puts each pair into the low bytes of its lane. Otherwise the lanes gather four bytes each.
  const hn::Full128<int32_t> d;
  const hn::Full128<uint8_t> d8;
  const hn::Full128<uint32_t> du;
  const auto byte = hn::Set(d, 0xFF);
  const auto zeroUpperBytes = hn::Set(d, static_cast<int32_t>(0x80808000u));
  for (; i + 4 <= count; i += 4) {
    const int32_t first = column[i];
    const int32_t last = column[i + 3];
    const auto columns = hn::LoadU(d, column + i);
    hn::Vec<decltype(d)> a, b;
    if (last + 1 - first < 16 && first + 16 <= length) {
      const auto bytes = hn::LoadU(d8, row + first);
      const auto offsets = hn::Sub(columns, hn::Set(d, first));
      a = hn::BitCast(d, hn::TableLookupBytesOr0(bytes, hn::BitCast(d8, hn::Or(offsets, zeroUpperBytes))));
      b = hn::BitCast(d,
                      hn::TableLookupBytesOr0(
                          bytes, hn::BitCast(d8, hn::Or(hn::Add(offsets, hn::Set(d, 1)), zeroUpperBytes))));
    } else if (last + 4 <= length) {
      const auto words = hn::GatherOffset(d, reinterpret_cast<const int32_t*>(row), columns);
      a = hn::And(words, byte);
      b = hn::And(hn::ShiftRight<8>(words), byte);
    } else {
      break;
    }
    const auto f = hn::LoadU(du, fraction + i);
    const auto high = hn::BitCast(d, hn::ShiftRight<8>(f));
    const auto low = hn::BitCast(d, hn::And(f, hn::Set(du, 0xFF)));
    hn::StoreU(Mix(d, a, b, high, low), d, out + i);
  }
#else
  (void)length;
#endif
  for (; i < count; ++i) {
    const int32_t a = row[column[i]];
    out[i] = a + FixedPoint31::MulFractionSmall(row[column[i] + 1] - a, fraction[i]);
  }
}

void GatherPixelPairsKernel(const uint32_t* row, const int32_t* column, uint32_t* left, uint32_t* right,
                            size_t count) {
  // Two neighbours are one 8-byte load; the processor's gathers are no faster.
  for (size_t i = 0; i < count; ++i) {
    uint64_t pair;
    std::memcpy(&pair, row + column[i], sizeof pair);
    left[i] = static_cast<uint32_t>(pair);
    right[i] = static_cast<uint32_t>(pair >> 32);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(MixSmallAlongKernel);
HWY_EXPORT(MixSmallBetweenKernel);
HWY_EXPORT(MixByteColumnsKernel);
HWY_EXPORT(GatherPixelPairsKernel);

void MixByteColumns(const uint8_t* row, int32_t length, const int32_t* column, const uint32_t* fraction,
                    int32_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixByteColumnsKernel)(row, length, column, fraction, out, count);
}

void GatherPixelPairs(const uint32_t* row, const int32_t* column, uint32_t* left, uint32_t* right,
                      size_t count) {
  HWY_DYNAMIC_DISPATCH(GatherPixelPairsKernel)(row, column, left, right, count);
}

void MixSmallAlong(const uint8_t* a, const uint8_t* b, const uint32_t* fraction, int32_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixSmallAlongKernel)(a, b, fraction, out, count);
}

void MixSmallBetween(const int32_t* a, const int32_t* b, uint32_t fraction, uint8_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(MixSmallBetweenKernel)(a, b, fraction, out, count);
}

}  // namespace qz
#endif
