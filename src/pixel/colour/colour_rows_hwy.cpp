// The vector kernels of colour_rows.h. Each integer step of the one-colour conversions is exact in the
// floating-point type that it is taken in, and each truncated quotient is either exact there or corrected
// in whole numbers, so the bytes are those of the one-colour conversions for every colour.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/colour/colour_rows_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cstring>

#include "pixel/colour/colour_modes.h"
#include "pixel/colour/colour_rows.h"

// After highway.h, which it needs.
#include <hwy/contrib/math/math-inl.h>

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using DI = hn::Rebind<int32_t, D>;
using DU = hn::Rebind<uint32_t, D>;
using DB = hn::Rebind<uint8_t, D>;
using V = hn::Vec<D>;

struct Channels {
  V red, green, blue;
  hn::Vec<DU> alpha;  // in bits 24 to 31
};

HWY_INLINE Channels LoadChannels(const PixelRGB32* in) {
  const D d;
  const DU du;
  const DI di;
  const auto pixels = hn::LoadU(du, reinterpret_cast<const uint32_t*>(in));
  const auto byte = [&](auto bits) {
    return hn::PromoteTo(d, hn::BitCast(di, hn::And(bits, hn::Set(du, 0xFF))));
  };
  return {byte(hn::ShiftRight<16>(pixels)), byte(hn::ShiftRight<8>(pixels)), byte(pixels),
          hn::And(pixels, hn::Set(du, 0xFF000000u))};
}

// q = a / b truncated, for whole a >= 0 and b > 0 whose products stay exact: a first guess from `inverse`,
// within one of the quotient, then corrected.
template <class DF, class VF = hn::Vec<DF>>
HWY_INLINE VF TruncatedQuotient(DF df, VF a, VF b, VF inverse) {
  VF q = hn::Trunc(hn::Mul(a, inverse));
  q = hn::IfThenElse(hn::Gt(hn::Mul(q, b), a), hn::Sub(q, hn::Set(df, 1)), q);
  return hn::IfThenElse(hn::Le(hn::Mul(hn::Add(q, hn::Set(df, 1)), b), a), hn::Add(q, hn::Set(df, 1)), q);
}

// Mode 1 works in floats, eight pixels a vector where doubles give four. Luminance and saturation are
// exact through a corrected quotient. The hue steps come within 1e-4 of the exact value; a lane within
// 2.5e-4 of a rounding boundary (about one in 2000) is recomputed one colour at a time.
using DF = hn::ScalableTag<float>;
using VF = hn::Vec<DF>;
using DFI = hn::RebindToSigned<DF>;
using DFU = hn::RebindToUnsigned<DF>;

// atan(y / x) for x other than 0, from one quotient of at most 1 in size.
HWY_INLINE VF Arctangent(VF y, VF x) {
  const DF df;
  const VF ay = hn::Abs(y), ax = hn::Abs(x);
  const auto steep = hn::Gt(ay, ax);
  const VF t = hn::Div(hn::Min(ay, ax), hn::Max(hn::Max(ay, ax), hn::Set(df, 1)));
  const VF p = hn::impl::AtanImpl<float>().AtanPoly(df, t);
  const VF magnitude = hn::IfThenElse(steep, hn::Sub(hn::Set(df, 1.57079632679f), p), p);
  return hn::IfThenElse(hn::Xor(hn::Lt(y, hn::Zero(df)), hn::Lt(x, hn::Zero(df))), hn::Neg(magnitude),
                        magnitude);
}

// Returns a bit for each lane whose hue lay too near a boundary to be trusted.
HWY_INLINE uint64_t RgbToHslVector(const PixelRGB32* in, PixelHSL32* out) {
  const DF df;
  const DFI di;
  const DFU du;
  const auto pixels = hn::LoadU(du, reinterpret_cast<const uint32_t*>(in));
  // The channels, their sums and their products with whole numbers stay whole and below 2^24: exact in
  // floats.
  const auto channel = [&](auto bits) {
    return hn::ConvertTo(df, hn::BitCast(di, hn::And(bits, hn::Set(du, 0xFF))));
  };
  const VF red = channel(hn::ShiftRight<16>(pixels)), green = channel(hn::ShiftRight<8>(pixels)),
           blue = channel(pixels);

  // Luminance: with w = 299 R + 587 G + 114 B, (257 w + 128000) / 257000 truncated is (w + 498) / 1000
  // truncated, since 257 (w + 498) + 14 is the same sum and 257 x 999 + 14 stays below 257000. Half a unit
  // more keeps the product with 1 / 1000 at least 0.0005 from a whole number, far beyond its error.
  const VF luma = hn::Add(hn::Add(hn::Mul(hn::Set(df, 299), red), hn::Mul(hn::Set(df, 587), green)),
                          hn::Mul(hn::Set(df, 114), blue));
  const auto luminance = hn::ConvertTo(di, hn::Mul(hn::Add(luma, hn::Set(df, 498.5f)), hn::Set(df, 0.001f)));

  // Saturation, through a corrected quotient.
  const VF sum = hn::Add(hn::Add(red, green), blue);
  const VF minimum = hn::Min(hn::Min(red, green), blue);
  const VF spread = hn::Max(sum, hn::Set(df, 1));
  const VF lost =
      TruncatedQuotient(df, hn::Mul(hn::Set(df, 765), minimum), spread, hn::ApproximateReciprocal(spread));
  const auto saturation =
      hn::ConvertTo(di, hn::IfThenZeroElse(hn::Eq(sum, hn::Zero(df)), hn::Sub(hn::Set(df, 255), lost)));

  // Hue, by the steps of HslHue.
  const VF k257 = hn::Set(df, 257);
  const VF x = hn::Mul(k257, hn::Sub(hn::Sub(hn::Add(red, red), green), blue));
  const VF y = hn::Mul(hn::Mul(k257, hn::Sub(green, blue)), hn::Set(df, 1.732050807569f));
  const auto xZero = hn::Eq(x, hn::Zero(df));
  const VF onAxis =
      hn::IfThenElse(hn::Gt(y, hn::Zero(df)), hn::Set(df, 1.570796326795f),
                     hn::IfThenElseZero(hn::Lt(y, hn::Zero(df)), hn::Set(df, -1.570796326795f)));
  const VF angle = hn::IfThenElse(xZero, onAxis, Arctangent(y, x));
  const VF turn = hn::IfThenElse(hn::Lt(x, hn::Zero(df)), hn::Set(df, 3.14159265359f),
                                 hn::IfThenElseZero(hn::Lt(y, hn::Zero(df)), hn::Set(df, 6.28318530718f)));
  const VF rounded = hn::Add(hn::Mul(hn::Add(angle, turn), hn::Set(df, 40.743666543153f)), hn::Set(df, 0.5f));
  const auto risky = hn::Lt(hn::Abs(hn::Sub(rounded, hn::Round(rounded))), hn::Set(df, 2.5e-4f));
  const auto hue = hn::ConvertTo(di, hn::Min(rounded, hn::Set(df, 255)));

  const auto alpha = hn::BitCast(di, hn::And(pixels, hn::Set(du, 0xFF000000u)));
  const auto packed =
      hn::Or(hn::Or(luminance, hn::ShiftLeft<8>(saturation)), hn::Or(hn::ShiftLeft<16>(hue), alpha));
  hn::StoreU(hn::BitCast(du, packed), du, reinterpret_cast<uint32_t*>(out));
  uint8_t bits[8] = {};
  hn::StoreMaskBits(df, risky, bits);
  uint64_t lanes;
  std::memcpy(&lanes, bits, sizeof(lanes));
  return lanes;
}

void RgbRowToHslKernel(const PixelRGB32* in, PixelHSL32* out, size_t count) {
  const size_t lanes = hn::Lanes(DF());
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    for (uint64_t risky = RgbToHslVector(in + i, out + i); risky != 0; risky &= risky - 1) {
      const size_t j = i + std::countr_zero(risky);
      out[j].hue = HslHue(RgbOf(in[j]));
    }
  }
  for (; i < count; ++i) out[i] = HslPixelOf(in[i]);
}

// Modes 2 and 3, in doubles. On the 16-bit scale each component is 257 times its byte; the quotients lie
// far enough from a whole number that a correctly rounded division truncates to the same value.
template <bool kIntensity>
HWY_INLINE void RgbToExtremesVector(const PixelRGB32* in, uint8_t* hueOut, uint8_t* saturationOut,
                                    uint8_t* thirdOut) {
  const D d;
  const DB db;
  const Channels c = LoadChannels(in);
  const V k257 = hn::Set(d, 257);
  const V red = hn::Mul(c.red, k257), green = hn::Mul(c.green, k257), blue = hn::Mul(c.blue, k257);
  const V maximum = hn::Max(hn::Max(red, green), blue);
  const V minimum = hn::Min(hn::Min(red, green), blue);
  const V mid = hn::Floor(hn::Mul(hn::Add(maximum, minimum), hn::Set(d, 0.5)));
  const V delta = hn::Sub(maximum, minimum);
  const auto grey = hn::Eq(delta, hn::Zero(d));
  const V divisor = hn::IfThenElse(grey, hn::Set(d, 1), delta);

  const V lowerHalf = hn::Add(maximum, minimum);
  const V upperHalf = hn::Sub(hn::Set(d, 131072), lowerHalf);
  const V spread = hn::IfThenElse(hn::Le(mid, hn::Set(d, 32767)), lowerHalf, upperHalf);
  const V saturation = hn::IfThenZeroElse(
      grey, hn::Trunc(hn::Div(hn::Mul(delta, hn::Set(d, 65536)), hn::Max(spread, hn::Set(d, 1)))));

  // Red first, then green, as in ExtremesOf.
  const auto redMax = hn::Eq(red, maximum);
  const auto greenMax = hn::AndNot(redMax, hn::Eq(green, maximum));
  const V difference = hn::IfThenElse(redMax, hn::Sub(green, blue),
                                      hn::IfThenElse(greenMax, hn::Sub(blue, red), hn::Sub(red, green)));
  const V base =
      hn::IfThenElse(redMax, hn::Zero(d), hn::IfThenElse(greenMax, hn::Set(d, 21845), hn::Set(d, 43690)));
  V hue = hn::Add(base, hn::Trunc(hn::Div(hn::Mul(difference, hn::Set(d, 10922)), divisor)));
  hue = hn::IfThenZeroElse(grey, hue);
  hue = hn::IfThenElse(hn::Lt(hue, hn::Zero(d)), hn::Add(hue, hn::Set(d, 65536)), hue);

  // v / 257 is never within 1/514 of a half, so a product with the reciprocal rounds to the same byte.
  const V toByte = hn::Set(d, 1.0 / 257.0), half = hn::Set(d, 0.5);
  const auto byte = [&](V value, uint8_t* out) {
    hn::StoreU(hn::DemoteTo(db, hn::DemoteTo(DI(), hn::Add(hn::Mul(value, toByte), half))), db, out);
  };
  byte(hue, hueOut);
  byte(saturation, saturationOut);
  byte(kIntensity ? mid : maximum, thirdOut);
}

template <bool kIntensity>
void RgbRowToExtremesKernel(const PixelRGB32* in, uint8_t* hue, uint8_t* saturation, uint8_t* third,
                            size_t count) {
  const size_t lanes = hn::Lanes(D());
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    RgbToExtremesVector<kIntensity>(in + i, hue + i, saturation + i, third + i);
  }
  for (; i < count; ++i) {
    const HueSaturation v = kIntensity ? RgbToHsi(RgbOf(in[i])) : RgbToHsv(RgbOf(in[i]));
    hue[i] = v.hue, saturation[i] = v.saturation, third[i] = v.third;
  }
}

void RgbRowToHsvKernel(const PixelRGB32* in, uint8_t* hue, uint8_t* saturation, uint8_t* value,
                       size_t count) {
  RgbRowToExtremesKernel<false>(in, hue, saturation, value, count);
}

void RgbRowToHsiKernel(const PixelRGB32* in, uint8_t* hue, uint8_t* saturation, uint8_t* intensity,
                       size_t count) {
  RgbRowToExtremesKernel<true>(in, hue, saturation, intensity, count);
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(RgbRowToHslKernel);
HWY_EXPORT(RgbRowToHsvKernel);
HWY_EXPORT(RgbRowToHsiKernel);

void RgbRowToHsl(const PixelRGB32* in, PixelHSL32* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(RgbRowToHslKernel)(in, out, count);
}

void RgbRowToHsv(const PixelRGB32* in, uint8_t* hue, uint8_t* saturation, uint8_t* value, size_t count) {
  HWY_DYNAMIC_DISPATCH(RgbRowToHsvKernel)(in, hue, saturation, value, count);
}

void RgbRowToHsi(const PixelRGB32* in, uint8_t* hue, uint8_t* saturation, uint8_t* intensity, size_t count) {
  HWY_DYNAMIC_DISPATCH(RgbRowToHsiKernel)(in, hue, saturation, intensity, count);
}

}  // namespace qz
#endif
