/*
 * Copies mask-selected pixels with Highway, which compiles the code up to HWY_AFTER_NAMESPACE once
 * per enabled instruction set by including it again. CopyWhereSet picks the best kernel for the
 * running processor, and the kernel picks an unsigned lane type from the pixel size. Whole vectors
 * are blended first, and a plain loop finishes the row.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/paste/masked_copy_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel/paste/masked_copy.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The mask bytes widened to the pixels' lanes.
template <class D>
HWY_INLINE auto Selected(D d, const uint8_t* mask) {
  using T = hn::TFromD<D>;
  if constexpr (sizeof(T) == 1) {
    return hn::Ne(hn::LoadU(d, mask), hn::Zero(d));
  } else if constexpr (sizeof(T) == 8) {
    // Loads just one mask byte per lane, so nothing past the mask is read, and widens in two
    // steps, from 8 to 32 to 64 bits.
    const auto bytes = hn::LoadU(hn::Rebind<uint8_t, D>(), mask);
    return hn::Ne(hn::PromoteTo(d, hn::PromoteTo(hn::Rebind<uint32_t, D>(), bytes)), hn::Zero(d));
  } else {
    return hn::Ne(hn::PromoteTo(d, hn::LoadU(hn::Rebind<uint8_t, D>(), mask)), hn::Zero(d));
  }
}

template <class T>
void CopyWhereSetOf(const T* in, T* out, const uint8_t* mask, size_t count) {
  const hn::ScalableTag<T> d;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    // Unselected pixels are written back with the value just read, so no other thread may change
    // pixels of this stretch meanwhile.
    hn::StoreU(hn::IfThenElse(Selected(d, mask + i), hn::LoadU(d, in + i), hn::LoadU(d, out + i)), d,
               out + i);
  }
  // With 4 lanes and a count of 10, the last 2 pixels come here; a full vector would run past the
  // row.
  for (; i < count; ++i) {
    if (mask[i]) out[i] = in[i];
  }
}

void CopyWhereSetKernel(const void* in, void* out, const uint8_t* mask, size_t count, size_t pixelBytes) {
  switch (pixelBytes) {
    case 1:
      return CopyWhereSetOf(static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out), mask, count);
    case 2:
      return CopyWhereSetOf(static_cast<const uint16_t*>(in), static_cast<uint16_t*>(out), mask, count);
    case 4:
      return CopyWhereSetOf(static_cast<const uint32_t*>(in), static_cast<uint32_t*>(out), mask, count);
    default:
      return CopyWhereSetOf(static_cast<const uint64_t*>(in), static_cast<uint64_t*>(out), mask, count);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

// The dispatch table and the public function may exist only once, hence the HWY_ONCE guard around
// them.
HWY_EXPORT(CopyWhereSetKernel);

void CopyWhereSet(const void* in, void* out, const uint8_t* mask, size_t count, size_t pixelBytes) {
  HWY_DYNAMIC_DISPATCH(CopyWhereSetKernel)(in, out, mask, count, pixelBytes);
}

}  // namespace qz
#endif
