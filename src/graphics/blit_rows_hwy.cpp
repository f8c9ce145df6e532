/*
 * Turns rows of 8-bit pixels into 32-bit ones, by grey expansion or table lookup, a vector at a
 * time. Highway includes this file again for each instruction set it builds for, so the kernels
 * exist once per target, while the public functions at the end are built once and pick a kernel at
 * run time.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "graphics/blit_rows_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "graphics/blit_rows.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void ExpandGreyRowKernel(const uint8_t* in, uint32_t* out, size_t count) {
  const hn::ScalableTag<uint32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    // The product repeats the byte without carries: 0x7F gives 0x7F7F7F.
    hn::StoreU(hn::Mul(hn::PromoteTo(d, hn::LoadU(d8, in + i)), hn::Set(d, 0x010101u)), d, out + i);
  }
  // Handles the pixels that do not fill a whole vector.
  for (; i < count; ++i) out[i] = in[i] * 0x010101u;
}

void LookUpRowKernel(const uint8_t* in, const uint32_t* palette, uint32_t* out, size_t count) {
  const hn::ScalableTag<int32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  const auto* table = reinterpret_cast<const int32_t*>(palette);
  for (; i + lanes <= count; i += lanes) {
    // Widened as unsigned, so indices run from 0 to 255 and the palette must hold 256 entries.
    const auto index =
        hn::BitCast(d, hn::PromoteTo(hn::RebindToUnsigned<decltype(d)>(), hn::LoadU(d8, in + i)));
    hn::StoreU(hn::BitCast(hn::RebindToUnsigned<decltype(d)>(), hn::GatherIndex(d, table, index)),
               hn::RebindToUnsigned<decltype(d)>(), out + i);
  }
  for (; i < count; ++i) out[i] = palette[in[i]];
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(ExpandGreyRowKernel);
HWY_EXPORT(LookUpRowKernel);

void ExpandGreyRow(const uint8_t* in, uint32_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(ExpandGreyRowKernel)(in, out, count);
}

void LookUpRow(const uint8_t* in, const uint32_t* palette, uint32_t* out, size_t count) {
  HWY_DYNAMIC_DISPATCH(LookUpRowKernel)(in, palette, out, count);
}

}  // namespace qz
#endif
