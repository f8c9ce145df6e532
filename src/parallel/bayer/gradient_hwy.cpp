// The vector rules of gradient demosaicing on whole vectors: pairs of a colour and a green pixel, the
// colour one first. Each lane of 32 bits holds one pair's values.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "parallel/bayer/gradient_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <type_traits>

#include "parallel/bayer/gradient_rules.h"
#include "parallel/bayer/gradient_vectors.h"
#include "parallel/bayer/row_store_hwy.h"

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
void GradientTerms8(const uint8_t*, ptrdiff_t, const TermRow<uint16_t>&, size_t (&)[2]) {}
void GradientTerms16(const uint16_t*, ptrdiff_t, const TermRow<uint32_t>&, size_t (&)[2]) {}
#else
// The seven terms of whole vectors of entries of each parity, in lanes as wide as a term.
template <class Sample, class Term>
void GradientTerms(const Sample* row, ptrdiff_t stride, const TermRow<Term>& terms, size_t (&done)[2]) {
  using D = hn::ScalableTag<std::conditional_t<sizeof(Term) == 2, int16_t, int32_t>>;
  const D d;
  const hn::RebindToUnsigned<D> du;
  const hn::Repartition<Sample, D> ds;
  const size_t lanes = hn::Lanes(d);
  // The samples p[0], p[2], ...: the low one of the two samples in each lane.
  const auto low = hn::Set(du, static_cast<hn::TFromD<decltype(du)>>((1U << (8 * sizeof(Sample))) - 1));
  auto load = [&](const Sample* p) QZ_INLINE_LAMBDA {
    return hn::BitCast(d, hn::And(hn::BitCast(du, hn::LoadU(ds, p)), low));
  };
  auto absDiff = [](auto a, auto b) QZ_INLINE_LAMBDA { return hn::Abs(hn::Sub(a, b)); };
  // Copies, which the stores cannot be taken to change.
  const TermRow<Term> ring = terms;
  for (size_t& left : done) {
    size_t i = left;
    // The last load of a vector reads up to the sample of entry i + 2 x lanes, column i + 2 x lanes + 1.
    for (; i + 2 * lanes <= ring.n; i += 2 * lanes) {
      const Sample* p = row + i;
      const auto u = load(p - stride), dn = load(p + stride), l = load(p - 1), r = load(p + 1);
      const auto ul = load(p - stride - 1), ur = load(p - stride + 1), dl = load(p + stride - 1),
                 dr = load(p + stride + 1);
      const auto rising = hn::ShiftLeft<1>(absDiff(ur, dl));
      const auto falling = hn::ShiftLeft<1>(absDiff(ul, dr));
      const decltype(rising) values[kGradientTerms] = {
          hn::Add(hn::ShiftLeft<1>(absDiff(u, dn)), hn::Add(absDiff(ul, dl), absDiff(ur, dr))),
          hn::Add(hn::ShiftLeft<1>(absDiff(l, r)), hn::Add(absDiff(ul, ur), absDiff(dl, dr))),
          rising,
          falling,
          hn::Add(rising, hn::Add(absDiff(u, l), absDiff(dn, r))),
          hn::Add(falling, hn::Add(absDiff(u, r), absDiff(dn, l))),
          hn::ShiftRight<1>(hn::Add(hn::Add(u, dn), hn::Add(l, r))),
      };
      for (int t = 0; t < kGradientTerms; ++t) hn::StoreU(hn::BitCast(du, values[t]), du, ring.At(t, i));
    }
    left = i;
  }
}

void GradientTerms8(const uint8_t* row, ptrdiff_t stride, const TermRow<uint16_t>& terms, size_t (&done)[2]) {
  GradientTerms(row, stride, terms, done);
}

void GradientTerms16(const uint16_t* row, ptrdiff_t stride, const TermRow<uint32_t>& terms,
                     size_t (&done)[2]) {
  GradientTerms(row, stride, terms, done);
}

// Groups of `step` columns from `first`, a colour column, before `last`; the last group overlaps the one
// before it, and starts at a colour column too. Returns the first column not done: `first` when the columns
// hold less than one group.
template <class Group>
HWY_INLINE size_t ColourFirstGroups(size_t first, size_t last, size_t step, const Group& group) {
  if (last < first + step) return first;
  size_t c = first;
  for (; c + step <= last; c += step) group(c);
  if (c == last) return last;
  size_t overlap = last - step;
  overlap -= (overlap - first) % 2;
  group(overlap);
  return overlap + step;
}

using DU = hn::ScalableTag<uint32_t>;
using DI = hn::ScalableTag<int32_t>;
using DF = hn::ScalableTag<float>;
using VI = hn::Vec<DI>;

// Samples p[0], p[2], ... into `even` and p[1], p[3], ... into `odd`.
template <class T>
HWY_INLINE void LoadPairs(const T* p, VI& even, VI& odd) {
  const DU du;
  const DI di;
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

// The terms of entries i, i + 2, ..., one for each lane.
template <class Term>
HWY_INLINE VI LoadTerms(const Term* entries) {
  const DI di;
  if constexpr (sizeof(Term) == 4) {
    return hn::BitCast(di, hn::LoadU(DU(), entries));
  } else {
    return hn::BitCast(di, hn::PromoteTo(DU(), hn::LoadU(hn::Rebind<uint16_t, DU>(), entries)));
  }
}

template <class V>
struct Differences {
  V first, second;
  V kept;
};

// The kept directions and the two colour differences of the colour pixels of a group of pairs
// (`green` false) or of their green pixels. `samples(dy, i)` gives the samples of row dy and columns
// c - 2 + i (i from 0 to 5) of the pairs' first pixels; `terms(dy, term, i)` the terms of row dy and
// entries c - 2 + i (i from 0 to 3), entry c - 1 being column c. Each is loaded where it is used: held
// all at once, they would not fit in the registers.
template <class D, class Samples, class Terms, class V = hn::Vec<D>>
HWY_INLINE Differences<V> PixelDifferences(const Samples& samples, const Terms& terms, bool green) {
  const D d;
  auto P = [&](int dy, int dx) QZ_INLINE_LAMBDA { return samples(dy, dx + 2 + green); };
  auto T = [&](int dy, int term, int dx) QZ_INLINE_LAMBDA { return terms(dy, term, dx + 1 + green); };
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

  // Each kept direction adds its row of three values to the sums, in the order of the gradients.
  const V c = P(0, 0);
  auto twice = [](V v) QZ_INLINE_LAMBDA { return hn::Add(v, v); };
  V sum[3] = {hn::Zero(d), hn::Zero(d), hn::Zero(d)};
  V kept = hn::Zero(d);
  auto add = [&](int k, V a, V b, V e) QZ_INLINE_LAMBDA {
    const auto selected = hn::Lt(g[k], threshold);
    kept = hn::Add(kept, hn::IfThenElseZero(selected, hn::Set(d, 1)));
    sum[0] = hn::Add(sum[0], hn::IfThenElseZero(selected, a));
    sum[1] = hn::Add(sum[1], hn::IfThenElseZero(selected, b));
    sum[2] = hn::Add(sum[2], hn::IfThenElseZero(selected, e));
  };
  if (!green) {
    add(0, hn::Add(c, P(-2, 0)), twice(P(-1, 0)), hn::Add(P(-1, -1), P(-1, 1)));
    add(1, hn::Add(c, P(2, 0)), twice(P(1, 0)), hn::Add(P(1, -1), P(1, 1)));
    add(2, hn::Add(c, P(0, -2)), twice(P(0, -1)), hn::Add(P(-1, -1), P(1, -1)));
    add(3, hn::Add(c, P(0, 2)), twice(P(0, 1)), hn::Add(P(-1, 1), P(1, 1)));
    add(4, hn::Add(c, P(-2, 2)), T(-1, 6, 1), twice(P(-1, 1)));
    add(5, hn::Add(c, P(2, -2)), T(1, 6, -1), twice(P(1, -1)));
    add(6, hn::Add(c, P(-2, -2)), T(-1, 6, -1), twice(P(-1, -1)));
    add(7, hn::Add(c, P(2, 2)), T(1, 6, 1), twice(P(1, 1)));
    return {hn::Sub(sum[1], sum[0]), hn::Sub(sum[2], sum[0]), kept};
  }
  add(0, hn::Add(P(-2, -1), P(-2, 1)), hn::Add(c, P(-2, 0)), twice(P(-1, 0)));
  add(1, hn::Add(P(2, -1), P(2, 1)), hn::Add(c, P(2, 0)), twice(P(1, 0)));
  add(2, twice(P(0, -1)), hn::Add(c, P(0, -2)), hn::Add(P(-1, -2), P(1, -2)));
  add(3, twice(P(0, 1)), hn::Add(c, P(0, 2)), hn::Add(P(-1, 2), P(1, 2)));
  add(4, hn::Add(P(0, 1), P(-2, 1)), twice(P(-1, 1)), hn::Add(P(-1, 0), P(-1, 2)));
  add(5, hn::Add(P(0, -1), P(2, -1)), twice(P(1, -1)), hn::Add(P(1, 0), P(1, -2)));
  add(6, hn::Add(P(0, -1), P(-2, -1)), twice(P(-1, -1)), hn::Add(P(-1, 0), P(-1, -2)));
  add(7, hn::Add(P(0, 1), P(2, 1)), twice(P(1, 1)), hn::Add(P(1, 0), P(1, 2)));
  return {hn::Sub(sum[0], sum[1]), hn::Sub(sum[2], sum[1]), kept};
}

// Where the terms of entry c - 2 + i (i from 0 to 3) of the group at column c lie in each row's terms: at
// `offsets[term][i]` + (c - first) / 2, for groups that start at columns of the parity of `first`.
template <class Term>
struct TermOffsets {
  size_t at[kGradientTerms][4];

  TermOffsets(const TermRow<const Term>& row, size_t first) {
    for (int t = 0; t < kGradientTerms; ++t)
      for (size_t i = 0; i < 4; ++i) at[t][i] = static_cast<size_t>(row.At(t, first - 2 + i) - row.slot);
  }
};

// 0.5 / n in single precision, in the current rounding mode.
HWY_INLINE hn::Vec<DF> Scale(VI kept) {
  const DF df;
  return hn::Div(hn::Set(df, 0.5f), hn::ConvertTo(df, kept));
}

// The difference times its scale in single precision, rounded in the current mode.
HWY_INLINE VI Scaled(VI difference, hn::Vec<DF> scale) {
  return hn::NearestInt(hn::Mul(hn::ConvertTo(DF(), difference), scale));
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
  const TermOffsets<Term> offsets(r.slots[0], first);
  auto group = [&](size_t c) QZ_INLINE_LAMBDA {
    auto samples = [&](int dy, int i) QZ_INLINE_LAMBDA {
      // A load from an odd column would read one sample past the last column that the group needs.
      VI even, odd;
      LoadPairs(r.rows[dy + 2] + c - 2 + (i & ~1), even, odd);
      return i & 1 ? odd : even;
    };
    const size_t step = (c - first) / 2;
    auto terms = [&](int dy, int term, int i) QZ_INLINE_LAMBDA {
      return LoadTerms(r.slots[dy + 1].slot + offsets.at[term][i] + step);
    };
    const Differences<VI> colour = PixelDifferences<DI>(samples, terms, false);
    const Differences<VI> green = PixelDifferences<DI>(samples, terms, true);
    const VI colourCentre = samples(0, 2), greenCentre = samples(0, 3);
    const auto colourScale = Scale(colour.kept), greenScale = Scale(green.kept);
    const VI colourGreen = hn::Add(colourCentre, Scaled(colour.first, colourScale));
    const VI colourOther = hn::Add(colourCentre, Scaled(colour.second, colourScale));
    const VI greenOwn = hn::Add(greenCentre, Scaled(green.first, greenScale));
    const VI greenOther = hn::Add(greenCentre, Scaled(green.second, greenScale));
    Channels k{blueRow ? colourCentre : colourOther, colourGreen, blueRow ? colourOther : colourCentre};
    Channels g{blueRow ? greenOwn : greenOther, greenCentre, blueRow ? greenOther : greenOwn};
    k = Finish(k, r);
    g = Finish(g, r);
    auto bits = [du](VI v) QZ_INLINE_LAMBDA { return hn::BitCast(du, v); };
    if (!wideOutput) {
      auto pack = [&](const Channels& x) QZ_INLINE_LAMBDA {
        return hn::Or(hn::Or(bits(x.blue), hn::ShiftLeft<8>(bits(x.green))), hn::ShiftLeft<16>(bits(x.red)));
      };
      hn::StoreInterleaved2(pack(k), pack(g), du, static_cast<uint32_t*>(destination) + c);
    } else {
      hn::StoreInterleaved4(hn::Or(bits(k.blue), hn::ShiftLeft<16>(bits(k.green))), bits(k.red),
                            hn::Or(bits(g.blue), hn::ShiftLeft<16>(bits(g.green))), bits(g.red), du,
                            static_cast<uint32_t*>(destination) + 2 * c);
    }
  };
  return ColourFirstGroups(first, last, 2 * pairs, group);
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

// The scales of the lower and the upper half of the lanes.
struct NarrowScale {
  hn::Vec<DF> low, high;
};

HWY_INLINE NarrowScale ScaleOf(V16 kept) {
  const DI d32;
  const hn::Half<D16> dh;
  return {Scale(hn::PromoteTo(d32, hn::LowerHalf(dh, kept))),
          Scale(hn::PromoteTo(d32, hn::UpperHalf(dh, kept)))};
}

HWY_INLINE V16 NarrowScaled(V16 difference, const NarrowScale& scale) {
  const D16 d;
  const DI d32;
  const hn::Half<D16> dh;
  const auto low = Scaled(hn::PromoteTo(d32, hn::LowerHalf(dh, difference)), scale.low);
  const auto high = Scaled(hn::PromoteTo(d32, hn::UpperHalf(dh, difference)), scale.high);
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
  hn::Vec<decltype(du)> factors[3];
  for (int i = 0; i < 3; ++i) factors[i] = hn::Set(du, static_cast<uint16_t>(r.factors[i]));
  const TermOffsets<uint16_t> offsets(r.slots[0], first);
  auto group = [&](size_t c) QZ_INLINE_LAMBDA {
    auto samples = [&](int dy, int i) QZ_INLINE_LAMBDA {
      // A load from an odd column would read one sample past the last column that the group needs.
      V16 even, odd;
      LoadNarrowPairs(r.rows[dy + 2] + c - 2 + (i & ~1), even, odd);
      return i & 1 ? odd : even;
    };
    const size_t step = (c - first) / 2;
    auto terms = [&](int dy, int term, int i) QZ_INLINE_LAMBDA {
      return hn::BitCast(d, hn::LoadU(du, r.slots[dy + 1].slot + offsets.at[term][i] + step));
    };
    const Differences<V16> colour = PixelDifferences<D16>(samples, terms, false);
    const Differences<V16> green = PixelDifferences<D16>(samples, terms, true);
    const V16 colourCentre = samples(0, 2), greenCentre = samples(0, 3);
    const NarrowScale colourScale = ScaleOf(colour.kept), greenScale = ScaleOf(green.kept);
    const V16 colourGreen = hn::Add(colourCentre, NarrowScaled(colour.first, colourScale));
    const V16 colourOther = hn::Add(colourCentre, NarrowScaled(colour.second, colourScale));
    const V16 greenOwn = hn::Add(greenCentre, NarrowScaled(green.first, greenScale));
    const V16 greenOther = hn::Add(greenCentre, NarrowScaled(green.second, greenScale));
    const V16 k[3] = {blueRow ? colourCentre : colourOther, colourGreen,
                      blueRow ? colourOther : colourCentre};
    const V16 g[3] = {blueRow ? greenOwn : greenOther, greenCentre, blueRow ? greenOther : greenOwn};
    hn::Vec<decltype(d8)> bytes[3];
    for (int i = 0; i < 3; ++i) {
      auto finish = [&](V16 value) QZ_INLINE_LAMBDA {
        auto v = hn::BitCast(du, hn::Max(value, hn::Zero(d)));
        if (r.factors[i] != 1024) {
          // (v x factor) >> 10 from the two halves of the product, which stays below 2^26.
          v = hn::Or(hn::ShiftLeft<6>(hn::MulHigh(v, factors[i])),
                     hn::ShiftRight<10>(hn::Mul(v, factors[i])));
        }
        return hn::Min(v, limit);
      };
      // The colour pixel's byte, then the green pixel's.
      bytes[i] = hn::BitCast(d8, hn::Or(finish(k[i]), hn::ShiftLeft<8>(finish(g[i]))));
    }
    hn::StoreInterleaved4(bytes[0], bytes[1], bytes[2], hn::Zero(d8), d8,
                          static_cast<uint8_t*>(destination) + 4 * c);
  };
  return ColourFirstGroups(first, last, 2 * pairs, group);
}

size_t GradientPairs8(const GradientVectorRow<uint8_t, uint16_t>& r, void* destination, size_t first,
                      size_t last) {
  // The wide lanes take rows too short for the narrow ones.
  const size_t done = NarrowGradientPairs8(r, destination, first, last);
  return done != first ? done : GradientPairs(r, destination, first, last);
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

void VectorGradientTerms(const uint8_t* row, ptrdiff_t stride, const TermRow<uint16_t>& terms,
                         size_t (&done)[2]) {
  HWY_DYNAMIC_DISPATCH(GradientTerms8)(row, stride, terms, done);
}

void VectorGradientTerms(const uint16_t* row, ptrdiff_t stride, const TermRow<uint32_t>& terms,
                         size_t (&done)[2]) {
  HWY_DYNAMIC_DISPATCH(GradientTerms16)(row, stride, terms, done);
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
