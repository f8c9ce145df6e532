// The vector rules of bilinear demosaicing on whole vectors: pairs of a green and a colour pixel, the
// green one first. Each lane holds one pair's values: 32 bits for 16-bit samples, 16 for 8-bit ones.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/bayer/bilinear_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "parallel/bayer/bilinear_vectors.h"

HWY_BEFORE_NAMESPACE();
namespace qz::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Single lanes cannot hold a pair; the plain form of the vector rules does the work.
size_t BilinearPairs8(const uint8_t*, const uint8_t*, const uint8_t*, void*, size_t first, size_t,
                      const BilinearVectorRow&) {
  return first;
}
size_t BilinearPairs16(const uint16_t*, const uint16_t*, const uint16_t*, void*, size_t first, size_t,
                       const BilinearVectorRow&) {
  return first;
}
#else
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

HWY_INLINE V32 Mean2(V32 a, V32 b) { return hn::ShiftRight<1>(hn::Add(hn::Add(a, b), hn::Set(D32(), 1))); }
HWY_INLINE V32 Mean4(V32 a, V32 b, V32 c, V32 d) {
  return hn::ShiftRight<2>(hn::Add(hn::Add(hn::Add(a, b), hn::Add(c, d)), hn::Set(D32(), 2)));
}

struct Channels {
  V32 blue, green, red;
};

// White balance, the 16-bit limit and the output form.
HWY_INLINE Channels Finish(Channels c, const BilinearVectorRow& r) {
  const D32 d;
  if (!r.unitGains) {
    c.blue = hn::ShiftRight<10>(hn::Mul(c.blue, hn::Set(d, r.factors[0])));
    c.green = hn::ShiftRight<10>(hn::Mul(c.green, hn::Set(d, r.factors[1])));
    c.red = hn::ShiftRight<10>(hn::Mul(c.red, hn::Set(d, r.factors[2])));
  }
  const V32 limit = hn::Set(d, 65535);
  c = {hn::Min(c.blue, limit), hn::Min(c.green, limit), hn::Min(c.red, limit)};
  const int shift = r.output == Output16::kRgb32 ? 8 : r.output == Output16::kRgbU64Shifted ? r.shift : 0;
  return {hn::ShiftRightSame(c.blue, shift), hn::ShiftRightSame(c.green, shift),
          hn::ShiftRightSame(c.red, shift)};
}

size_t BilinearPairs16(const uint16_t* up, const uint16_t* row, const uint16_t* down, void* destination,
                       size_t first, size_t last, const BilinearVectorRow& request) {
  // A copy, which the stores cannot be taken to change.
  const BilinearVectorRow r = request;
  const D32 d;
  const size_t pairs = hn::Lanes(d);
  const bool blueRow = r.direction < 0;
  const bool wideOutput = r.output != Output16::kRgb32;
  size_t c = first;
  for (; c + 2 * pairs <= last; c += 2 * pairs) {
    V32 left, green, right, nextGreen, upLeft, upGreen, upRight, upNext, downLeft, downGreen, downRight,
        downNext;
    LoadPairs(row + c - 1, r.shift, left, green);
    LoadPairs(row + c + 1, r.shift, right, nextGreen);
    LoadPairs(up + c - 1, r.shift, upLeft, upGreen);
    LoadPairs(up + c + 1, r.shift, upRight, upNext);
    LoadPairs(down + c - 1, r.shift, downLeft, downGreen);
    LoadPairs(down + c + 1, r.shift, downRight, downNext);
    (void)upLeft, (void)downLeft;

    // The green pixel at c + 2j and the colour pixel at c + 2j + 1.
    const V32 greenOwn = Mean2(left, right), greenOther = Mean2(upGreen, downGreen);
    const V32 colourGreen = Mean4(green, nextGreen, upRight, downRight);
    const V32 colourOther = Mean4(upGreen, upNext, downGreen, downNext);
    Channels g{blueRow ? greenOwn : greenOther, green, blueRow ? greenOther : greenOwn};
    Channels k{blueRow ? right : colourOther, colourGreen, blueRow ? colourOther : right};
    g = Finish(g, r);
    k = Finish(k, r);
    if (!wideOutput) {
      auto pack = [](const Channels& p) {
        return hn::Or(hn::Or(p.blue, hn::ShiftLeft<8>(p.green)), hn::ShiftLeft<16>(p.red));
      };
      hn::StoreInterleaved2(pack(g), pack(k), d, static_cast<uint32_t*>(destination) + c);
    } else {
      hn::StoreInterleaved4(hn::Or(g.blue, hn::ShiftLeft<16>(g.green)), g.red,
                            hn::Or(k.blue, hn::ShiftLeft<16>(k.green)), k.red, d,
                            static_cast<uint32_t*>(destination) + 2 * c);
    }
  }
  return c;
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

// (v x factor) >> 10 for v up to 255, as the high half of (v x 64) x factor.
HWY_INLINE V16 Balanced(V16 v, uint32_t factor) {
  return hn::MulHigh(hn::ShiftLeft<6>(v), hn::Set(D16(), static_cast<uint16_t>(factor)));
}

size_t BilinearPairs8(const uint8_t* up, const uint8_t* row, const uint8_t* down, void* destination,
                      size_t first, size_t last, const BilinearVectorRow& request) {
  // A copy, which the stores cannot be taken to change.
  const BilinearVectorRow r = request;
  const D16 d;
  const hn::Repartition<uint8_t, D16> d8;
  const size_t pairs = hn::Lanes(d);
  const bool blueRow = r.direction < 0;
  const V16 two = hn::Set(d, 2), limit = hn::Set(d, 255);
  auto mean4 = [two](V16 a, V16 b, V16 c, V16 e) {
    return hn::ShiftRight<2>(hn::Add(hn::Add(hn::Add(a, b), hn::Add(c, e)), two));
  };
  size_t c = first;
  for (; c + 2 * pairs <= last; c += 2 * pairs) {
    V16 left, green, right, nextGreen, upLeft, upGreen, upRight, upNext, downLeft, downGreen, downRight,
        downNext;
    LoadBytePairs(row + c - 1, left, green);
    LoadBytePairs(row + c + 1, right, nextGreen);
    LoadBytePairs(up + c - 1, upLeft, upGreen);
    LoadBytePairs(up + c + 1, upRight, upNext);
    LoadBytePairs(down + c - 1, downLeft, downGreen);
    LoadBytePairs(down + c + 1, downRight, downNext);
    (void)upLeft, (void)downLeft;

    const V16 greenOwn = hn::AverageRound(left, right), greenOther = hn::AverageRound(upGreen, downGreen);
    const V16 colourGreen = mean4(green, nextGreen, upRight, downRight);
    const V16 colourOther = mean4(upGreen, upNext, downGreen, downNext);
    V16 g[3] = {blueRow ? greenOwn : greenOther, green, blueRow ? greenOther : greenOwn};
    V16 k[3] = {blueRow ? right : colourOther, colourGreen, blueRow ? colourOther : right};
    hn::Vec<decltype(d8)> bytes[3];
    for (int i = 0; i < 3; ++i) {
      if (!r.unitGains) {
        g[i] = hn::Min(Balanced(g[i], r.factors[i]), limit);
        k[i] = hn::Min(Balanced(k[i], r.factors[i]), limit);
      }
      // The green pixel's byte, then the colour pixel's.
      bytes[i] = hn::BitCast(d8, hn::Or(g[i], hn::ShiftLeft<8>(k[i])));
    }
    hn::StoreInterleaved4(bytes[0], bytes[1], bytes[2], hn::Zero(d8), d8,
                          static_cast<uint8_t*>(destination) + 4 * c);
  }
  return c;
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
