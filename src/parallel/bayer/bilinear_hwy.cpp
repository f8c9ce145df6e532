// The vector rules of bilinear demosaicing on whole vectors of pairs of pixels, a green and a colour one in
// either order. Each lane holds one pair's values: 32 bits for 16-bit samples, 16 for 8-bit ones.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/bayer/bilinear_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "parallel/bayer/bilinear_vectors.h"
#include "parallel/bayer/row_store_hwy.h"

HWY_BEFORE_NAMESPACE();
namespace qz::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Single lanes cannot hold a pair; the plain form of the vector rules does the work.
size_t BilinearPairs8(const uint8_t*, const uint8_t*, const uint8_t*, void*, size_t, size_t last,
                      const BilinearVectorRow&) {
  return last;
}
size_t BilinearPairs16(const uint16_t*, const uint16_t*, const uint16_t*, void*, size_t, size_t last,
                       const BilinearVectorRow&) {
  return last;
}
#else
// The colours of one pixel of each pair.
template <class V>
struct Pixels {
  V own, green, other;
};

// The pixel at column c + x of each pair, from the samples of columns c - 1 to c + 2 of the three rows.
template <class V, class Means>
HWY_INLINE Pixels<V> PixelOfPairs(const V (&up)[4], const V (&row)[4], const V (&down)[4], int x, bool green,
                                  const Means& means) {
  if (green) return {means.Pair(row[x], row[x + 2]), row[x + 1], means.Pair(up[x + 1], down[x + 1])};
  return {row[x + 1], means.Quad(row[x], row[x + 2], up[x + 1], down[x + 1]),
          means.Quad(up[x], up[x + 2], down[x], down[x + 2])};
}

// Blue, green, red from a pixel's own, green and other colour.
template <class V>
HWY_INLINE void ByChannel(const Pixels<V>& p, int direction, V (&channels)[3]) {
  channels[0] = direction < 0 ? p.own : p.other;
  channels[1] = p.green;
  channels[2] = direction < 0 ? p.other : p.own;
}

using D32 = hn::ScalableTag<uint32_t>;
using V32 = hn::Vec<D32>;

// Samples p[0], p[2], ... into `even` and p[1], p[3], ... into `odd`, one lane for each pair, each
// scaled within its 16 bits as the vector rules say.
HWY_INLINE void LoadPairs(const uint16_t* p, uint32_t shift, V32& even, V32& odd) {
  const D32 d32;
  const hn::Repartition<uint16_t, D32> d16;
  const auto samples = hn::ShiftLeftSame(hn::LoadU(d16, p), static_cast<int>(shift));
  const V32 words = hn::BitCast(d32, samples);
  even = hn::And(words, hn::Set(d32, 0xFFFF));
  odd = hn::ShiftRight<16>(words);
}

struct WideMeans {
  V32 one, two;
  V32 Pair(V32 a, V32 b) const { return hn::ShiftRight<1>(hn::Add(hn::Add(a, b), one)); }
  V32 Quad(V32 a, V32 b, V32 c, V32 d) const {
    return hn::ShiftRight<2>(hn::Add(hn::Add(hn::Add(a, b), hn::Add(c, d)), two));
  }
};

// With a shift of 2 or more a sample scaled within 16 bits is its low 16 - shift bits shifted, and the
// rounding constants fall below the scale: the mean of two is (a + b) << (shift - 1) and the mean of four
// (a + b + c + d) << (shift - 2), each sum of the low bits within 16 bits. So RGBU64 pixels take one sample
// in each 16-bit lane, both rules in every lane and the one that fits chosen by the lane's column.
using DS = hn::ScalableTag<uint16_t>;
using VS = hn::Vec<DS>;

// (v x factor) >> 10, limited to 65535, from the two 16-bit halves of the product.
HWY_INLINE VS BalancedSample(VS v, VS factor) {
  const DS d;
  const VS high = hn::MulHigh(v, factor);
  const VS value = hn::Or(hn::ShiftLeft<6>(high), hn::ShiftRight<10>(hn::Mul(v, factor)));
  const auto over = hn::Eq(hn::Min(high, hn::Set(d, 1024)), hn::Set(d, 1024));
  return hn::Or(value, hn::VecFromMask(d, over));
}

size_t BilinearSamples16(const uint16_t* up, const uint16_t* row, const uint16_t* down, void* destination,
                         size_t first, size_t last, const BilinearVectorRow& r) {
  const DS d;
  const size_t lanes = hn::Lanes(d);
  const int shift = static_cast<int>(r.shift);
  const int outputShift = r.output == Output16::kRgbU64Shifted ? shift : 0;
  const VS low = hn::Set(d, static_cast<uint16_t>(0xFFFF >> shift));
  VS factors[3];
  for (int i = 0; i < 3; ++i) factors[i] = hn::Set(d, static_cast<uint16_t>(r.factors[i]));
  // The lanes of green columns when the group starts at an even column, and when at an odd one.
  const auto evenLanes = hn::Eq(hn::And(hn::Iota(d, 0), hn::Set(d, 1)), hn::Zero(d));
  const auto greenAtEven = r.columnZeroGreen ? evenLanes : hn::Not(evenLanes);
  const auto greenAtOdd = hn::Not(greenAtEven);

  auto group = [&](size_t c, bool streamed, void* pixels) QZ_INLINE_LAMBDA {
    auto at = [&](const uint16_t* p) QZ_INLINE_LAMBDA { return hn::And(hn::LoadU(d, p + c), low); };
    const VS left = at(row - 1), centre = at(row), right = at(row + 1);
    const VS upSum = hn::Add(at(up - 1), at(up + 1)), downSum = hn::Add(at(down - 1), at(down + 1));
    const VS across = hn::Add(left, right), vertical = hn::Add(at(up), at(down));
    const auto green = c % 2 == 0 ? greenAtEven : greenAtOdd;
    // Green pixels: the row's colour across, the other colour vertical. Colour pixels: green from the four
    // direct neighbours, the other colour from the four diagonal ones.
    const VS own =
        hn::IfThenElse(green, hn::ShiftLeftSame(across, shift - 1), hn::ShiftLeftSame(centre, shift));
    const VS middle = hn::IfThenElse(green, hn::ShiftLeftSame(centre, shift),
                                     hn::ShiftLeftSame(hn::Add(across, vertical), shift - 2));
    const VS other = hn::IfThenElse(green, hn::ShiftLeftSame(vertical, shift - 1),
                                    hn::ShiftLeftSame(hn::Add(upSum, downSum), shift - 2));
    VS channels[3];
    ByChannel(Pixels<VS>{own, middle, other}, r.direction, channels);
    for (int i = 0; i < 3; ++i) {
      if (r.factors[i] != 1024) channels[i] = BalancedSample(channels[i], factors[i]);
      channels[i] = hn::ShiftRightSame(channels[i], outputShift);
    }
    StoreQuads(d, channels[0], channels[1], channels[2], hn::Zero(d), streamed,
               static_cast<uint16_t*>(pixels));
  };
  return RowInGroups(first, last, lanes, destination, 8, hn::Lanes(d) * 2, r.streamed, group);
}

size_t BilinearPairs16(const uint16_t* up, const uint16_t* row, const uint16_t* down, void* destination,
                       size_t first, size_t last, const BilinearVectorRow& request) {
  // A copy, which the stores cannot be taken to change.
  const BilinearVectorRow r = request;
  const bool wideOutput = r.output != Output16::kRgb32;
  if (wideOutput && r.shift >= 2) return BilinearSamples16(up, row, down, destination, first, last, r);
  const D32 d;
  const size_t step = 2 * hn::Lanes(d);
  const size_t pixelBytes = wideOutput ? 8 : 4;
  const int outputShift = r.output == Output16::kRgb32           ? 8
                          : r.output == Output16::kRgbU64Shifted ? static_cast<int>(r.shift)
                                                                 : 0;
  V32 factors[3];
  for (int i = 0; i < 3; ++i) factors[i] = hn::Set(d, r.factors[i]);
  const V32 limit = hn::Set(d, 65535);
  const WideMeans means{hn::Set(d, 1), hn::Set(d, 2)};

  auto group = [&](size_t c, bool streamed, void* pixels) QZ_INLINE_LAMBDA {
    V32 u[4], m[4], w[4];
    LoadPairs(up + c - 1, r.shift, u[0], u[1]);
    LoadPairs(up + c + 1, r.shift, u[2], u[3]);
    LoadPairs(row + c - 1, r.shift, m[0], m[1]);
    LoadPairs(row + c + 1, r.shift, m[2], m[3]);
    LoadPairs(down + c - 1, r.shift, w[0], w[1]);
    LoadPairs(down + c + 1, r.shift, w[2], w[3]);
    const bool greenFirst = (c % 2 == 0) == r.columnZeroGreen;
    V32 a[3], b[3];
    ByChannel(PixelOfPairs(u, m, w, 0, greenFirst, means), r.direction, a);
    ByChannel(PixelOfPairs(u, m, w, 1, !greenFirst, means), r.direction, b);
    for (int i = 0; i < 3; ++i) {
      if (r.factors[i] != 1024) {
        a[i] = hn::ShiftRight<10>(hn::Mul(a[i], factors[i]));
        b[i] = hn::ShiftRight<10>(hn::Mul(b[i], factors[i]));
      }
      // Only a gain above 1.0 can exceed 16 bits.
      if (r.factors[i] > 1024) a[i] = hn::Min(a[i], limit), b[i] = hn::Min(b[i], limit);
      a[i] = hn::ShiftRightSame(a[i], outputShift);
      b[i] = hn::ShiftRightSame(b[i], outputShift);
    }
    if (wideOutput) {
      StoreQuads(d, hn::Or(a[0], hn::ShiftLeft<16>(a[1])), a[2], hn::Or(b[0], hn::ShiftLeft<16>(b[1])), b[2],
                 streamed, static_cast<uint32_t*>(pixels));
    } else {
      auto pack = [](const V32(&p)[3]) {
        return hn::Or(hn::Or(p[0], hn::ShiftLeft<8>(p[1])), hn::ShiftLeft<16>(p[2]));
      };
      StorePairs(d, pack(a), pack(b), streamed, static_cast<uint32_t*>(pixels));
    }
  };
  return RowInGroups(first, last, step, destination, pixelBytes, hn::Lanes(d) * 4, r.streamed, group);
}

// 8-bit samples need only 16-bit lanes, so these take twice as many pairs at a time.
using D16 = hn::ScalableTag<uint16_t>;
using V16 = hn::Vec<D16>;

HWY_INLINE void LoadBytePairs(const uint8_t* p, V16& even, V16& odd) {
  const D16 d16;
  const hn::Repartition<uint8_t, D16> d8;
  const V16 words = hn::BitCast(d16, hn::LoadU(d8, p));
  even = hn::And(words, hn::Set(d16, 0xFF));
  odd = hn::ShiftRight<8>(words);
}

struct NarrowMeans {
  V16 two;
  V16 Pair(V16 a, V16 b) const { return hn::AverageRound(a, b); }
  V16 Quad(V16 a, V16 b, V16 c, V16 d) const {
    return hn::ShiftRight<2>(hn::Add(hn::Add(hn::Add(a, b), hn::Add(c, d)), two));
  }
};

// (v x factor) >> 10 for v up to 255, as the high half of (v x 64) x factor, limited to 255.
HWY_INLINE V16 Balanced(V16 v, V16 factor) {
  return hn::Min(hn::MulHigh(hn::ShiftLeft<6>(v), factor), hn::Set(D16(), 255));
}

size_t BilinearPairs8(const uint8_t* up, const uint8_t* row, const uint8_t* down, void* destination,
                      size_t first, size_t last, const BilinearVectorRow& request) {
  // A copy, which the stores cannot be taken to change.
  const BilinearVectorRow r = request;
  const D16 d;
  const hn::Repartition<uint8_t, D16> d8;
  const size_t step = 2 * hn::Lanes(d);
  V16 factors[3];
  for (int i = 0; i < 3; ++i) factors[i] = hn::Set(d, static_cast<uint16_t>(r.factors[i]));
  const NarrowMeans means{hn::Set(d, 2)};

  auto group = [&](size_t c, bool streamed, void* pixels) QZ_INLINE_LAMBDA {
    V16 u[4], m[4], w[4];
    LoadBytePairs(up + c - 1, u[0], u[1]);
    LoadBytePairs(up + c + 1, u[2], u[3]);
    LoadBytePairs(row + c - 1, m[0], m[1]);
    LoadBytePairs(row + c + 1, m[2], m[3]);
    LoadBytePairs(down + c - 1, w[0], w[1]);
    LoadBytePairs(down + c + 1, w[2], w[3]);
    const bool greenFirst = (c % 2 == 0) == r.columnZeroGreen;
    V16 a[3], b[3];
    ByChannel(PixelOfPairs(u, m, w, 0, greenFirst, means), r.direction, a);
    ByChannel(PixelOfPairs(u, m, w, 1, !greenFirst, means), r.direction, b);
    hn::Vec<decltype(d8)> bytes[3];
    for (int i = 0; i < 3; ++i) {
      if (r.factors[i] != 1024) a[i] = Balanced(a[i], factors[i]), b[i] = Balanced(b[i], factors[i]);
      // The first pixel's byte, then the second's.
      bytes[i] = hn::BitCast(d8, hn::Or(a[i], hn::ShiftLeft<8>(b[i])));
    }
    StoreQuads(d8, bytes[0], bytes[1], bytes[2], hn::Zero(d8), streamed, static_cast<uint8_t*>(pixels));
  };
  return RowInGroups(first, last, step, destination, 4, hn::Lanes(d8), r.streamed, group);
}
#endif

}  // namespace qz::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(BilinearPairs8);
HWY_EXPORT(BilinearPairs16);

size_t VectorBilinearPairs(const uint8_t* up, const uint8_t* row, const uint8_t* down, void* destination,
                           size_t first, size_t last, const BilinearVectorRow& r) {
  return HWY_DYNAMIC_DISPATCH(BilinearPairs8)(up, row, down, destination, first, last, r);
}

size_t VectorBilinearPairs(const uint16_t* up, const uint16_t* row, const uint16_t* down, void* destination,
                           size_t first, size_t last, const BilinearVectorRow& r) {
  return HWY_DYNAMIC_DISPATCH(BilinearPairs16)(up, row, down, destination, first, last, r);
}

}  // namespace qz
#endif
