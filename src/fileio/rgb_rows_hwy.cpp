#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fileio/rgb_rows_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "fileio/rgb_rows.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// The twelve bytes of four 3-byte pixels in each 128-bit block of `d8`, block k from byte 12k on.
template <class D8>
hn::Vec<D8> LoadPixelQuads(D8 d8, const uint8_t* from) {
  if constexpr (hn::MaxLanes(D8()) <= 16) {
    return hn::LoadU(d8, from);
  } else {
    const hn::Half<D8> half;
    return hn::Combine(d8, LoadPixelQuads(half, from + hn::MaxLanes(D8()) / 16 * 6),
                       LoadPixelQuads(half, from));
  }
}
#endif

// Returns the pixels done; the caller does the rest.
size_t ExpandBgrPixelsKernel(const uint8_t* from, uint8_t* to, size_t count) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint8_t> d8;
  const size_t pixels = hn::Lanes(d8) / 4;
  // Each block's shuffle puts bytes 3p to 3p + 2 into pixel p and clears its fourth byte.
  alignas(16) static constexpr uint8_t kSpread[16] = {0, 1, 2, 0x80, 3, 4,  5,  0x80,
                                                      6, 7, 8, 0x80, 9, 10, 11, 0x80};
  const auto spread = hn::LoadDup128(d8, kSpread);
  // The last block reads four bytes past its pixels, which must still lie in the row.
  for (; i + pixels + 2 <= count; i += pixels) {
    hn::StoreU(hn::TableLookupBytesOr0(LoadPixelQuads(d8, from + 3 * i), spread), d8, to + 4 * i);
  }
#else
  (void)from;
  (void)to;
  (void)count;
#endif
  return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(ExpandBgrPixelsKernel);

size_t ExpandBgrPixels(const uint8_t* from, uint8_t* to, size_t count) {
  return HWY_DYNAMIC_DISPATCH(ExpandBgrPixelsKernel)(from, to, count);
}

}  // namespace qz
#endif
