#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/convert/vector_rows_hwy.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel/colour/colour_rows.h"
#include "pixel/convert/pixel_cast.h"
#include "pixel/convert/vector_rows.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DU32 = hn::ScalableTag<uint32_t>;
using DF32 = hn::ScalableTag<float>;
using DI32 = hn::ScalableTag<int32_t>;

// Streamed stores fill whole cache lines: a line that is partly streamed and partly stored costs a round
// trip to memory.
constexpr size_t kCacheLineBytes = 64;

// How the vectors of a row are stored: through the caches, or past them.
struct StoreThrough {
  template <class V, class D, class T>
  HWY_INLINE void operator()(V v, D d, T* HWY_RESTRICT to) const {
    hn::StoreU(v, d, to);
  }
};
// A streamed store writes a whole register, so a vector narrower than one is stored as it is.
struct StorePast {
  template <class V, class D, class T>
  HWY_INLINE void operator()(V v, D d, T* HWY_RESTRICT to) const {
    if constexpr (hn::MaxLanes(D()) * sizeof(T) >= 16) {
      hn::Stream(v, d, to);
    } else {
      hn::StoreU(v, d, to);
    }
  }
};

// Runs `vector(in, out, store)` over whole vectors of `lanes` pixels and the scalar rule over the rest.
// Streamed, the pixels before the first whole line of `out` take the scalar rule, the whole lines after it
// are streamed, and what follows the last of them is stored as unstreamed.
template <class From, class To, class Vector>
HWY_INLINE void Rows(const From* in, To* out, size_t count, size_t lanes, bool streamed, Vector&& vector) {
  size_t i = 0;
  const uintptr_t address = reinterpret_cast<uintptr_t>(out);
  // Both are powers of two, so a group is whole vectors and whole lines.
  const size_t group = HWY_MAX(lanes, kCacheLineBytes / sizeof(To));
  const size_t head = (kCacheLineBytes - address % kCacheLineBytes) % kCacheLineBytes / sizeof(To);
  if (streamed && address % sizeof(To) == 0 && head + group <= count) {
    for (; i < head; ++i) out[i] = ConvertPixel<To>(in[i], CastRules{});
    for (; i + group <= count; i += group) {
      for (size_t k = i; k < i + group; k += lanes) vector(in + k, out + k, StorePast{});
    }
    hwy::FlushStream();
  }
  for (; i + lanes <= count; i += lanes) vector(in + i, out + i, StoreThrough{});
  for (; i < count; ++i) out[i] = ConvertPixel<To>(in[i], CastRules{});
}

void WidenBytes(const PixelU8* in, PixelU16* out, size_t count, bool streamed) {
  const hn::ScalableTag<uint16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  // Two vectors a step.
  Rows(in, out, count, 2 * lanes, streamed, [&](const PixelU8* from, PixelU16* to, auto store) HWY_ATTR {
    store(hn::PromoteTo(d, hn::LoadU(d8, from)), d, to);
    store(hn::PromoteTo(d, hn::LoadU(d8, from + lanes)), d, to + lanes);
  });
}

void FloatsOfU16(const PixelU16* in, PixelFloat32* out, size_t count, bool streamed) {
  const DF32 df;
  const DI32 di;
  const hn::Rebind<uint16_t, DI32> d16;
  Rows(in, out, count, hn::Lanes(df), streamed,
       [&](const PixelU16* from, PixelFloat32* to, auto store)
           HWY_ATTR { store(hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d16, from))), df, to); });
}

void BytesOfFloats(const PixelFloat32* in, PixelU8* out, size_t count, bool streamed) {
  const DF32 df;
  const DI32 di;
  const DU32 du;
  const hn::Rebind<uint8_t, DI32> d8;
  Rows(in, out, count, hn::Lanes(df), streamed,
       [&](const PixelFloat32* from, PixelU8* to, auto store) HWY_ATTR {
         // NaN fails the test and gives 0, as below 0 does. The clamped value converts, truncated, to an
         // integer of 0 to 255, which is its low byte.
         const auto v = hn::LoadU(df, from);
         const auto clamped = hn::IfThenElseZero(hn::Gt(v, hn::Zero(df)), hn::Min(v, hn::Set(df, 255)));
         store(hn::U8FromU32(hn::BitCast(du, hn::ConvertTo(di, clamped))), d8, to);
       });
}

void GreyToRgb32(const PixelU8* in, PixelRGB32* out, size_t count, bool /*streamed*/) {
  const DU32 d;
  const hn::Rebind<uint8_t, DU32> d8;
  // Streamed, grey to colour measured slower than stored: it is never streamed.
  Rows(in, out, count, hn::Lanes(d), false, [&](const PixelU8* from, PixelRGB32* to, auto store) HWY_ATTR {
    const auto grey = hn::PromoteTo(d, hn::LoadU(d8, from));
    store(hn::Mul(grey, hn::Set(d, 0x010101u)), d, reinterpret_cast<uint32_t*>(to));
  });
}

void Rgb32ToGrey(const PixelRGB32* in, PixelU8* out, size_t count, bool streamed) {
  const DU32 d;
  const hn::Rebind<uint8_t, DU32> d8;
  Rows(in, out, count, hn::Lanes(d), streamed, [&](const PixelRGB32* from, PixelU8* to, auto store) HWY_ATTR {
    const auto pixels = hn::LoadU(d, reinterpret_cast<const uint32_t*>(from));
    const auto byte = hn::Set(d, 0xFF);
    const auto sum = hn::Add(hn::Add(hn::And(pixels, byte), hn::And(hn::ShiftRight<8>(pixels), byte)),
                             hn::And(hn::ShiftRight<16>(pixels), byte));
    // sum x 43691 / 2^17 is sum / 3 for every sum up to 765, the remainder dropped.
    store(hn::U8FromU32(hn::ShiftRight<17>(hn::Mul(sum, hn::Set(d, 43691)))), d8, to);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(WidenBytes);
HWY_EXPORT(FloatsOfU16);
HWY_EXPORT(BytesOfFloats);
HWY_EXPORT(GreyToRgb32);
HWY_EXPORT(Rgb32ToGrey);

void ConvertRow(const PixelU8* in, PixelU16* out, size_t count, bool streamed) {
  HWY_DYNAMIC_DISPATCH(WidenBytes)(in, out, count, streamed);
}
void ConvertRow(const PixelU16* in, PixelFloat32* out, size_t count, bool streamed) {
  HWY_DYNAMIC_DISPATCH(FloatsOfU16)(in, out, count, streamed);
}
void ConvertRow(const PixelFloat32* in, PixelU8* out, size_t count, bool streamed) {
  HWY_DYNAMIC_DISPATCH(BytesOfFloats)(in, out, count, streamed);
}
void ConvertRow(const PixelU8* in, PixelRGB32* out, size_t count, bool streamed) {
  HWY_DYNAMIC_DISPATCH(GreyToRgb32)(in, out, count, streamed);
}
void ConvertRow(const PixelRGB32* in, PixelU8* out, size_t count, bool streamed) {
  HWY_DYNAMIC_DISPATCH(Rgb32ToGrey)(in, out, count, streamed);
}
void ConvertRow(const PixelRGB32* in, PixelHSL32* out, size_t count, bool /*streamed*/) {
  RgbRowToHsl(in, out, count);
}

}  // namespace qz
#endif
