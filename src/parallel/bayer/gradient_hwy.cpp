// The vector rules of gradient demosaicing on whole vectors: pairs of a colour and a green pixel, the
// colour one first. Each lane of 32 bits holds one pair's values.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/bayer/gradient_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <type_traits>

#include "parallel/bayer/gradient_rules.h"
#include "parallel/bayer/gradient_vectors.h"

HWY_BEFORE_NAMESPACE();
namespace qz::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// These targets do not round in the processor's mode; the plain form of the vector rules does the work.
size_t GradientPairs8(const GradientVectorRow<uint8_t, uint16_t>&, void*, size_t first, size_t) {
  return first;
}
size_t GradientPairs16(const GradientVectorRow<uint16_t, uint32_t>&, void*, size_t first, size_t) {
  return first;
}
size_t GradientTerms8(const uint8_t*, ptrdiff_t, uint16_t*, size_t, size_t) { return 0; }
size_t GradientTerms16(const uint16_t*, ptrdiff_t, uint32_t*, size_t, size_t) { return 0; }
#else
// The seven terms of whole vectors of samples, in lanes as wide as a term.
template <class Sample, class Term>
size_t GradientTerms(const Sample* sample, ptrdiff_t stride, Term* slot, size_t n, size_t count) {
  using D = hn::ScalableTag<std::conditional_t<sizeof(Term) == 2, int16_t, int32_t>>;
  const D d;
  const hn::Rebind<Sample, D> ds;
  const hn::RebindToUnsigned<D> du;
  const size_t lanes = hn::Lanes(d);
  auto load = [&](const Sample* p) { return hn::PromoteTo(d, hn::LoadU(ds, p)); };
  auto absDiff = [](auto a, auto b) { return hn::Abs(hn::Sub(a, b)); };
  size_t k = 0;
  for (; k + lanes <= count; k += lanes) {
    const Sample* p = sample + k;
    const auto u = load(p - stride), dn = load(p + stride), l = load(p - 1), r = load(p + 1);
    const auto ul = load(p - stride - 1), ur = load(p - stride + 1), dl = load(p + stride - 1),
               dr = load(p + stride + 1);
    const auto rising = hn::ShiftLeft<1>(absDiff(ur, dl));
    const auto falling = hn::ShiftLeft<1>(absDiff(ul, dr));
    const decltype(rising) terms[kGradientTerms] = {
        hn::Add(hn::ShiftLeft<1>(absDiff(u, dn)), hn::Add(absDiff(ul, dl), absDiff(ur, dr))),
        hn::Add(hn::ShiftLeft<1>(absDiff(l, r)), hn::Add(absDiff(ul, ur), absDiff(dl, dr))),
        rising,
        falling,
        hn::Add(rising, hn::Add(absDiff(u, l), absDiff(dn, r))),
        hn::Add(falling, hn::Add(absDiff(u, r), absDiff(dn, l))),
        hn::ShiftRight<1>(hn::Add(hn::Add(u, dn), hn::Add(l, r))),
    };
    for (int t = 0; t < kGradientTerms; ++t) hn::StoreU(hn::BitCast(du, terms[t]), du, slot + t * n + k);
  }
  return k;
}

size_t GradientTerms8(const uint8_t* sample, ptrdiff_t stride, uint16_t* slot, size_t n, size_t count) {
  return GradientTerms(sample, stride, slot, n, count);
}

size_t GradientTerms16(const uint16_t* sample, ptrdiff_t stride, uint32_t* slot, size_t n, size_t count) {
  return GradientTerms(sample, stride, slot, n, count);
}

using DU = hn::ScalableTag<uint32_t>;
using DI = hn::ScalableTag<int32_t>;
using DF = hn::ScalableTag<float>;
using VI = hn::Vec<DI>;

// Elements p[0], p[2], ... into `even` and p[1], p[3], ... into `odd`.
template <class T>
HWY_INLINE void LoadPairs(const T* p, VI& even, VI& odd) {
  const DU du;
  const DI di;
  if constexpr (sizeof(T) == 4) {
    hn::Vec<DU> e, o;
    hn::LoadInterleaved2(du, p, e, o);
    even = hn::BitCast(di, e);
    odd = hn::BitCast(di, o);
  } else {
    const hn::Repartition<uint16_t, DU> d16;
    hn::Vec<decltype(d16)> values;
    if constexpr (sizeof(T) == 1) {
      const hn::Rebind<uint8_t, decltype(d16)> d8;
      values = hn::PromoteTo(d16, hn::LoadU(d8, p));
    } else {
      values = hn::LoadU(d16, p);
    }
    const auto words = hn::BitCast(du, values);
    even = hn::BitCast(di, hn::And(words, hn::Set(du, 0xFFFF)));
    odd = hn::BitCast(di, hn::ShiftRight<16>(words));
  }
}

// Values at columns -2 to +3 from a colour column, for each lane's pair.
template <class V>
struct Six {
  V at[6];
  // Offset dx from the colour pixel (green: false) or from the green pixel after it.
  V operator()(int dx, bool green) const { return at[dx + 2 + green]; }
};

// Terms at ring columns -1 to +2 from a colour pixel's own.
template <class V>
struct Four {
  V at[4];
  V operator()(int dx, bool green) const { return at[dx + 1 + green]; }
};

template <class V>
struct Differences {
  V first, second;
  V kept;
};

template <class D, class V = hn::Vec<D>>
HWY_INLINE Differences<V> PixelDifferences(const Six<V> (&p)[5], const Four<V> (&t)[3][7], bool green) {
  const D d;
  auto P = [&](int dy, int dx) { return p[dy + 2](dx, green); };
  auto T = [&](int dy, int term, int dx) { return t[dy + 1][term](dx, green); };
  V g[8];
  g[0] = hn::Add(T(0, 0, 0), T(-1, 0, 0));
  g[1] = hn::Add(T(0, 0, 0), T(1, 0, 0));
  g[2] = hn::Add(T(0, 1, 0), T(0, 1, -1));
  g[3] = hn::Add(T(0, 1, 0), T(0, 1, 1));
  if (!green) {
    g[4] = hn::Add(T(0, 4, 0), T(-1, 4, 1));
    g[5] = hn::Add(T(0, 4, 0), T(1, 4, -1));
    g[6] = hn::Add(T(0, 5, 0), T(-1, 5, -1));
    g[7] = hn::Add(T(0, 5, 0), T(1, 5, 1));
  } else {
    g[4] = hn::Add(hn::Add(T(-1, 2, 0), T(-1, 2, 1)), hn::Add(T(0, 2, 0), T(0, 2, 1)));
    g[5] = hn::Add(hn::Add(T(0, 2, -1), T(0, 2, 0)), hn::Add(T(1, 2, -1), T(1, 2, 0)));
    g[6] = hn::Add(hn::Add(T(-1, 3, -1), T(-1, 3, 0)), hn::Add(T(0, 3, -1), T(0, 3, 0)));
    g[7] = hn::Add(hn::Add(T(0, 3, 0), T(0, 3, 1)), hn::Add(T(1, 3, 0), T(1, 3, 1)));
  }
  V low = g[0], high = g[0];
  for (int k = 1; k < 8; ++k) low = hn::Min(low, g[k]), high = hn::Max(high, g[k]);
  const V threshold = hn::Add(low, hn::Max(hn::ShiftRight<1>(high), hn::Set(d, 1)));

  const V c = P(0, 0);
  auto twice = [](V v) { return hn::Add(v, v); };
  V rows[8][3];
  if (!green) {
    const V r[8][3] = {{hn::Add(c, P(-2, 0)), twice(P(-1, 0)), hn::Add(P(-1, -1), P(-1, 1))},
                       {hn::Add(c, P(2, 0)), twice(P(1, 0)), hn::Add(P(1, -1), P(1, 1))},
                       {hn::Add(c, P(0, -2)), twice(P(0, -1)), hn::Add(P(-1, -1), P(1, -1))},
                       {hn::Add(c, P(0, 2)), twice(P(0, 1)), hn::Add(P(-1, 1), P(1, 1))},
                       {hn::Add(c, P(-2, 2)), T(-1, 6, 1), twice(P(-1, 1))},
                       {hn::Add(c, P(2, -2)), T(1, 6, -1), twice(P(1, -1))},
                       {hn::Add(c, P(-2, -2)), T(-1, 6, -1), twice(P(-1, -1))},
                       {hn::Add(c, P(2, 2)), T(1, 6, 1), twice(P(1, 1))}};
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < 3; ++j) rows[k][j] = r[k][j];
  } else {
    const V r[8][3] = {{hn::Add(P(-2, -1), P(-2, 1)), hn::Add(c, P(-2, 0)), twice(P(-1, 0))},
                       {hn::Add(P(2, -1), P(2, 1)), hn::Add(c, P(2, 0)), twice(P(1, 0))},
                       {twice(P(0, -1)), hn::Add(c, P(0, -2)), hn::Add(P(-1, -2), P(1, -2))},
                       {twice(P(0, 1)), hn::Add(c, P(0, 2)), hn::Add(P(-1, 2), P(1, 2))},
                       {hn::Add(P(0, 1), P(-2, 1)), twice(P(-1, 1)), hn::Add(P(-1, 0), P(-1, 2))},
                       {hn::Add(P(0, -1), P(2, -1)), twice(P(1, -1)), hn::Add(P(1, 0), P(1, -2))},
                       {hn::Add(P(0, -1), P(-2, -1)), twice(P(-1, -1)), hn::Add(P(-1, 0), P(-1, -2))},
                       {hn::Add(P(0, 1), P(2, 1)), twice(P(1, 1)), hn::Add(P(1, 0), P(1, 2))}};
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < 3; ++j) rows[k][j] = r[k][j];
  }
  V sum[3] = {hn::Zero(d), hn::Zero(d), hn::Zero(d)};
  V kept = hn::Zero(d);
  for (int k = 0; k < 8; ++k) {
    const auto selected = hn::Lt(g[k], threshold);
    kept = hn::Add(kept, hn::IfThenElseZero(selected, hn::Set(d, 1)));
    for (int j = 0; j < 3; ++j) sum[j] = hn::Add(sum[j], hn::IfThenElseZero(selected, rows[k][j]));
  }
  if (!green) return {hn::Sub(sum[1], sum[0]), hn::Sub(sum[2], sum[0]), kept};
  return {hn::Sub(sum[0], sum[1]), hn::Sub(sum[2], sum[1]), kept};
}

// 0.5 / n and the product in single precision, rounded in the current mode.
HWY_INLINE VI Scaled(VI difference, VI kept) {
  const DF df;
  const auto scale = hn::Div(hn::Set(df, 0.5f), hn::ConvertTo(df, kept));
  return hn::NearestInt(hn::Mul(hn::ConvertTo(df, difference), scale));
}

struct Channels {
  VI blue, green, red;
};

template <class Sample, class Term>
HWY_INLINE Channels Finish(Channels c, const GradientVectorRow<Sample, Term>& r) {
  const DI d;
  const DF df;
  VI* channels[3] = {&c.blue, &c.green, &c.red};
  for (int i = 0; i < 3; ++i) {
    VI v = hn::Max(*channels[i], hn::Zero(d));
    if constexpr (sizeof(Sample) == 1) {
      if (!r.unitGains) v = hn::ShiftRight<10>(hn::Mul(v, hn::Set(d, static_cast<int32_t>(r.factors[i]))));
      v = hn::Min(v, hn::Set(d, 255));
    } else {
      v = hn::ShiftLeftSame(v, static_cast<int>(r.shift));
      if (r.multiplied[i]) v = hn::NearestInt(hn::Mul(hn::ConvertTo(df, v), hn::Set(df, r.gains[i])));
      v = hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 65535));
      const int shift = r.output == Output16::kRgb32 ? 8 : r.output == Output16::kRgbU64Shifted ? r.shift : 0;
      v = hn::ShiftRightSame(v, shift);
    }
    *channels[i] = v;
  }
  return c;
}

template <class Sample, class Term>
size_t GradientPairs(const GradientVectorRow<Sample, Term>& request, void* destination, size_t first,
                     size_t last) {
  // A copy, which the stores cannot be taken to change.
  const GradientVectorRow<Sample, Term> r = request;
  const DI d;
  const DU du;
  const size_t pairs = hn::Lanes(d);
  const bool blueRow = r.direction < 0;
  const bool wideOutput = sizeof(Sample) == 2 && r.output != Output16::kRgb32;
  size_t c = first;
  for (; c + 2 * pairs <= last; c += 2 * pairs) {
    Six<VI> p[5];
    for (int dy = 0; dy < 5; ++dy) {
      const Sample* row = r.rows[dy] + c;
      LoadPairs(row - 2, p[dy].at[0], p[dy].at[1]);
      LoadPairs(row, p[dy].at[2], p[dy].at[3]);
      LoadPairs(row + 2, p[dy].at[4], p[dy].at[5]);
    }
    Four<VI> t[3][7];
    for (int dy = 0; dy < 3; ++dy) {
      for (int term = 0; term < 7; ++term) {
        const Term* entries = r.slots[dy] + term * r.n + (c - 1);
        LoadPairs(entries - 1, t[dy][term].at[0], t[dy][term].at[1]);
        LoadPairs(entries + 1, t[dy][term].at[2], t[dy][term].at[3]);
      }
    }
    const Differences<VI> colour = PixelDifferences<DI>(p, t, false);
    const Differences<VI> green = PixelDifferences<DI>(p, t, true);
    const VI colourCentre = p[2](0, false), greenCentre = p[2](0, true);
    const VI colourGreen = hn::Add(colourCentre, Scaled(colour.first, colour.kept));
    const VI colourOther = hn::Add(colourCentre, Scaled(colour.second, colour.kept));
    const VI greenOwn = hn::Add(greenCentre, Scaled(green.first, green.kept));
    const VI greenOther = hn::Add(greenCentre, Scaled(green.second, green.kept));
    Channels k{blueRow ? colourCentre : colourOther, colourGreen, blueRow ? colourOther : colourCentre};
    Channels g{blueRow ? greenOwn : greenOther, greenCentre, blueRow ? greenOther : greenOwn};
    k = Finish(k, r);
    g = Finish(g, r);
    auto bits = [du](VI v) { return hn::BitCast(du, v); };
    if (!wideOutput) {
      auto pack = [&](const Channels& x) {
        return hn::Or(hn::Or(bits(x.blue), hn::ShiftLeft<8>(bits(x.green))), hn::ShiftLeft<16>(bits(x.red)));
      };
      hn::StoreInterleaved2(pack(k), pack(g), du, static_cast<uint32_t*>(destination) + c);
    } else {
      hn::StoreInterleaved4(hn::Or(bits(k.blue), hn::ShiftLeft<16>(bits(k.green))), bits(k.red),
                            hn::Or(bits(g.blue), hn::ShiftLeft<16>(bits(g.green))), bits(g.red), du,
                            static_cast<uint32_t*>(destination) + 2 * c);
    }
  }
  return c;
}

// 8-bit samples keep every sum within 16-bit lanes, so these take twice as many pairs at a time; only the
// scaling of the differences needs 32 bits.
using D16 = hn::ScalableTag<int16_t>;
using V16 = hn::Vec<D16>;

HWY_INLINE void LoadNarrowPairs(const uint8_t* p, V16& even, V16& odd) {
  const hn::RebindToUnsigned<D16> du;
  const hn::Repartition<uint8_t, D16> d8;
  const auto words = hn::BitCast(du, hn::LoadU(d8, p));
  even = hn::BitCast(D16(), hn::And(words, hn::Set(du, 0xFF)));
  odd = hn::BitCast(D16(), hn::ShiftRight<8>(words));
}

HWY_INLINE void LoadNarrowPairs(const uint16_t* p, V16& even, V16& odd) {
  const hn::RebindToUnsigned<D16> du;
  hn::Vec<decltype(du)> e, o;
  hn::LoadInterleaved2(du, p, e, o);
  even = hn::BitCast(D16(), e);
  odd = hn::BitCast(D16(), o);
}

HWY_INLINE V16 NarrowScaled(V16 difference, V16 kept) {
  const D16 d;
  const DI d32;
  const hn::Half<D16> dh;
  const auto low =
      Scaled(hn::PromoteTo(d32, hn::LowerHalf(dh, difference)), hn::PromoteTo(d32, hn::LowerHalf(dh, kept)));
  const auto high =
      Scaled(hn::PromoteTo(d32, hn::UpperHalf(dh, difference)), hn::PromoteTo(d32, hn::UpperHalf(dh, kept)));
  return hn::Combine(d, hn::DemoteTo(dh, high), hn::DemoteTo(dh, low));
}

size_t NarrowGradientPairs8(const GradientVectorRow<uint8_t, uint16_t>& request, void* destination,
                            size_t first, size_t last) {
  const GradientVectorRow<uint8_t, uint16_t> r = request;
  const D16 d;
  const hn::RebindToUnsigned<D16> du;
  const hn::Repartition<uint8_t, D16> d8;
  const size_t pairs = hn::Lanes(d);
  const bool blueRow = r.direction < 0;
  const auto limit = hn::Set(du, 255);
  size_t c = first;
  for (; c + 2 * pairs <= last; c += 2 * pairs) {
    Six<V16> p[5];
    for (int dy = 0; dy < 5; ++dy) {
      const uint8_t* row = r.rows[dy] + c;
      LoadNarrowPairs(row - 2, p[dy].at[0], p[dy].at[1]);
      LoadNarrowPairs(row, p[dy].at[2], p[dy].at[3]);
      LoadNarrowPairs(row + 2, p[dy].at[4], p[dy].at[5]);
    }
    Four<V16> t[3][7];
    for (int dy = 0; dy < 3; ++dy) {
      for (int term = 0; term < 7; ++term) {
        const uint16_t* entries = r.slots[dy] + term * r.n + (c - 1);
        LoadNarrowPairs(entries - 1, t[dy][term].at[0], t[dy][term].at[1]);
        LoadNarrowPairs(entries + 1, t[dy][term].at[2], t[dy][term].at[3]);
      }
    }
    const Differences<V16> colour = PixelDifferences<D16>(p, t, false);
    const Differences<V16> green = PixelDifferences<D16>(p, t, true);
    const V16 colourCentre = p[2](0, false), greenCentre = p[2](0, true);
    const V16 colourGreen = hn::Add(colourCentre, NarrowScaled(colour.first, colour.kept));
    const V16 colourOther = hn::Add(colourCentre, NarrowScaled(colour.second, colour.kept));
    const V16 greenOwn = hn::Add(greenCentre, NarrowScaled(green.first, green.kept));
    const V16 greenOther = hn::Add(greenCentre, NarrowScaled(green.second, green.kept));
    const V16 k[3] = {blueRow ? colourCentre : colourOther, colourGreen,
                      blueRow ? colourOther : colourCentre};
    const V16 g[3] = {blueRow ? greenOwn : greenOther, greenCentre, blueRow ? greenOther : greenOwn};
    hn::Vec<decltype(d8)> bytes[3];
    for (int i = 0; i < 3; ++i) {
      auto finish = [&](V16 value) {
        auto v = hn::BitCast(du, hn::Max(value, hn::Zero(d)));
        if (!r.unitGains) {
          // (v x factor) >> 10 from the two halves of the product, which stays below 2^26.
          const auto f = hn::Set(du, static_cast<uint16_t>(r.factors[i]));
          v = hn::Or(hn::ShiftLeft<6>(hn::MulHigh(v, f)), hn::ShiftRight<10>(hn::Mul(v, f)));
        }
        return hn::Min(v, limit);
      };
      // The colour pixel's byte, then the green pixel's.
      bytes[i] = hn::BitCast(d8, hn::Or(finish(k[i]), hn::ShiftLeft<8>(finish(g[i]))));
    }
    hn::StoreInterleaved4(bytes[0], bytes[1], bytes[2], hn::Zero(d8), d8,
                          static_cast<uint8_t*>(destination) + 4 * c);
  }
  return c;
}

size_t GradientPairs8(const GradientVectorRow<uint8_t, uint16_t>& r, void* destination, size_t first,
                      size_t last) {
  // The wide lanes take what is left of whole vectors.
  return GradientPairs(r, destination, NarrowGradientPairs8(r, destination, first, last), last);
}

size_t GradientPairs16(const GradientVectorRow<uint16_t, uint32_t>& r, void* destination, size_t first,
                       size_t last) {
  return GradientPairs(r, destination, first, last);
}
#endif

}  // namespace qz::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(GradientPairs8);
HWY_EXPORT(GradientPairs16);
HWY_EXPORT(GradientTerms8);
HWY_EXPORT(GradientTerms16);

size_t VectorGradientTerms(const uint8_t* sample, ptrdiff_t stride, uint16_t* slot, size_t n, size_t count) {
  return HWY_DYNAMIC_DISPATCH(GradientTerms8)(sample, stride, slot, n, count);
}

size_t VectorGradientTerms(const uint16_t* sample, ptrdiff_t stride, uint32_t* slot, size_t n, size_t count) {
  return HWY_DYNAMIC_DISPATCH(GradientTerms16)(sample, stride, slot, n, count);
}

size_t VectorGradientPairs(const GradientVectorRow<uint8_t, uint16_t>& r, void* destination, size_t first,
                           size_t last) {
  return HWY_DYNAMIC_DISPATCH(GradientPairs8)(r, destination, first, last);
}

size_t VectorGradientPairs(const GradientVectorRow<uint16_t, uint32_t>& r, void* destination, size_t first,
                           size_t last) {
  return HWY_DYNAMIC_DISPATCH(GradientPairs16)(r, destination, first, last);
}

}  // namespace qz
#endif
