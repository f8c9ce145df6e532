// The quotient is first taken from a product with the inverse, which may be one too large or too small, and
// then corrected. (v - minimum) x 255 and every product of the correction stay below 2^24, exact in floats.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/display/full_dynamic_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel/display/full_dynamic.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class Value>
void MapFullDynamicRowOf(const Value* in, uint8_t* out, size_t count, int32_t minimum, int32_t span) {
  const hn::ScalableTag<int32_t> di;
  const hn::Rebind<float, decltype(di)> df;
  const hn::Rebind<Value, decltype(di)> dv;
  const hn::Rebind<uint8_t, decltype(di)> db;
  const hn::RebindToUnsigned<decltype(di)> du;
  const auto low = hn::Set(di, minimum);
  const auto divisor = hn::Set(df, static_cast<float>(span)), one = hn::Set(df, 1);
  const auto inverse = hn::Set(df, 1.0f / static_cast<float>(span));
  const size_t lanes = hn::Lanes(di);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto offset = hn::Sub(hn::PromoteTo(di, hn::LoadU(dv, in + i)), low);
    const auto scaled = hn::ConvertTo(df, hn::Sub(hn::ShiftLeft<8>(offset), offset));
    auto q = hn::Trunc(hn::Mul(scaled, inverse));
    q = hn::IfThenElse(hn::Gt(hn::Mul(q, divisor), scaled), hn::Sub(q, one), q);
    q = hn::IfThenElse(hn::Gt(hn::Mul(hn::Add(q, one), divisor), scaled), q, hn::Add(q, one));
    // With 2^23 added, the whole quotient (at most 255) is the low byte of the float's bits.
    const auto bits = hn::BitCast(du, hn::Add(q, hn::Set(df, 8388608.0f)));
    hn::StoreU(hn::U8FromU32(hn::And(bits, hn::Set(du, 0xFF))), db, out + i);
  }
  for (; i < count; ++i) out[i] = static_cast<uint8_t>((int32_t{in[i]} - minimum) * 255 / span);
}

void MapFullDynamicRowKernel(const uint16_t* in, uint8_t* out, size_t count, int32_t minimum, int32_t span,
                             bool isSigned) {
  if (isSigned) {
    MapFullDynamicRowOf(reinterpret_cast<const int16_t*>(in), out, count, minimum, span);
  } else {
    MapFullDynamicRowOf(in, out, count, minimum, span);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(MapFullDynamicRowKernel);

void MapFullDynamicRow(const uint16_t* in, uint8_t* out, size_t count, int32_t minimum, int32_t span,
                       bool isSigned) {
  HWY_DYNAMIC_DISPATCH(MapFullDynamicRowKernel)(in, out, count, minimum, span, isSigned);
}

}  // namespace qz
#endif
